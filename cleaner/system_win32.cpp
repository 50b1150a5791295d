#include <windows.h>

#include "cleaner/cleaner.h"
#include "storage/settings.h"

#include <thread>
#include <utility>

namespace cleaner {

ScanResult scanCategory(int category, const std::atomic<bool>& stop) noexcept {
    if (category == recycleBinCategory) return {recycleBinMB()};
    ScanResult result;
    try {
        const ProtectedRoots roots = protectedRoots();
        for (const std::wstring& folder : categoryFolders(category))
            if (scanFolderTree(folder, roots, result.megabytes, stop) == Walk::Refused)
                ++result.refusedFolders;
        for (const FilePattern& set : categoryPatterns(category))
            if (scanFileSet(set.folder, set.wildcard, roots, result.megabytes) == Walk::Refused)
                ++result.refusedFolders;
    } catch (...) {
        // The lists could not be built: what was measured so far stands.
    }
    return result;
}

double cleanCategory(int category, const std::atomic<bool>& stop) noexcept {
    return cleanCategoryCounted(category, stop).megabytes;
}

CleanResult cleanCategoryCounted(int category, const std::atomic<bool>& stop) noexcept {
    CleanResult result;
    if (category == recycleBinCategory) {
        result.megabytes = recycleBinMB();
        emptyRecycleBin();
        return result;
    }
    try {
        const ProtectedRoots roots = protectedRoots();
        for (const std::wstring& folder : categoryFolders(category))
            if (deleteFolderTree(folder, roots, result.megabytes, stop, &result.files) == Walk::Refused)
                ++result.refusedFolders;
        for (const FilePattern& set : categoryPatterns(category))
            if (deleteFileSet(set.folder, set.wildcard, roots, result.megabytes, &result.files) ==
                Walk::Refused)
                ++result.refusedFolders;
    } catch (...) {}
    return result;
}

ScanReport scanJob(Selection ticks, const std::atomic<bool>& stop) noexcept {
    ScanReport results(categoryCount);
    try {
        // Each ticked category on a thread of its own; each writes only its own result.
        std::vector<std::thread> threads;
        threads.reserve(categoryCount);
        for (int i = 0; i < categoryCount; ++i) {
            if (!ticks[static_cast<std::size_t>(i)]) continue;
            ScanResult& slot = results[static_cast<std::size_t>(i)];
            try {
                threads.emplace_back([&slot, &stop, i] { slot = scanCategory(i, stop); });
            } catch (...) {
                // No thread to spare: measure it here instead.
                slot = scanCategory(i, stop);
            }
        }
        for (std::thread& t : threads) t.join();
    } catch (...) {}
    return results;
}

double cleanJob(Selection marks, const std::atomic<bool>& stop) noexcept {
    double total = 0.0;
    for (int i = 0; i < categoryCount; ++i)
        if (marks[static_cast<std::size_t>(i)]) total += cleanCategory(i, stop);
    return total;
}

namespace {

class WindowsSystem final : public System {
public:
    WindowsSystem(jobs::JobService& service, std::wstring reportFile)
        : service_(service), reportFile_(std::move(reportFile)) {}

    jobs::Job<ScanReport> startScanJob(Selection ticks) override {
        return service_.start<ScanReport>(
            [ticks](const jobs::StopToken& stop) { return scanJob(ticks, stop.flag()); });
    }
    jobs::Job<double> startCleanJob(Selection marks) override {
        return service_.start<double>(
            [marks](const jobs::StopToken& stop) { return cleanJob(marks, stop.flag()); });
    }
    void recordFreed(double freedMB) override {
        if (reportFile_.empty()) {
            reportAddDiskFreedMB(freedMB);
        } else {
            reportAddDiskFreedMB(reportFile_, freedMB);
        }
    }

private:
    jobs::JobService& service_;
    std::wstring reportFile_;
};

} // namespace

std::unique_ptr<System> makeSystem(jobs::JobService& service, std::wstring reportFile) {
    return std::make_unique<WindowsSystem>(service, std::move(reportFile));
}

} // namespace cleaner
