#include "monitor/monitor_model.h"

#include "monitor/support_text.h"

#include <algorithm>

namespace monitor {

namespace {
// The measured line's figures are read again at most this often while the dashboard is shown.
constexpr double reportRefreshSeconds = 2.0;
} // namespace

Model::Model(System& system, jobs::JobService& jobs) : system_(system), jobs_(jobs) {}

void Model::startUp(float junkSelectedMB) noexcept {
    RawSample raw = system_.readSample();
    applySample(metrics_, sampler_, raw);
    health_ = computeHealth(metrics_, junkSelectedMB);
    report_ = system_.readReport();
    System* system = &system_;
    inventoryJob_ = jobs_.start<InventoryOutcome>([system](const jobs::StopToken&) {
        return InventoryOutcome{buildInventory(system->readInventory()), system->readNames()};
    });
    // No reading is started here: one taken now would come back microseconds after the baseline,
    // and the first step would measure that gap (a load of 0) instead of the time since start-up.
}

void Model::sample(double now, float junkSelectedMB) noexcept {
    // The first step reads on the spot, as start-up did, so the first frame shows the load since
    // start-up. Later steps fold in the reading started at the previous step; one that is not back
    // yet is dropped, and the next one measures the loads over the longer interval.
    if (!stepped_) {
        stepped_ = true;
        reading_.reset();
        RawSample raw = system_.readSample();
        applySample(metrics_, sampler_, raw);
    } else if (reading_.ready()) {
        if (auto raw = reading_.take()) applySample(metrics_, sampler_, *raw);
    } else if (reading_.valid()) {
        reading_.reset();
    }
    System* system = &system_;
    reading_ = jobs_.start<RawSample>([system](const jobs::StopToken&) { return system->readSample(); });

    pushCpuHistory(history_, metrics_.cpuLoad);
    health_ = computeHealth(metrics_, junkSelectedMB);
    const AdviceDue due = adviceStep(advice_, metrics_.ramLoad, metrics_.diskUsedFraction, now);
    if (due.memory) pendingAdvice_.push_back(Event{EventKind::MemoryAdvice, 0.0, {}});
    if (due.disk) pendingAdvice_.push_back(Event{EventKind::DiskAdvice, 0.0, {}});
}

std::array<HealthFactor, healthFactorCount> Model::factors(float junkSelectedMB) const noexcept {
    return healthFactors(metrics_, junkSelectedMB);
}

bool Model::startQuickOptimize(double now) noexcept {
    System* system = &system_;
    jobs::JobService* service = &jobs_;
    return monitor::startQuickOptimize(optimize_, metrics_.ramUsedGB, now, [system, service] {
        return service->start<std::int32_t>(
            [system](const jobs::StopToken&) { return system->quickOptimize(); });
    });
}

void Model::refreshReport(double now) noexcept {
    if (reportJob_.valid()) return;
    if (lastReportRead_ >= 0.0 && now - lastReportRead_ < reportRefreshSeconds) return;
    lastReportRead_ = now;
    System* system = &system_;
    reportJob_ =
        jobs_.start<ReportFigures>([system](const jobs::StopToken&) { return system->readReport(); });
}

bool Model::requestSupportText(const SupportFacts& facts) noexcept {
    if (support_.valid()) return false;
    SupportInput input;
    input.version = facts.version;
    input.osVersion = names_.osVersion;
    input.cpuName = names_.cpuName;
    input.gpuName = names_.gpuName;
    input.inventory = inventory_;
    input.elevated = facts.elevated;
    input.backupEntryCount = facts.backupEntryCount;
    // Before the inventory's job is back the model only has the fallback texts: the job reads the
    // machine itself rather than hand out a text of "N/A"s.
    const bool readMachine = !inventoryReady_;
    System* system = &system_;
    support_ = jobs_.start<std::string>(
        [system, input, readMachine, readCount = facts.readBackupCount](const jobs::StopToken&) mutable {
            if (readMachine) {
                input.inventory = buildInventory(system->readInventory());
                const MachineNames names = system->readNames();
                input.osVersion = names.osVersion;
                input.cpuName = names.cpuName;
                input.gpuName = names.gpuName;
            }
            // The count as the store holds it now, not as some model last saw it.
            if (readCount) input.backupEntryCount = static_cast<std::size_t>(std::max(0, readCount()));
            input.historyLog = system->readHistoryLog();
            return supportText(input);
        });
    return true;
}

std::vector<Event> Model::tick(double now) {
    std::vector<Event> events;
    if (const auto done = pollQuickOptimize(optimize_, metrics_.ramUsedGB, now)) {
        // The report file is written on a job, which then reads the figures back; a reading
        // already under way predates the new gain and is dropped, so it cannot put the old figure
        // back. The line shows the stored figure at once.
        System* system = &system_;
        const double gain = done->gainMB;
        reportJob_ = jobs_.start<ReportFigures>([system, gain](const jobs::StopToken&) {
            system->storeRamGain(gain);
            return system->readReport();
        });
        report_.lastRamGainMB = done->gainMB > 0.0 ? static_cast<double>(done->storedKB) / 1024.0 : 0.0;
        events.push_back(Event{EventKind::QuickOptimized, done->gainMB, {}});
    }
    if (inventoryJob_.ready())
        if (auto outcome = inventoryJob_.take()) {
            inventory_ = std::move(outcome->hardware);
            names_ = std::move(outcome->names);
            inventoryReady_ = true;
        }
    if (reportJob_.ready())
        if (const auto figures = reportJob_.take()) report_ = *figures;
    if (support_.ready())
        if (auto text = support_.take())
            events.push_back(Event{EventKind::SupportTextReady, 0.0, std::move(*text)});
    for (Event& advice : pendingAdvice_) events.push_back(std::move(advice));
    pendingAdvice_.clear();
    return events;
}

} // namespace monitor
