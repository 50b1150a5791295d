// The portable core of an apply run: the job record, the loop over its items with the system
// calls passed in, the history-log lines and the result toast's texts.
#pragma once

#include "tweaks/apply_run.h"

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace app {

// One category of a run: copies of the catalogue's names and states, taken on the UI thread.
struct ApplyItem {
    int category = 0;
    std::vector<unsigned char> states; // 1 on, 0 off
    std::vector<std::string> names;    // UTF-8
};

// What the background task receives and owns.
struct ApplyJob {
    std::vector<ApplyItem> items;
    std::wstring logPath;
    bool dryRun = false;
};

// The system side of a run. The Windows build fills it with the real operations; tests pass
// their own. Every member must be set.
struct ApplySystem {
    bool (*isElevated)() noexcept;
    bool (*createRestorePoint)(const std::wstring& description) noexcept;
    bool (*applyTweak)(int category, int index, bool on) noexcept;
    bool (*applyRegBatch)(int category, const bool* states, int count) noexcept;
    // Appends the text to the file in one write; false when the file cannot be opened.
    bool (*appendLog)(const std::wstring& path, const std::string& text) noexcept;
    // The run's time stamp, "%Y-%m-%d %H:%M:%S" in local time.
    std::string (*timeStamp)();
};

inline constexpr const wchar_t* restorePointDescription = L"Varnhold - before tweaks";
// Registry-file categories import at most this many states in one batch.
inline constexpr int maxRegBatchStates = 16;

// The item of one catalogue category as it stands now (names and `on`). UI thread.
ApplyItem catalogueItem(int category);

// The whole run: at most one restore point per `restorePointMade` (only for a real run with
// administrator rights), one write per tweak or one batch per registry-file category, one history
// line per tweak appended in one write. Never throws; a failed write only counts.
ApplyResult runApplyJobWith(const ApplyJob& job, const ApplySystem& system,
                            std::atomic<bool>& restorePointMade) noexcept;

// "%Y-%m-%d %H:%M:%S" of a broken-down local time.
std::string formatHistoryTime(const std::tm& time);
// "[stamp] " + "[DRY-RUN] " in preview + category log name + " / " + name + " -> ON|OFF"
// + "  FAILED" when the write failed + line feed.
std::string historyLine(const std::string& stamp, bool dryRun, int category, const std::string& name, bool on,
                        bool failed);

// The result toast of a finished run, in the current language.
struct ApplyToast {
    int kind = 0;
    std::string title;
    std::string body;
    float seconds = 3.6f;
};
// At most this many bytes of body text (a 160-byte buffer with its terminator).
inline constexpr std::size_t maxToastBodyBytes = 159;
ApplyToast applyResultToast(const ApplyResult& result);
// "%d %s - %s" or, with failures, "%d %s (%d %s) - %s" from UI strings 99, 100 and 101, cut to
// at most maxToastBodyBytes without splitting a UTF-8 sequence.
std::string applyToastBody(int onCount, int failures);
// The longest prefix of `text` of at most `maxBytes` bytes that ends on a UTF-8 sequence boundary.
std::string cutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace app
