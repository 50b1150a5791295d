// Apply runs: whole categories written on a background task, with a restore point, one history
// line per tweak, preview mode, and a result toast collected by the frame driver.
#pragma once

#include <string>
#include <vector>

namespace app {
// The one result record of an apply run.
struct ApplyResult {
    int onCount = 0; // requested states that are on, over all items (counted in a dry run too)
    int applied = 0; // tweaks written successfully (0 in a dry run)
    int failed = 0;  // tweaks that failed
    bool dryRun = false;
    std::vector<std::string> failedNames;
};
struct ApplyJob;
struct ApplySystem;
} // namespace app

// Runs on the background task: the run of tweaks/apply_plan.h with the real system calls (or the
// ones set with setApplySystem). Windows-only.
app::ApplyResult runApplyJob(const app::ApplyJob& job) noexcept;
// Tests: the system calls later runs use; null puts back the real ones. Set it while no run is in
// progress. Windows-only.
void setApplySystem(const app::ApplySystem* system) noexcept;
const app::ApplySystem& defaultApplySystem() noexcept;

// UI thread: starts a run (nothing when one is in progress) over copies of the given categories'
// names and states; takes each category's undo snapshot from the probes first.
void startApplyJob(const std::vector<int>& categories);
// The same with the GUI clock time given (the time pollApplyJob measures the 0.6 s from).
void startApplyJobAt(const std::vector<int>& categories, double now);
void applyOneCategory(int category);
// UI thread, every frame: picks up a finished run (at least 0.6 s after its start), re-probes
// after a real run, refreshes activeTweakCount and posts the result toast.
void pollApplyJob(double now);
// True while a run is in progress (drift checks skip themselves then).
bool applyJobRunning() noexcept;
// The probed states of a category's tweaks taken just before its last run, and whether there is
// one (never cleared in the process). Empty / false for unknown categories. UI thread.
const std::vector<unsigned char>& undoSnapshot(int category) noexcept;
bool undoAvailable(int category) noexcept;
// The GUI clock time the current (or last) run started.
double applyStartTime() noexcept;
// A System Restore point through srclient.dll, loaded at run time. Windows-only.
bool createRestorePoint(const std::wstring& description) noexcept;
// Data folder + "\history.log". Windows-only.
std::wstring historyLogPath();
