#include "app/cli_disk.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

std::string jsonText(const std::string& utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Row {
    std::wstring path;
    int depth = 0;
    const tools::FolderNode* node = nullptr;
};

} // namespace

const char* diskMethodName(tools::DiskMethod method) noexcept {
    return method == tools::DiskMethod::FileTable ? "file table" : "folder walk";
}

const char* diskReasonCode(tools::DiskMethodReason why) noexcept {
    switch (why) {
    case tools::DiskMethodReason::TableRead:
        return "table_read";
    case tools::DiskMethodReason::NotARoot:
        return "not_a_root";
    case tools::DiskMethodReason::NotNtfs:
        return "not_ntfs";
    case tools::DiskMethodReason::NoRights:
        return "no_rights";
    case tools::DiskMethodReason::TableError:
        return "table_error";
    case tools::DiskMethodReason::WalkAsked:
        return "walk_asked";
    }
    return "unknown";
}

const char* diskReasonText(tools::DiskMethodReason why) noexcept {
    switch (why) {
    case tools::DiskMethodReason::TableRead:
        return "Read from the file table";
    case tools::DiskMethodReason::NotARoot:
        return "Only a drive root is read from the file table";
    case tools::DiskMethodReason::NotNtfs:
        return "The drive does not use NTFS";
    case tools::DiskMethodReason::NoRights:
        return "Run as administrator for a faster scan";
    case tools::DiskMethodReason::TableError:
        return "The file table could not be read";
    case tools::DiskMethodReason::WalkAsked:
        return "A folder walk was asked for";
    }
    return "";
}

std::string diskReportText(const std::wstring& path, const tools::diskscan::Result& result,
                           const tools::FolderNode& root, int depth, double seconds) {
    const bool table = result.method == tools::DiskMethod::FileTable;
    auto allocated = [table](const tools::FolderNode& node) {
        return table ? std::to_string(node.allocated) : std::string("null");
    };
    // Every folder down to `depth`, breadth first, then largest first (ties by path).
    std::vector<Row> rows;
    std::vector<Row> level{{path, 0, &root}};
    for (int d = 1; d <= depth && !level.empty(); ++d) {
        std::vector<Row> next;
        for (const Row& parent : level)
            for (const tools::FolderNode& child : parent.node->children)
                next.push_back({tools::joinPath(parent.path, child.name), d, &child});
        rows.insert(rows.end(), next.begin(), next.end());
        level = std::move(next);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.node->bytes != b.node->bytes) return a.node->bytes > b.node->bytes;
        return a.path < b.path;
    });

    char secondsText[32];
    std::snprintf(secondsText, sizeof(secondsText), "%.3f", std::max(0.0, seconds));
    std::string out = "{\n";
    out += "  \"app\": \"Varnhold\",\n";
    out += "  \"path\": " + jsonText(tools::diskTextUtf8(path)) + ",\n";
    out += "  \"method\": " + jsonText(diskMethodName(result.method)) + ",\n";
    out += "  \"reason\": " + jsonText(diskReasonCode(result.why)) + ",\n";
    out += "  \"why\": " + jsonText(diskReasonText(result.why)) + ",\n";
    out += "  \"seconds\": " + std::string(secondsText) + ",\n";
    out += "  \"totalBytes\": " + std::to_string(root.bytes) + ",\n";
    out += "  \"totalAllocated\": " + allocated(root) + ",\n";
    out += "  \"totalFiles\": " + std::to_string(root.files) + ",\n";
    out += "  \"depth\": " + std::to_string(depth) + ",\n";
    out += "  \"folders\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"path\": " + jsonText(tools::diskTextUtf8(r.path)) +
               ", \"depth\": " + std::to_string(r.depth) + ", \"bytes\": " + std::to_string(r.node->bytes) +
               ", \"allocated\": " + allocated(*r.node) + ", \"files\": " + std::to_string(r.node->files) +
               "}";
    }
    out += rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int runDiskReport(const Request& request, tools::DiskSystem& system, ReportFile& report,
                  const std::function<double()>& seconds) noexcept {
    try {
        std::wstring path = tools::trimTrailingBackslashes(request.diskPath);
        if (path.size() == 2 && path[1] == L':') path += L'\\'; // "D:" is the drive's root
        if (path.empty() || request.reportPath.empty()) return exitBadProfile;
        if (!system.enumerateFolder(path, [](const tools::DiskItem&) {})) return exitBadProfile;
        if (!report.prepare(request.reportPath)) return exitBadProfile;
        const double start = seconds ? seconds() : 0.0;
        tools::FolderSizeCache cache;
        tools::DiskScanProgress progress;
        const std::atomic<bool> stop{false};
        const tools::diskscan::Result result = tools::runDiskScan(system, path, cache, false, progress, stop);
        const double taken = seconds ? seconds() - start : 0.0;
        const tools::FolderNode* root = cache.find(result.path);
        const tools::FolderNode empty;
        const std::string text =
            diskReportText(result.path, result, root ? *root : empty, request.diskDepth, taken);
        return report.commit(text) ? exitSuccess : exitBadProfile;
    } catch (...) {
        report.discard();
        return exitBadProfile;
    }
}

} // namespace cli
