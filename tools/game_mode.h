// Game mode: a switch and a comma-separated list of game executables. While it is on, a watcher
// that runs every three seconds from the frame loop looks for a listed game in a process snapshot;
// a game process it has not seen before is raised to high priority once and the working sets of
// every other process are trimmed. The switch and the list are kept in tools.ini (section
// "tools", keys gameMode and gameList), saved a moment after the last change.
//
// The list parsing, the search over a snapshot and the model are portable. The model runs on the
// UI thread over `ProcessesSystem` (processes.h): the search, the boost and the save run as jobs
// with copies of their inputs (the watched set is copied into each search, so nothing is shared
// with a worker), and `tick` folds them in without waiting and returns the toasts to post. The
// priority given to a game is not undone when the game ends.
#pragma once

#include "support/jobs.h"
#include "tools/processes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The list when tools.ini has none.
inline constexpr const char* defaultGameList = "fivem.exe, gta5.exe, csgo.exe, valorant.exe";
// The list is edited in a buffer of this many bytes (with its terminating zero).
inline constexpr std::size_t gameListCapacity = 256;

// The watched names of a list text: split at commas, white space trimmed off each piece, lower
// case, empty pieces dropped, duplicates collapsed.
std::set<std::string> parseGameList(std::string_view text);
// The text cut to fit the list buffer (at most gameListCapacity - 1 bytes, never inside a UTF-8
// sequence).
std::string fitGameList(std::string_view text);

// A listed game found running (pid 0: none).
struct RunningGame {
    std::uint32_t pid = 0;
    std::string name; // the executable name in lower case
    bool operator==(const RunningGame&) const = default;
};
// The first process of the snapshot, in its order, whose lower-cased name is watched.
RunningGame findGameIn(const std::vector<SnapshotEntry>& snapshot, const std::set<std::string>& watched);

// What a tick hands to the interface to announce.
struct GameModeEvent {
    enum class Kind {
        Boosted,    // a game was raised (name: its executable name in lower case)
        GameClosed, // the boosted game is no longer running
    };
    Kind kind = Kind::Boosted;
    std::string name;
    bool operator==(const GameModeEvent&) const = default;
};

class GameMode {
public:
    static constexpr double watchSeconds = 3.0;    // between two searches
    static constexpr double switchSaveDelay = 0.2; // the switch's change is saved this much later
    static constexpr double listSaveDelay = 0.8;   // a list change is saved this much later

    // The system and the job service must outlive the model's jobs.
    GameMode(ProcessesSystem& system, jobs::JobService& jobs) noexcept;
    GameMode(const GameMode&) = delete;
    GameMode& operator=(const GameMode&) = delete;

    // Start-up: reads tools.ini here and now, the first time only (later calls do nothing). An
    // absent or empty list is the built-in one.
    void loadSettingsOnce() noexcept;

    bool enabled() const noexcept { return enabled_; }
    // The switch: schedules a save switchSaveDelay after `now` when the value changes.
    void setEnabled(bool on, double now) noexcept;

    // The list buffer the page's text field edits (always zero-terminated).
    char* listBuffer() noexcept { return buffer_.data(); }
    std::size_t listCapacity() const noexcept { return buffer_.size(); }
    // Each frame after the text field: when the buffer differs from the text last parsed, the
    // watched set is replaced and a save scheduled listSaveDelay after `now` (a later change moves
    // the pending save).
    void checkListBuffer(double now) noexcept;
    // The text last parsed and the names it watches.
    const std::string& listText() const noexcept { return parsedText_; }
    const std::set<std::string>& watched() const noexcept { return watched_; }

    // The boosted game's process (0: none).
    std::uint32_t boostedPid() const noexcept { return boostedPid_; }
    bool boosting() const noexcept { return boostedPid_ != 0; }
    // The GUI time a save is due (negative: none pending).
    double pendingSaveAt() const noexcept { return saveAt_; }
    bool searching() const noexcept { return searchJob_.valid(); }
    bool saving() const noexcept { return saveJob_.valid(); }
    int boostsRunning() const noexcept;

    // Once per frame (the tools poller). Off: the boost is forgotten, without a toast. On: every
    // watchSeconds a search starts (none with an empty list: that is "no game" at once); a search
    // that finds no game ends a boost ("Game closed"), one that finds a game process other than the
    // boosted one boosts it. A pending save that is due starts.
    std::vector<GameModeEvent> tick(double now);

private:
    void setList(std::string_view text);
    void foldSearch(const RunningGame& found, std::vector<GameModeEvent>& events);

    ProcessesSystem& system_;
    jobs::JobService& jobs_;
    bool loaded_ = false;
    bool enabled_ = false;
    std::array<char, gameListCapacity> buffer_{};
    std::string parsedText_;
    std::set<std::string> watched_;
    std::uint32_t boostedPid_ = 0;
    double lastRun_ = 0;
    double saveAt_ = -1;
    jobs::Job<RunningGame> searchJob_;
    jobs::Job<bool> saveJob_;
    std::vector<jobs::Job<int>> boosts_;
};

} // namespace tools
