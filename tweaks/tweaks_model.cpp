#include "tweaks/tweaks_model.h"

#include "tweaks/apply_plan.h"
#include "tweaks/tweaks_system.h"

#include <algorithm>
#include <utility>

namespace tweaks {

namespace {

bool validTweak(int category, int index) noexcept {
    return category >= 0 && category < tweakCategoryCount && index >= 0 &&
           index < std::min(tweakCount(category), maxTweaksPerCategory);
}

bool validNetworkTweak(int category, int index) noexcept {
    return category == networkCategory && index >= 0 && index < networkTweakCount;
}

std::size_t at(int n) noexcept {
    return static_cast<std::size_t>(n);
}

// The run's observer: each tweak write the system accepts is noted with the state it asked for,
// so that the probe after the run can be compared with what was really written (a run stopped
// early or a refused write leaves no note). Lives on the run's job only.
class WriteRecorder final : public WriteObserver {
public:
    std::vector<AcceptedWrite> written;

    void accepted(int category, int index, bool on) noexcept override { note(category, index, on); }
    void refused(int, int, bool) noexcept override {}

private:
    void note(int category, int index, bool on) noexcept {
        try {
            written.push_back({{category, index}, on});
        } catch (...) {
            // No memory for the note: that write goes unchecked, the run goes on.
        }
    }
};

} // namespace

std::vector<TweakId> ineffectiveWrites(const std::vector<AcceptedWrite>& written,
                                       const TweakStateGrid& probed) {
    std::vector<TweakId> out;
    for (const AcceptedWrite& w : written) {
        if (!validTweak(w.tweak.category, w.tweak.index)) continue;
        if (probed[at(w.tweak.category)][at(w.tweak.index)] == w.on) continue;
        // A tweak written twice in one run is named once.
        if (std::find(out.begin(), out.end(), w.tweak) == out.end()) out.push_back(w.tweak);
    }
    return out;
}

std::string ineffectiveLine(const std::string& stamp, const std::string& name) {
    return "[" + stamp + "] " + name + ": did not take effect\n";
}

Model::Model(ApplySystem& apply, System& system, jobs::JobService& jobs)
    : apply_(apply), system_(system), jobs_(jobs),
      restorePointMade_(std::make_shared<std::atomic<bool>>(false)) {}

void Model::startUp() noexcept {
    takeProbe(system_.probeAll());
    system_.setActiveTweakCount(countOn());
    ramProfile_ = system_.readRamProfile();
    ramSelection_ = ramProfile_;
    memoryGB_ = system_.installedMemoryGB();
    elevated_ = apply_.isElevated();
    countGeneration_ = system_.backupGeneration();
    backupCount_ = system_.backupEntryCount();
}

void Model::takeCount(std::uint64_t generation, int count, double now) noexcept {
    // Generations only grow: a read that saw an older one may predate a change already shown.
    if (generation < countGeneration_) return;
    countGeneration_ = generation;
    backupCount_ = count;
    countReadAt_ = now;
    countTimed_ = true;
}

std::function<int()> Model::backupCountReader() const {
    System* system = &system_;
    return [system] { return system->backupEntryCount(); };
}

// The count is read again on a job as soon as the store's generation moved past the one it
// reflects (a change by any writer of this process), and every backupCountRefreshSeconds besides,
// for another process's change, which only a look at the file shows. One read at a time: one that
// waits for another process's lock only delays the next. None while a restore of originals runs:
// it holds the store's lock and its job reads the count when it is done.
void Model::refreshCount(double now) noexcept {
    if (count_.ready()) {
        const std::optional<CountOutcome> outcome = count_.take();
        if (outcome && outcome->done) takeCount(outcome->generation, outcome->count, now);
    }
    if (!countTimed_) {
        countTimed_ = true;
        countReadAt_ = now;
    }
    if (count_.valid() || restoreRunning()) return;
    const bool moved = system_.backupGeneration() != countGeneration_;
    if (!moved && now - countReadAt_ < backupCountRefreshSeconds) return;
    System* system = &system_;
    try {
        count_ = jobs_.start<CountOutcome>([system](const jobs::StopToken&) {
            CountOutcome outcome;
            outcome.generation = system->backupGeneration();
            outcome.count = system->backupEntryCount();
            outcome.done = true;
            return outcome;
        });
    } catch (...) {
        return; // no memory for the job: the next tick tries again
    }
    countReadAt_ = now;
}

void Model::takeProbe(const ProbedStates& states) noexcept {
    baseline_ = states.tweaks;
    on_ = states.tweaks;
    network_ = states.network;
}

bool Model::isOn(int category, int index) const noexcept {
    if (validNetworkTweak(category, index)) return network_[at(index)];
    return validTweak(category, index) && on_[at(category)][at(index)];
}

void Model::setOn(int category, int index, bool on) noexcept {
    if (bool* t = toggle(category, index)) *t = on;
}

bool* Model::toggle(int category, int index) noexcept {
    if (validNetworkTweak(category, index)) return &network_[at(index)];
    if (!validTweak(category, index)) return nullptr;
    return &on_[at(category)][at(index)];
}

bool Model::lastProbed(int category, int index) const noexcept {
    return validTweak(category, index) && baseline_[at(category)][at(index)];
}

int Model::countOn() const noexcept {
    int count = 0;
    for (int c = 0; c < tweakCategoryCount; ++c) count += countOn(c);
    return count;
}

int Model::countOn(int category) const noexcept {
    if (category < 0 || category >= tweakCategoryCount) return 0;
    int count = 0;
    for (int i = 0; i < std::min(tweakCount(category), maxTweaksPerCategory); ++i)
        count += on_[at(category)][at(i)] ? 1 : 0;
    return count;
}

int Model::pendingCount() const noexcept {
    return countPending(baseline_, on_);
}

void Model::loadPreset(TweakPreset preset) noexcept {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 2) return;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const unsigned mask = presetMask(preset, c);
        for (int i = 0; i < maxTweaksPerCategory; ++i) on_[at(c)][at(i)] = ((mask >> i) & 1u) != 0;
    }
    applyAll_ = true;
}

profile::ImportResult Model::loadProfileText(std::string_view text) noexcept {
    profile::ImportResult result = profile::importProfileText(text, on_);
    if (result.ok) {
        on_ = result.states;
        applyAll_ = true;
    }
    return result;
}

ImportOutcome Model::importProfile() noexcept {
    const profile::OpenOutcome file = system_.openProfile();
    if (!file.chosen) return {};
    return {true, loadProfileText(file.text).ok};
}

profile::SaveOutcome Model::exportProfile() noexcept {
    try {
        return system_.saveProfile(profile::profileText(on_));
    } catch (...) {
        return {}; // no memory for the text: as if nothing was chosen
    }
}

bool Model::startApply(const std::vector<int>& categories, double now) noexcept {
    if (writing()) return false;
    try {
        ApplyJob job;
        std::vector<int> listed;
        for (int category : categories) {
            if (category < 0 || category >= tweakCategoryCount) continue;
            job.items.push_back(itemFor(category, on_));
            listed.push_back(category);
        }
        // Nothing to write is no run: a run would also re-probe and drop the pending toggles.
        if (listed.empty()) return false;
        job.logPath = system_.historyLogPath();
        job.dryRun = system_.previewMode();

        ApplySystem* apply = &apply_;
        System* system = &system_;
        std::shared_ptr<std::atomic<bool>> made = restorePointMade_;
        run_ = jobs_.start<RunOutcome>(
            [apply, system, made, listed, job = std::move(job)](const jobs::StopToken& stop) {
                RunOutcome outcome;
                outcome.categories = listed;
                outcome.logPath = job.logPath;
                const ProbedStates before = system->probeAll();
                for (int category : listed) {
                    std::vector<unsigned char> snapshot;
                    for (int i = 0; i < std::min(tweakCount(category), maxTweaksPerCategory); ++i)
                        snapshot.push_back(before.tweaks[at(category)][at(i)] ? 1 : 0);
                    outcome.undo.push_back(std::move(snapshot));
                }
                WriteRecorder recorder;
                outcome.result = runApplyJobWith(job, *apply, *made, &stop.flag(), &recorder);
                outcome.written = std::move(recorder.written);
                outcome.done = true;
                return outcome;
            });
    } catch (...) {
        return false; // no memory for the job's copies: nothing was written
    }
    runStartedAt_ = now;
    applyAll_ = false;
    ++writeEpoch_;
    return true;
}

bool Model::resetCategory(int category, double now) noexcept {
    if (writing() || category < 0 || category >= tweakCategoryCount) return false;
    for (int i = 0; i < maxTweaksPerCategory; ++i) on_[at(category)][at(i)] = false;
    return startApply({category}, now);
}

bool Model::undoCategory(int category, double now) noexcept {
    if (writing() || !undoAvailable(category)) return false;
    const std::vector<unsigned char>& snapshot = undo_[at(category)];
    const int n =
        std::min(std::min(tweakCount(category), maxTweaksPerCategory), static_cast<int>(snapshot.size()));
    for (int i = 0; i < n; ++i) on_[at(category)][at(i)] = snapshot[at(i)] != 0;
    return startApply({category}, now);
}

bool Model::undoAvailable(int category) const noexcept {
    return category >= 0 && category < tweakCategoryCount && undoTaken_[at(category)];
}

const std::vector<unsigned char>& Model::undoSnapshot(int category) const noexcept {
    static const std::vector<unsigned char> none;
    if (category < 0 || category >= tweakCategoryCount) return none;
    return undo_[at(category)];
}

bool Model::startRestoreAll() noexcept {
    if (writing()) return false;
    System* system = &system_;
    try {
        restore_ = jobs_.start<RestoreOutcome>([system](const jobs::StopToken&) {
            RestoreOutcome outcome;
            outcome.restored = system->restoreAllOriginals().restored;
            outcome.after = system->probeAll();
            outcome.backupGeneration = system->backupGeneration();
            outcome.backupCount = system->backupEntryCount();
            outcome.done = true;
            return outcome;
        });
    } catch (...) {
        return false; // no memory for the job: nothing was restored
    }
    ++writeEpoch_;
    return true;
}

bool Model::startRamApply() noexcept {
    if (ramApplyRunning() || ramSelection_ < 0) return false;
    System* system = &system_;
    const int index = ramSelection_;
    try {
        ram_ = jobs_.start<RamOutcome>([system, index](const jobs::StopToken&) {
            RamOutcome outcome;
            outcome.ok = system->applyRamProfile(index);
            outcome.profile = system->readRamProfile();
            outcome.backupGeneration = system->backupGeneration();
            outcome.backupCount = system->backupEntryCount();
            outcome.done = true;
            return outcome;
        });
    } catch (...) {
        return false; // no memory for the job: nothing was written
    }
    return true;
}

void Model::openHistoryLog() noexcept {
    system_.openHistoryLog();
}

bool Model::relaunchAsAdmin() noexcept {
    return system_.relaunchAsAdmin();
}

bool Model::jobsInFlight() const noexcept {
    return applyRunning() || restore_.valid() || ram_.valid() || drift_.valid() || count_.valid();
}

void Model::finishRun(std::vector<Event>& events, RunOutcome& outcome) {
    for (std::size_t k = 0; k < outcome.categories.size() && k < outcome.undo.size(); ++k) {
        const int category = outcome.categories[k];
        undo_[at(category)] = std::move(outcome.undo[k]);
        undoTaken_[at(category)] = true;
    }
    if (!outcome.done || outcome.result.dryRun) {
        // A preview wrote nothing: no probe. A run whose job failed is announced as it came back.
        events.push_back({EventKind::ApplyFinished, std::move(outcome.result), 0, false, {}});
        return;
    }
    runResult_ = std::move(outcome.result);
    ApplySystem* apply = &apply_;
    System* system = &system_;
    // The probe after the run: what the system holds now, the accepted writes it does not read
    // back, and one history line for each of them, after the run's own lines.
    reprobe_ = jobs_.start<ProbeOutcome>([apply, system, written = std::move(outcome.written),
                                          logPath = std::move(outcome.logPath)](const jobs::StopToken&) {
        ProbeOutcome probe;
        probe.after = system->probeAll();
        probe.backupGeneration = system->backupGeneration();
        probe.backupCount = system->backupEntryCount();
        probe.done = true;
        try {
            probe.ineffective = ineffectiveWrites(written, probe.after.tweaks);
            if (!probe.ineffective.empty()) {
                const std::string stamp = apply->timeStamp();
                std::string log;
                for (const TweakId& id : probe.ineffective) {
                    const TweakEntry& entry = tweak(id.category, id.index);
                    log += ineffectiveLine(stamp, entry.name ? entry.name : "");
                }
                // A log that cannot be opened loses the lines; the toast still gives the count.
                (void)apply->appendLog(logPath, log);
            }
        } catch (...) {
            // No memory for the comparison or its lines: the probe itself still counts.
        }
        return probe;
    });
}

std::vector<Event> Model::tick(double now) {
    std::vector<Event> events;

    // The drift check: its probe, once back, is folded in unless a writing job started since
    // (the run's own probe then takes the system in).
    if (drift_.ready()) {
        const std::optional<DriftOutcome> outcome = drift_.take();
        if (outcome && outcome->done && driftEpoch_ == writeEpoch_ && !writing()) {
            const int changed = mergeDrift(outcome->probed.tweaks, baseline_, on_);
            if (changed > 0) events.push_back({EventKind::DriftFound, {}, changed, false, {}});
        }
    }
    if (!drift_.valid() && driftCheckDue(now, writing(), nextDriftCheck_)) {
        System* system = &system_;
        driftEpoch_ = writeEpoch_;
        drift_ = jobs_.start<DriftOutcome>([system](const jobs::StopToken&) {
            return DriftOutcome{system->probeAll(), true};
        });
    }

    // A run is collected 0.6 s after its start at the earliest. A real run then probes
    // everything again on a second job, so the toggles show what the system holds at the end of
    // the run, including tweaks whose write failed; its toast waits for that probe.
    if (run_.valid() && now - runStartedAt_ > minimumRunSeconds && run_.ready()) {
        std::optional<RunOutcome> outcome = run_.take();
        if (outcome) finishRun(events, *outcome);
    }
    if (reprobe_.ready()) {
        std::optional<ProbeOutcome> outcome = reprobe_.take();
        std::vector<TweakId> ineffective;
        if (outcome && outcome->done) {
            takeProbe(outcome->after);
            takeCount(outcome->backupGeneration, outcome->backupCount, now);
            system_.setActiveTweakCount(countOn());
            ineffective = std::move(outcome->ineffective);
        }
        events.push_back({EventKind::ApplyFinished, std::move(runResult_), 0, false, std::move(ineffective)});
        runResult_ = {};
    }

    if (restore_.ready()) {
        const std::optional<RestoreOutcome> outcome = restore_.take();
        if (outcome && outcome->done) {
            takeProbe(outcome->after);
            takeCount(outcome->backupGeneration, outcome->backupCount, now);
        }
        events.push_back({EventKind::RestoreFinished, {}, outcome ? outcome->restored : 0, false, {}});
    }

    if (ram_.ready()) {
        const std::optional<RamOutcome> outcome = ram_.take();
        if (outcome && outcome->done) {
            ramProfile_ = outcome->profile;
            takeCount(outcome->backupGeneration, outcome->backupCount, now);
        }
        events.push_back({EventKind::RamProfileApplied, {}, 0, outcome && outcome->ok, {}});
    }

    // Last, so that a count one of the jobs above just brought is not read again at once.
    refreshCount(now);
    return events;
}

} // namespace tweaks
