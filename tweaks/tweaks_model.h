// The tweaks model: the toggles of every tweak, the baseline the last probe found, what Apply
// writes next, the apply run, the undo snapshots, the drift check, the restore of originals, the
// backup count and the RAM profile. It decides; pages draw it and call its operations, and
// ui/tweak_texts.h turns the events its tick returns into toasts.
//
// Everything that touches the machine goes through its two system interfaces (an apply run's
// tweaks::ApplySystem, and tweaks::System for the rest); everything slow runs as a
// job of the job service with copies of its inputs and hands back one result record, which tick
// folds in on the UI thread. Draw code only reads the model's snapshots: none of its accessors
// calls the system. UI thread only. Portable.
#pragma once

#include "support/jobs.h"
#include "tweaks/apply_run.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/profile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tweaks {

class ApplySystem;
class System;

// A run stays busy on screen at least this long (seconds of the GUI clock).
inline constexpr double minimumRunSeconds = 0.6;
// While the backup store's generation stays the same, its count is still read again this often
// (seconds of the GUI clock): another process's change shows only in the file.
inline constexpr double backupCountRefreshSeconds = 1.0;

// One tweak of categories 0..6.
struct TweakId {
    int category = 0;
    int index = 0;
    bool operator==(const TweakId&) const = default;
};

// One write of a run that the system reported as done: the tweak and the state it was given.
struct AcceptedWrite {
    TweakId tweak;
    bool on = false;
};

// The accepted writes whose tweak the probe after the run does not read in the state written (a
// policy put it back, a command is missing, another program changed it), in run order. A write
// the system refused is not listed: the run already counts and logs it as failed.
std::vector<TweakId> ineffectiveWrites(const std::vector<AcceptedWrite>& written,
                                       const TweakStateGrid& probed);
// "[stamp] <name>: did not take effect" and a line feed.
std::string ineffectiveLine(const std::string& stamp, const std::string& name);

// What a tick hands to the interface to announce.
enum class EventKind {
    ApplyFinished,     // `apply` is the run's result, `ineffective` what did not take effect
    DriftFound,        // `count` toggles followed a change made outside the program
    RestoreFinished,   // `count` original values were put back
    RamProfileApplied, // `ok`: the write succeeded
};
struct Event {
    EventKind kind = EventKind::ApplyFinished;
    tweaks::ApplyResult apply;
    int count = 0;
    bool ok = false;
    // A real run's writes that the probe after it does not read back (empty for a preview).
    std::vector<TweakId> ineffective;
};

// The import of a profile through the open dialog.
struct ImportOutcome {
    bool chosen = false; // a file was chosen (false: nothing happened)
    bool ok = false;     // it was a profile and set the toggles
};

class Model {
public:
    // The systems and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away). The Windows build passes one object for both systems.
    Model(ApplySystem& apply, System& system, jobs::JobService& jobs);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Start-up, before the first frame: every toggle and the baseline from a probe, the active
    // count stored, the RAM profile (also the selected tile), the installed memory, the elevation
    // and the backup count read. The one time the model calls the system on the UI thread.
    void startUp() noexcept;

    // ---- Toggles ----
    // Categories 0..6 and networkCategory; false (null) for anything else.
    bool isOn(int category, int index) const noexcept;
    void setOn(int category, int index, bool on) noexcept;
    // The toggle itself, for a switch widget to flip.
    bool* toggle(int category, int index) noexcept;
    const TweakStateGrid& toggles() const noexcept { return on_; }
    void setToggles(const TweakStateGrid& on) noexcept { on_ = on; }
    const NetworkStateList& networkToggles() const noexcept { return network_; }
    // The drift baseline (what the last probe found); false for unknown indices.
    bool lastProbed(int category, int index) const noexcept;
    const TweakStateGrid& baseline() const noexcept { return baseline_; }
    void setBaseline(const TweakStateGrid& baseline) noexcept { baseline_ = baseline; }
    // Toggles of categories 0..6 that are on (the network list is not counted), in all or one.
    int countOn() const noexcept;
    int countOn(int category) const noexcept;
    // Toggles of categories 0..6 that differ from the baseline.
    int pendingCount() const noexcept;
    // The next Apply writes all seven categories (after a preset or a profile import).
    bool applyAllPending() const noexcept { return applyAll_; }

    // Every toggle of categories 0..6 from the preset's masks; arms Apply for all seven.
    void loadPreset(TweakPreset preset) noexcept;
    // A profile text over the toggles: when it is a profile the toggles take its states and Apply
    // is armed for all seven; otherwise nothing changes.
    profile::ImportResult loadProfileText(std::string_view text) noexcept;
    // The open dialog, then loadProfileText of the file; the save dialog with the toggles' text.
    ImportOutcome importProfile() noexcept;
    profile::SaveOutcome exportProfile() noexcept;

    // ---- Apply runs ----
    // Starts a run over the given categories (0..6, in that order) at GUI time `now`, unless a
    // run or a restore is in progress or nothing is left to write. The job probes the categories
    // for their undo snapshots and writes (or, in preview mode, only logs); once it is back and
    // 0.6 s have passed, a real run's second job probes everything again, compares the probe
    // with the writes the system accepted and appends one history line per tweak that did not
    // take effect, after the run's own lines. Clears applyAllPending. True when a run started.
    bool startApply(const std::vector<int>& categories, double now) noexcept;
    // Every tweak of the category off, then a run over it.
    bool resetCategory(int category, double now) noexcept;
    // The category's toggles back to its undo snapshot, then a run over it.
    bool undoCategory(int category, double now) noexcept;
    // A run was started and its result (with the probe after it) not yet folded in.
    bool applyRunning() const noexcept { return run_.valid() || reprobe_.valid(); }
    double applyStartTime() const noexcept { return runStartedAt_; }
    // The probed states of a category's tweaks taken just before its last run, and whether there
    // is one. Empty / false for unknown categories.
    bool undoAvailable(int category) const noexcept;
    const std::vector<unsigned char>& undoSnapshot(int category) const noexcept;

    // ---- Restore of originals ----
    // Starts putting every original back (a job that then probes everything), unless a run or a
    // restore is in progress. True when it started.
    bool startRestoreAll() noexcept;
    bool restoreRunning() const noexcept { return restore_.valid(); }
    // The backup store's count as its last read found it: start-up's, then the jobs' after every
    // run, restore and RAM profile write, and a job of its own whenever the store's generation
    // moved (a network switch, launch at startup, a single record's restore: any writer of this
    // process) and every backupCountRefreshSeconds besides (other processes' changes); none of
    // its own while a restore runs, which reads the count when it is done.
    int backupEntryCount() const noexcept { return backupCount_; }
    // The store's generation that count reflects: it moves with every change the count took in,
    // also one that left the number as it was.
    std::uint64_t backupCountGeneration() const noexcept { return countGeneration_; }
    // A job is reading the count again.
    bool backupCountReading() const noexcept { return count_.valid(); }
    // Reads the store's count now, for work on another job that needs it fresh (the support
    // text); takes the store's lock, so never call it from draw code.
    std::function<int()> backupCountReader() const;

    // ---- RAM profile ----
    // The profile the registry held at start-up or after the last RAM job: 0, 1..13 or custom.
    int ramProfile() const noexcept { return ramProfile_; }
    int installedMemoryGB() const noexcept { return memoryGB_; }
    // The tile the user picked (-1: none).
    int ramSelection() const noexcept { return ramSelection_; }
    void selectRamProfile(int index) noexcept { ramSelection_ = index; }
    // Starts writing the selected profile, unless one is being written or the selection is
    // none. True when it started.
    bool startRamApply() noexcept;
    bool ramApplyRunning() const noexcept { return ram_.valid(); }

    // ---- Shell ----
    bool elevated() const noexcept { return elevated_; }
    void openHistoryLog() noexcept;
    bool relaunchAsAdmin() noexcept;

    // ---- Drift ----
    // GUI time after which the next drift check may start.
    double nextDriftCheckTime() const noexcept { return nextDriftCheck_; }
    // The check's probe was started and its result not yet folded in.
    bool driftCheckInFlight() const noexcept { return drift_.valid(); }

    // Some job of the model has not been folded in yet.
    bool jobsInFlight() const noexcept;

    // Once per frame with the GUI time: folds in finished jobs (a run not before 0.6 s after its
    // start), starts the drift check's probe when it is due (never while a run or a restore is in
    // progress), starts reading the backup count again when it is due (see backupEntryCount) and
    // returns what happened, in order. Never waits for the store.
    std::vector<Event> tick(double now);

private:
    struct RunOutcome {
        tweaks::ApplyResult result;
        std::vector<int> categories;
        std::vector<std::vector<unsigned char>> undo; // per category, probed before the writes
        std::vector<AcceptedWrite> written;           // in run order
        std::wstring logPath;
        bool done = false;
    };
    struct ProbeOutcome {
        ProbedStates after;
        std::uint64_t backupGeneration = 0;
        int backupCount = 0;
        std::vector<TweakId> ineffective;
        bool done = false;
    };
    struct RestoreOutcome {
        int restored = 0;
        ProbedStates after;
        std::uint64_t backupGeneration = 0;
        int backupCount = 0;
        bool done = false;
    };
    struct RamOutcome {
        bool ok = false;
        int profile = 0;
        std::uint64_t backupGeneration = 0;
        int backupCount = 0;
        bool done = false;
    };
    struct DriftOutcome {
        ProbedStates probed;
        bool done = false;
    };
    struct CountOutcome {
        std::uint64_t generation = 0; // read before the count
        int count = 0;
        bool done = false;
    };

    void takeProbe(const ProbedStates& states) noexcept;
    // A count that a job read after seeing `generation`, back at GUI time `now`; one that saw an
    // older generation than the count shown is dropped.
    void takeCount(std::uint64_t generation, int count, double now) noexcept;
    void refreshCount(double now) noexcept;
    void finishRun(std::vector<Event>& events, RunOutcome& outcome);
    bool writing() const noexcept { return applyRunning() || restoreRunning(); }

    ApplySystem& apply_;
    System& system_;
    jobs::JobService& jobs_;

    TweakStateGrid on_{};
    TweakStateGrid baseline_{};
    NetworkStateList network_{};
    bool applyAll_ = false;

    jobs::Job<RunOutcome> run_;
    double runStartedAt_ = 0.0;
    // A real run's result waits here for the probe after it.
    jobs::Job<ProbeOutcome> reprobe_;
    tweaks::ApplyResult runResult_;
    std::array<std::vector<unsigned char>, tweakCategoryCount> undo_{};
    std::array<bool, tweakCategoryCount> undoTaken_{};
    // One restore point attempt per process; shared with the runs that may still hold it.
    std::shared_ptr<std::atomic<bool>> restorePointMade_;

    jobs::Job<RestoreOutcome> restore_;
    int backupCount_ = 0;
    std::uint64_t countGeneration_ = 0;
    jobs::Job<CountOutcome> count_;
    // GUI time of the last count read: a job started or one brought back (or the first tick, after
    // start-up's read).
    double countReadAt_ = 0.0;
    bool countTimed_ = false;

    jobs::Job<RamOutcome> ram_;
    int ramProfile_ = 0;
    int memoryGB_ = 0;
    int ramSelection_ = 0;

    jobs::Job<DriftOutcome> drift_;
    double nextDriftCheck_ = firstDriftCheckTime;
    // Counts the writing jobs started: a drift probe that saw one start is dropped.
    unsigned writeEpoch_ = 0;
    unsigned driftEpoch_ = 0;

    bool elevated_ = false;
};

} // namespace tweaks
