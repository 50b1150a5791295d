#include <windows.h>

#include "cleaner/cleaner.h"
#include "storage/settings.h"

#include <future>

namespace cleaner {

ScanResult scanCategory(int category) noexcept {
    if (category == recycleBinCategory) return {recycleBinMB()};
    double total = 0.0;
    try {
        for (const std::wstring& folder : categoryFolders(category)) scanFolderTree(folder, total);
        for (const FilePattern& set : categoryPatterns(category))
            scanFileSet(set.folder, set.wildcard, total);
    } catch (...) {
        // The lists could not be built: what was measured so far stands.
    }
    return {total};
}

double cleanCategory(int category) noexcept {
    if (category == recycleBinCategory) {
        const double size = recycleBinMB();
        emptyRecycleBin();
        return size;
    }
    double freed = 0.0;
    try {
        for (const std::wstring& folder : categoryFolders(category)) deleteFolderTree(folder, freed);
        for (const FilePattern& set : categoryPatterns(category))
            deleteFileSet(set.folder, set.wildcard, freed);
    } catch (...) {}
    return freed;
}

std::vector<ScanResult> scanJob(Selection ticks) noexcept {
    std::vector<ScanResult> results(categoryCount);
    try {
        std::array<std::future<ScanResult>, categoryCount> tasks;
        for (int i = 0; i < categoryCount; ++i) {
            if (!ticks[static_cast<std::size_t>(i)]) continue;
            try {
                tasks[static_cast<std::size_t>(i)] = std::async(std::launch::async, scanCategory, i);
            } catch (...) {
                // No thread to spare: measure it here instead.
                results[static_cast<std::size_t>(i)] = scanCategory(i);
            }
        }
        for (int i = 0; i < categoryCount; ++i) {
            std::future<ScanResult>& task = tasks[static_cast<std::size_t>(i)];
            if (task.valid()) results[static_cast<std::size_t>(i)] = task.get();
        }
    } catch (...) {}
    return results;
}

double cleanJob(Selection marks) noexcept {
    double total = 0.0;
    for (int i = 0; i < categoryCount; ++i)
        if (marks[static_cast<std::size_t>(i)]) total += cleanCategory(i);
    return total;
}

JobRunners systemJobRunners() {
    JobRunners runners;
    runners.startScanJob = [](Selection ticks) { return std::async(std::launch::async, scanJob, ticks); };
    runners.startCleanJob = [](Selection marks) { return std::async(std::launch::async, cleanJob, marks); };
    runners.recordFreed = [](double freed) { reportAddDiskFreedMB(freed); };
    return runners;
}

} // namespace cleaner
