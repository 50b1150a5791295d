// The monitoring model: the live metrics and the processor history, the health score and its
// advice, the hardware inventory, quick optimize, the figures of the measured line and the support
// text. It decides; the dashboard and the system info page draw it, and ui/monitor_texts.h turns
// the events its tick returns into toasts.
//
// Everything that touches the machine goes through one monitor::System. The start-up sample and
// the report figures are read on the UI thread once, before the first frame, and so is the first
// step's sample (the load since start-up); after that every reading runs as a job of the job
// service with copies of its inputs, and the model polls it without waiting. UI thread only.
// Portable.
#pragma once

#include "monitor/advice.h"
#include "monitor/health.h"
#include "monitor/inventory.h"
#include "monitor/metrics.h"
#include "monitor/quick_optimize.h"
#include "support/jobs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace monitor {

// The measured line's figures from the report file and the other subsystems.
struct ReportFigures {
    double diskFreedMB = 0.0;
    double lastRamGainMB = 0.0;
};

// The names the system card, the system info page and the support text show, as the system reports
// them (osVersionText for Windows, the trimmed processor name, the chosen adapter's name).
struct MachineNames {
    std::string cpuName = unknownName;
    std::string gpuName = unknownName;
    std::string osVersion = notAvailable;
    std::string computerName = unknownName;
    std::string userName = unknownName;
};

// Everything monitoring asks of the machine. The Windows build implements it in
// monitor_system_win32.cpp; tests pass recording fakes. Every operation may block and runs on a
// job, except where start-up calls it once. None of them throws.
class System {
public:
    virtual ~System() = default;
    // One sample's raw counters (GetSystemTimes, the per-processor times, power, memory, disk C:,
    // processor count, tick count).
    virtual RawSample readSample() noexcept = 0;
    // The inventory's raw answers (processor, graphics adapters, SMBIOS, registry, firmware, ...).
    virtual InventoryReadings readInventory() noexcept = 0;
    virtual MachineNames readNames() noexcept = 0;
    // Quick optimize's work: working sets trimmed, memory lists purged, DNS cache flushed; the
    // count of trimmed processes.
    virtual std::int32_t quickOptimize() noexcept = 0;
    // The report file's figures, and the gain of a quick optimize stored there.
    virtual ReportFigures readReport() noexcept = 0;
    virtual void storeRamGain(double gainMB) noexcept = 0;
    // history.log's whole text; empty when it is missing or unreadable.
    virtual std::string readHistoryLog() noexcept = 0;
};

// What a tick hands to the interface to announce or to do.
enum class EventKind {
    MemoryAdvice,     // "High memory usage"
    DiskAdvice,       // "Disk almost full"
    QuickOptimized,   // `gainMB` (negative when memory use rose meanwhile)
    SupportTextReady, // `text` is the support text, for the clipboard
};
struct Event {
    EventKind kind = EventKind::MemoryAdvice;
    double gainMB = 0.0;
    std::string text;
};

// What the support text needs from other subsystems, copied when it is asked for.
struct SupportFacts {
    std::string version;
    bool elevated = false;
    std::size_t backupEntryCount = 0;
    // Reads the backup store's count at the time of the request, on the support text's job (it may
    // wait for the store's lock); when set, its answer replaces backupEntryCount.
    std::function<int()> readBackupCount;
};

class Model {
public:
    // The system and the job service must outlive the model's jobs.
    Model(System& system, jobs::JobService& jobs);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Start-up, before the first frame: the first sample (the baseline the first step measures
    // against), the first health score, the report figures, and the inventory's job. No reading
    // job yet: the first step reads for itself.
    void startUp(float junkSelectedMB) noexcept;

    // ---- The sampling step (every 0.5 s) ----
    // Folds in a reading (the loads, memory, disk, battery, uptime; the processor history): the
    // first step takes its own on the spot, measured against the start-up baseline; every later
    // step the one started at the step before. Then starts the next reading, recomputes the health
    // score from the metrics and the ticked junk, and checks the advice (its toasts come out of the
    // next tick).
    void sample(double now, float junkSelectedMB) noexcept;
    const SystemMetrics& metrics() const noexcept { return metrics_; }
    const CpuHistory& cpuHistory() const noexcept { return history_; }
    float healthScore() const noexcept { return health_; }
    // The four rows of the health details card, from the latest sample.
    std::array<HealthFactor, healthFactorCount> factors(float junkSelectedMB) const noexcept;

    // ---- Inventory ----
    // False until the start-up job is back; until then inventory() holds the fallback texts.
    bool inventoryReady() const noexcept { return inventoryReady_; }
    const HardwareInventory& inventory() const noexcept { return inventory_; }
    const MachineNames& names() const noexcept { return names_; }

    // ---- Quick optimize ----
    // Starts a run at GUI time `now` unless one is running; true when it started.
    bool startQuickOptimize(double now) noexcept;
    bool quickOptimizeRunning() const noexcept { return optimize_.quickOptimizeRunning; }
    float optimizeProgress(double now) const noexcept { return monitor::optimizeProgress(optimize_, now); }

    // ---- The measured line ----
    const ReportFigures& report() const noexcept { return report_; }
    // Called while the dashboard is shown: reads the report figures again (a job) at most every
    // 2 seconds.
    void refreshReport(double now) noexcept;

    // ---- Support text ----
    // Starts building the support text (the history log and, when the facts can read it, the
    // backup count are read on the job); SupportTextReady brings it. Nothing while one is being
    // built.
    bool requestSupportText(const SupportFacts& facts) noexcept;
    bool supportTextRunning() const noexcept { return support_.valid(); }

    // Once per frame: the quick optimize completion (not before 3.2 s after its start), the
    // inventory, the report figures, the support text, and the advice found by the sampling
    // steps since the last tick, in that order.
    std::vector<Event> tick(double now);

private:
    System& system_;
    jobs::JobService& jobs_;

    SystemMetrics metrics_;
    SamplerState sampler_;
    CpuHistory history_;
    float health_ = initialHealthScore;
    AdviceTimers advice_;
    std::vector<Event> pendingAdvice_;
    jobs::Job<RawSample> reading_;
    bool stepped_ = false; // the first step has run

    HardwareInventory inventory_;
    MachineNames names_;
    bool inventoryReady_ = false;
    struct InventoryOutcome {
        HardwareInventory hardware;
        MachineNames names;
    };
    jobs::Job<InventoryOutcome> inventoryJob_;

    QuickOptimizeState optimize_;

    ReportFigures report_;
    jobs::Job<ReportFigures> reportJob_;
    double lastReportRead_ = -1.0;

    jobs::Job<std::string> support_;
};

} // namespace monitor
