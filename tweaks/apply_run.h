// Apply runs: whole categories written on a background job, with a restore point, one history
// line per tweak and preview mode. The run itself is tweaks/apply_plan.h; the tweaks model starts
// it and folds its result in; ui/tweak_texts.h turns the result into the toast.
#pragma once

#include <string>
#include <vector>

namespace tweaks {
// The one result record of an apply run.
struct ApplyResult {
    int onCount = 0; // requested states that are on, over all items (counted in a dry run too)
    int applied = 0; // tweaks written successfully (0 in a dry run)
    int failed = 0;  // tweaks that failed
    bool dryRun = false;
    std::vector<std::string> failedNames;
};
} // namespace tweaks

// A System Restore point through srclient.dll, loaded at run time. Windows-only.
bool createRestorePoint(const std::wstring& description) noexcept;
// Data folder + "\history.log". Windows-only.
std::wstring historyLogPath();
