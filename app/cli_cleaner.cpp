#include "app/cli_cleaner.h"

#include "tweaks/profile.h"
#include "tweaks/run_report.h"
#include "ui/strings.h"

#include <cstdio>

namespace clicleaner {

namespace {

const char* modeName(Mode mode) noexcept {
    return mode == Mode::Clean ? "clean" : "scan";
}

std::string megabytes(double mb) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", mb);
    return text;
}

// The category's English name from the interface's text table.
const char* categoryName(int category) noexcept {
    const char* name = uiTextColumns[0][static_cast<std::size_t>(68 + category)];
    return name ? name : "";
}

struct Totals {
    double foundMB = 0.0;
    double freedMB = 0.0;
    std::uint64_t filesDeleted = 0;
    std::uint64_t filesLeft = 0;
    int refusedFolders = 0;
};

Totals totalsOf(const Run& run) {
    Totals totals;
    for (const CategoryRecord& record : run.categories) {
        totals.foundMB += record.foundMB;
        totals.freedMB += record.freedMB;
        totals.filesDeleted += record.filesDeleted;
        totals.filesLeft += record.filesLeft;
        totals.refusedFolders += record.refusedFolders;
    }
    return totals;
}

} // namespace

Request parseArguments(const std::vector<std::wstring>& arguments) {
    Request request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument == L"--scan") {
            if (request.mode == Mode::None) request.mode = Mode::Scan;
        } else if (argument == L"--clean") {
            request.mode = Mode::Clean;
        } else if (argument == L"--categories" && hasNext) {
            request.categoriesGiven = true;
            request.categories = arguments[++i];
        } else if (argument == L"--report" && hasNext) {
            request.reportPath = arguments[++i];
        } else if (argument == L"--all-users") {
            request.allUsers = true;
        }
    }
    return request;
}

bool parseCategories(std::wstring_view text, cleaner::Selection& out) noexcept {
    cleaner::Selection picked{};
    if (text.empty()) return false;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = text.find(L',', at);
        if (end == std::wstring_view::npos) end = text.size();
        const std::wstring_view number = text.substr(at, end - at);
        // One digit: the table has ten rows, 0 to 9.
        if (number.size() != 1 || number[0] < L'0' || number[0] > L'9') return false;
        picked[static_cast<std::size_t>(number[0] - L'0')] = true;
        if (end == text.size()) break;
        at = end + 1;
    }
    out = picked;
    return true;
}

cleaner::Selection defaultSelection() noexcept {
    cleaner::Selection ticks{};
    for (int i = 0; i < cleaner::categoryCount; ++i)
        ticks[static_cast<std::size_t>(i)] = i != cleaner::recycleBinCategory && i != 8;
    return ticks;
}

std::string reportText(const Run& run) {
    const Totals totals = totalsOf(run);
    std::string text = "{\n";
    text += "  \"app\": \"Varnhold\",\n";
    text += "  \"version\": " + runreport::jsonString(run.version) + ",\n";
    text += "  \"time\": " + runreport::jsonString(run.time) + ",\n";
    text += std::string("  \"mode\": \"") + modeName(run.mode) + "\",\n";
    text += "  \"exitCode\": " + std::to_string(run.exitCode) + ",\n";
    text += "  \"error\": " + (run.error.empty() ? std::string("null") : runreport::jsonString(run.error)) +
            ",\n";
    text += "  \"foundMB\": " + megabytes(totals.foundMB) + ",\n";
    text += "  \"freedMB\": " + megabytes(totals.freedMB) + ",\n";
    text += "  \"filesDeleted\": " + std::to_string(totals.filesDeleted) + ",\n";
    text += "  \"filesLeft\": " + std::to_string(totals.filesLeft) + ",\n";
    text += "  \"refusedFolders\": " + std::to_string(totals.refusedFolders) + ",\n";
    text += "  \"categories\": [";
    for (std::size_t i = 0; i < run.categories.size(); ++i) {
        const CategoryRecord& r = run.categories[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\"category\": " + std::to_string(r.category) +
                ", \"name\": " + runreport::jsonString(categoryName(r.category)) +
                ", \"foundMB\": " + megabytes(r.foundMB) +
                ", \"cleaned\": " + (r.cleaned ? "true" : "false") +
                ", \"freedMB\": " + megabytes(r.freedMB) +
                ", \"filesDeleted\": " + std::to_string(r.filesDeleted) +
                ", \"filesLeft\": " + std::to_string(r.filesLeft) +
                ", \"refusedFolders\": " + std::to_string(r.refusedFolders) + "}";
    }
    text += run.categories.empty() ? "]\n" : "\n  ]\n";
    text += "}\n";
    return text;
}

std::string historyLine(const Run& run) {
    const Totals totals = totalsOf(run);
    std::string line = "[" + run.time + "] CLI " + modeName(run.mode) + ", " +
                       std::to_string(run.categories.size()) + " categories, " + megabytes(totals.foundMB) +
                       " MB found";
    if (run.mode == Mode::Clean)
        line += ", " + megabytes(totals.freedMB) + " MB freed, " + std::to_string(totals.filesDeleted) +
                " files deleted, " + std::to_string(totals.filesLeft) + " left";
    line += ", " + std::to_string(totals.refusedFolders) + " refused\n";
    return line;
}

bool runRequest(const Request& request, System& system, int& exitCode, cli::ReportFile* report) noexcept {
    if (request.mode == Mode::None) return false;
    try {
        Run run;
        run.mode = request.mode;
        run.version = profile::programVersion;

        // Input is checked, and the report's folder tried, before anything is measured.
        cleaner::Selection listed = defaultSelection();
        const bool reporting = !request.reportPath.empty();
        if (reporting && (!report || !report->prepare(request.reportPath))) {
            exitCode = exitBadInput;
            return true;
        }
        if (request.categoriesGiven && !parseCategories(request.categories, listed)) {
            run.error = "unknown category list \"" + runreport::utf8Of(request.categories) +
                        "\" (numbers 0 to 9, separated by commas); nothing was deleted";
        } else if (request.allUsers && request.mode == Mode::Clean) {
            run.error = allUsersRefused;
        }
        if (!run.error.empty()) {
            run.exitCode = exitBadInput;
            run.time = system.timeStamp();
        } else {
            const cleaner::ScanReport found = system.scan(listed);
            run.time = system.timeStamp();
            double freedTotal = 0.0;
            for (int i = 0; i < cleaner::categoryCount; ++i) {
                if (!listed[static_cast<std::size_t>(i)]) continue;
                CategoryRecord record;
                record.category = i;
                if (static_cast<std::size_t>(i) < found.size()) {
                    record.foundMB = found[static_cast<std::size_t>(i)].megabytes;
                    record.refusedFolders = found[static_cast<std::size_t>(i)].refusedFolders;
                }
                // The page's rule: a category that shows half a megabyte or less is not cleaned.
                if (request.mode == Mode::Clean &&
                    static_cast<float>(record.foundMB) > cleaner::cleanThresholdMB) {
                    const cleaner::CleanResult cleaned = system.clean(i);
                    record.cleaned = true;
                    record.freedMB = cleaned.megabytes;
                    record.filesDeleted = cleaned.files.deleted;
                    record.filesLeft = cleaned.files.left;
                    record.refusedFolders = cleaned.refusedFolders;
                    freedTotal += cleaned.megabytes;
                    if (cleaned.files.left > 0) run.exitCode = exitFilesLeft;
                }
                run.categories.push_back(record);
            }
            if (request.mode == Mode::Clean) system.recordFreed(freedTotal);
            (void)system.appendHistory(historyLine(run));
        }
        exitCode = run.exitCode;
        if (reporting) {
            if (!report->commit(reportText(run))) report->discard();
        }
        return true;
    } catch (...) {
        if (report) report->discard();
        exitCode = exitBadInput;
        return true;
    }
}

} // namespace clicleaner
