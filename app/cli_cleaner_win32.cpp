// The cleaner's command-line mode on Windows: the cleaner's own walks on this thread, the report
// file of the other command-line jobs, report.ini and history.log through the tweak system.
#include <windows.h>

#include "app/cli_cleaner.h"
#include "storage/settings.h"
#include "tweaks/tweaks_system.h"

#include <atomic>

namespace clicleaner {

namespace {

class WindowsCleanerSystem final : public System {
public:
    cleaner::ScanReport scan(const cleaner::Selection& ticks) noexcept override {
        return cleaner::scanJob(ticks, stop_);
    }
    cleaner::CleanResult clean(int category) noexcept override {
        return cleaner::cleanCategoryCounted(category, stop_);
    }
    void recordFreed(double megabytes) noexcept override { reportAddDiskFreedMB(megabytes); }
    std::string timeStamp() noexcept override { return tweaks_.timeStamp(); }
    bool appendHistory(const std::string& text) noexcept override {
        return tweaks_.appendLog(tweaks_.historyLogPath(), text);
    }

private:
    std::atomic<bool> stop_{false}; // nothing stops a command-line run early
    tweaks::WindowsSystem tweaks_;
};

} // namespace

bool runCommandLineCleaner(const std::vector<std::wstring>& arguments, int& exitCode) noexcept {
    try {
        const Request request = parseArguments(arguments);
        if (request.mode == Mode::None) return false;
        WindowsCleanerSystem system;
        const std::unique_ptr<cli::ReportFile> report = cli::makeWindowsReportFile();
        return runRequest(request, system, exitCode, report.get());
    } catch (...) {
        return false;
    }
}

} // namespace clicleaner
