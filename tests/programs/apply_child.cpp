// Runs apply jobs in a fresh process, for the restore-point rule: at most one attempt per process,
// made by the first real run with administrator rights.
//
//   apply_child <output file>
//       Runs, in order: a preview run, a real run without rights, a real run with rights, another
//       real run with rights, and writes after each the number of restore points attempted so far
//       (one decimal per line), then "restored <n>" after putting the originals back.
#include "tweaks/apply_plan.h"
#include "tweaks/apply_run.h"
#include "registry/backup_store.h"
#include "tweaks/probes.h"
#include "tweaks/tweaks_system.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// The real system, with the elevation chosen by the step and the restore points counted.
class ChildSystem : public tweaks::WindowsSystem {
public:
    bool isElevated() noexcept override { return elevated.load(); }
    bool createRestorePoint(const std::wstring& description) noexcept override {
        ++restorePointCalls;
        lastDescription = description;
        return WindowsSystem::createRestorePoint(description);
    }

    std::atomic<int> restorePointCalls{0};
    std::atomic<bool> elevated{false};
    std::wstring lastDescription;
};

// The Visual category with every state as the system has it now: real writes, no change.
tweaks::ApplyJob visualJob(bool dryRun) {
    tweaks::ApplyJob job;
    tweaks::ApplyItem item;
    item.category = 3;
    for (int i = 0; i < 8; ++i) {
        item.states.push_back(probeTweak(3, i) ? 1 : 0);
        item.names.push_back("t" + std::to_string(i));
    }
    job.items.push_back(item);
    job.logPath = historyLogPath();
    job.dryRun = dryRun;
    return job;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) return 2;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 3;

    ChildSystem system;
    // The process's one attempt, as the tweaks model holds it.
    std::atomic<bool> restorePointMade{false};
    struct Step {
        bool dryRun;
        bool elevated;
    } steps[] = {{true, true}, {false, false}, {false, true}, {false, true}};
    for (const Step& step : steps) {
        system.elevated = step.elevated;
        (void)tweaks::runApplyJobWith(visualJob(step.dryRun), system, restorePointMade);
        std::fprintf(out, "%d\n", system.restorePointCalls.load());
    }
    std::fprintf(out, "%s\n", system.lastDescription == L"Varnhold - before tweaks" ? "named" : "unnamed");
    std::fprintf(out, "restored %d\n", restoreAllOriginals());
    std::fclose(out);
    return 0;
}
