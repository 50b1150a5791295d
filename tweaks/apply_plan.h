// The portable core of an apply run: the job record, the loop over its items with the system's
// operations, and the history-log lines. The window's runs (tweaks model) and the command-line
// mode go through this one engine; they differ only in the job's log style and restore point.
#pragma once

#include "tweaks/apply_run.h"
#include "tweaks/probe_table.h"

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace tweaks {

class ApplySystem;
class WriteObserver;

// One category of a run: copies of the catalogue's names and the toggles' states.
struct ApplyItem {
    int category = 0;
    std::vector<unsigned char> states; // 1 on, 0 off
    std::vector<std::string> names;    // UTF-8
};

// What a run logs: one line per tweak (the window), or one line per category and a closing
// count (the command-line mode).
enum class ApplyLog { PerTweak, CommandLine };

inline constexpr const wchar_t* restorePointDescription = L"Varnhold - before tweaks";

// What the background task receives and owns.
struct ApplyJob {
    std::vector<ApplyItem> items;
    std::wstring logPath;
    bool dryRun = false;
    ApplyLog log = ApplyLog::PerTweak;
    std::wstring restorePointName = restorePointDescription;
};

// Registry-file categories import at most this many states in one batch.
inline constexpr int maxRegBatchStates = 16;

// The item of one category of categories 0..6 from the given toggles, every tweak of it.
ApplyItem itemFor(int category, const TweakStateGrid& on);

// The whole run: at most one restore point per `restorePointMade` (only for a real run with
// administrator rights), one write per tweak or one batch per registry-file category, the log
// appended in one write. When `stop` is raised the run ends before its next write: what was
// written is logged and counted, the rest is left alone. Never throws; a failed write only counts.
// The observer (if any) is told of every write the system accepted or refused, before the log.
ApplyResult runApplyJobWith(const ApplyJob& job, ApplySystem& system, std::atomic<bool>& restorePointMade,
                            const std::atomic<bool>* stop = nullptr,
                            WriteObserver* observer = nullptr) noexcept;

// "%Y-%m-%d %H:%M:%S" of a broken-down local time.
std::string formatHistoryTime(const std::tm& time);
// "[stamp] " + "[DRY-RUN] " in preview + category log name + " / " + name + " -> ON|OFF"
// + "  FAILED" when the write failed + line feed.
std::string historyLine(const std::string& stamp, bool dryRun, int category, const std::string& name, bool on,
                        bool failed);
// "[stamp] CLI category <c> applied" and "[stamp] CLI done, <n> failed", each with a line feed.
std::string categoryAppliedLine(const std::string& stamp, int category);
std::string doneLine(const std::string& stamp, int failures);

} // namespace tweaks
