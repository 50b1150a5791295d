// Recording fakes for the dashboard and system info page tests.
//
// testfake::MonitorSystem is a monitor::System whose machine the test describes in plain figures
// (processor load, memory and disk in GiB, battery, uptime, per-core loads); each reading turns
// them into counters that grow as a real machine's do, so the model's own arithmetic gives those
// figures back. The inventory, the quick optimize run and the support text's history read can be
// held until the test releases them. Every call is logged with its thread. The model's jobs call
// it from their own threads, so everything takes the fake's lock.
//
// testfake::CleanerSystem is a cleaner::System that counts the scans and cleanings it is asked
// for and hands back no job (a scan then finds nothing once its minimum time has passed).
#pragma once

#include "cleaner/cleaner.h"
#include "monitor/monitor_model.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testfake {

// The machine as the test describes it.
struct Machine {
    float cpuLoad = 0.2f; // 0..1, the load every reading after the first measures
    double ramTotalGB = 16.0;
    double ramUsedGB = 8.0;
    double diskTotalGB = 500.0;
    double diskFreeGB = 250.0;
    int logicalProcessors = 8;
    std::vector<float> coreLoads{0.1f, 0.5f, 0.9f, 0.3f}; // loads per processor
    bool hasBattery = false;
    int batteryPercent = 0;
    bool onAcPower = true;
    std::uint64_t uptimeSeconds = 3600;
};

class MonitorSystem final : public monitor::System {
public:
    // ---- What the machine answers (change under lock with set(), or before start-up) ----
    Machine machine;
    monitor::InventoryReadings inventory;
    monitor::MachineNames names;
    monitor::ReportFigures report;
    std::string historyLog;

    template <class Change> void set(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(*this);
    }

    // ---- Gates: while a name is held ("readInventory", "quickOptimize", "readHistoryLog"), its
    // calls wait until it is released ----
    void hold(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(name);
    }
    void release(const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.erase(name);
        }
        released_.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.clear();
        }
        released_.notify_all();
    }

    // ---- What was asked ----
    int count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const Call& c : log_) n += c.name == name;
        return n;
    }
    // Waits (bounded) until `name` has been called at least `n` times; a job's call may still be
    // on its way when the frame that started the job returns.
    bool waitForCount(const std::string& name, int n) {
        for (int i = 0; i < 20000; ++i) {
            if (count(name) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Calls that ran on `thread`, except the names in `allowed`.
    std::vector<std::string> callsOn(std::thread::id thread, const std::set<std::string>& allowed) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.thread == thread && !allowed.count(c.name)) out.push_back(c.name);
        return out;
    }
    std::vector<double> storedGains() {
        std::lock_guard<std::mutex> lock(mutex_);
        return gains_;
    }

    // ---- The machine's clock ----
    // By default each reading first lets one interval pass, so every reading after the first
    // measures the machine's loads. With `clockFollowsReadings` off, time passes only through
    // elapse(): readings in between find the counters where the last one left them.
    bool clockFollowsReadings = true;
    void elapse() {
        std::lock_guard<std::mutex> lock(mutex_);
        elapseLocked();
    }

    // ---- monitor::System ----
    monitor::RawSample readSample() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("readSample");
        if (clockFollowsReadings) elapseLocked();
        monitor::RawSample raw;
        raw.systemTimes = monitor::ProcessorTimes{idle_, total_, 0};
        coreIdle_.resize(machine.coreLoads.size(), 0);
        std::vector<monitor::ProcessorTimes> cores;
        for (std::size_t i = 0; i < machine.coreLoads.size(); ++i) cores.push_back({coreIdle_[i], total_, 0});
        raw.processors = std::move(cores);
        constexpr double gib = monitor::bytesPerGB;
        raw.memory =
            monitor::MemoryStatus{static_cast<std::uint64_t>(machine.ramTotalGB * gib),
                                  static_cast<std::uint64_t>((machine.ramTotalGB - machine.ramUsedGB) * gib)};
        raw.disk = monitor::DiskSpace{static_cast<std::uint64_t>(machine.diskFreeGB * gib),
                                      static_cast<std::uint64_t>(machine.diskTotalGB * gib)};
        monitor::PowerStatus power;
        power.acLineStatus = machine.onAcPower ? 1 : 0;
        power.batteryFlag = machine.hasBattery ? 0 : 0x80;
        power.batteryLifePercent =
            static_cast<std::uint8_t>(machine.hasBattery ? machine.batteryPercent : 255);
        raw.power = power;
        raw.numberOfProcessors = machine.logicalProcessors;
        raw.tickCount = machine.uptimeSeconds * 1000;
        return raw;
    }
    monitor::InventoryReadings readInventory() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("readInventory");
        waitWhileHeld(lock, "readInventory");
        return inventory;
    }
    monitor::MachineNames readNames() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("readNames");
        return names;
    }
    std::int32_t quickOptimize() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("quickOptimize");
        waitWhileHeld(lock, "quickOptimize");
        return 42;
    }
    monitor::ReportFigures readReport() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("readReport");
        return report;
    }
    void storeRamGain(double gainMB) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("storeRamGain");
        gains_.push_back(gainMB);
        // The report file keeps whole KiB of a positive gain, as the real one does.
        report.lastRamGainMB = gainMB > 0 ? std::floor(gainMB * 1024) / 1024 : 0.0;
    }
    std::string readHistoryLog() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        record("readHistoryLog");
        waitWhileHeld(lock, "readHistoryLog");
        return historyLog;
    }

private:
    struct Call {
        std::string name;
        std::thread::id thread;
    };
    void record(const char* name) { log_.push_back({name, std::this_thread::get_id()}); }
    // One interval of 1,000,000 units, of which the idle part is (1 - load), for the machine and
    // for each processor.
    void elapseLocked() {
        constexpr std::uint64_t step = 1000000;
        total_ += step;
        idle_ += static_cast<std::uint64_t>(static_cast<double>(step) * (1.0 - machine.cpuLoad));
        coreIdle_.resize(machine.coreLoads.size(), 0);
        for (std::size_t i = 0; i < machine.coreLoads.size(); ++i)
            coreIdle_[i] +=
                static_cast<std::uint64_t>(static_cast<double>(step) * (1.0 - machine.coreLoads[i]));
    }
    void waitWhileHeld(std::unique_lock<std::mutex>& lock, const std::string& name) {
        released_.wait(lock, [&] { return !held_.count(name); });
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    std::vector<Call> log_;
    std::vector<double> gains_;
    std::uint64_t total_ = 0, idle_ = 0;
    std::vector<std::uint64_t> coreIdle_;
};

// Waits (about 10 s at most) until no job of `service` runs any more.
inline bool waitForJobs(jobs::JobService& service) {
    for (int i = 0; i < 10000 && service.runningCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return service.runningCount() == 0;
}

class CleanerSystem final : public cleaner::System {
public:
    jobs::Job<cleaner::ScanReport> startScanJob(cleaner::Selection) override {
        ++scans;
        return {};
    }
    jobs::Job<double> startCleanJob(cleaner::Selection) override {
        ++cleans;
        return {};
    }
    void recordFreed(double) override {}

    int scans = 0;
    int cleans = 0;
};

} // namespace testfake
