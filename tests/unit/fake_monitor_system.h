// A recording fake of monitor::System for the unit and UI tests. Its readings are either scripted
// one by one (samples) or, while no sample is scripted, made from a machine the test describes
// in plain figures (processor load, memory and disk in GiB, battery, uptime, per-core loads):
// each reading turns them into counters that grow as a real machine's do, so the model's own
// arithmetic gives those figures back. Every call is logged with the thread it came from; gates
// keep every call of an operation, or only its n-th, inside the system for as long as a test
// wants. The model's jobs call it from their own threads, so every member is read and written
// under the fake's lock; tests read through lock(), set() or the accessors, or once no job runs.
#pragma once

#include "monitor/monitor_model.h"
#include "support/jobs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testfake {

// The machine as a test describes it.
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

class MonitorSystem : public monitor::System {
public:
    enum class Op { Sample, Inventory, Names, Optimize, Report, Store, History };

    // ---- How the machine answers (set before the model's jobs run, or under lock()) ----
    // Reading n (1 = the first) answers samples[n - 1], or the last one past the end.
    std::vector<monitor::RawSample> samples;
    Machine machine; // answers the readings while `samples` is empty
    monitor::InventoryReadings inventoryAnswer;
    monitor::MachineNames namesAnswer;
    std::int32_t trimmedAnswer = 0;
    // What the report file holds; storeRamGain replaces lastRamGainMB the way the file does.
    monitor::ReportFigures reportFile;
    std::string historyLog;

    // ---- What was asked ----
    std::vector<double> storedGains;
    std::vector<std::thread::id> storeThreads;
    std::vector<std::thread::id> historyThreads;

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
    template <class Change> void set(Change&& change) {
        std::lock_guard<std::mutex> guard(mutex_);
        change(*this);
    }

    // ---- The described machine's clock ----
    // By default each reading first lets one interval pass, so every reading after the first
    // measures the machine's loads. With `clockFollowsReadings` off, time passes only through
    // elapse(): readings in between find the counters where the last one left them.
    bool clockFollowsReadings = true;
    void elapse() {
        std::lock_guard<std::mutex> guard(mutex_);
        elapseLocked();
    }

    // Holds every call of `op` inside the system until released.
    void hold(Op op) {
        std::lock_guard<std::mutex> guard(mutex_);
        heldAll_.insert(op);
    }
    void release(Op op) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            heldAll_.erase(op);
        }
        changed_.notify_all();
    }

    // Holds only the n-th call of `op` (1 = the first) inside the system until released; the
    // call has taken its answer before it waits.
    void hold(Op op, int n) {
        std::lock_guard<std::mutex> guard(mutex_);
        held_.insert({op, n});
    }
    void release(Op op, int n) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_.erase({op, n});
        }
        changed_.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_.clear();
            heldAll_.clear();
        }
        changed_.notify_all();
    }
    // Calls of `op` so far, and those inside the system right now.
    int calls(Op op) {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_[op];
    }
    int inside(Op op) {
        std::lock_guard<std::mutex> guard(mutex_);
        return inside_[op];
    }
    // Calls by name ("readInventory") so far.
    int count(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex_);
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
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.thread == thread && !allowed.count(c.name)) out.push_back(c.name);
        return out;
    }
    std::vector<double> gains() {
        std::lock_guard<std::mutex> guard(mutex_);
        return storedGains;
    }

    monitor::RawSample readSample() noexcept override {
        Inside in(*this, Op::Sample, "readSample");
        monitor::RawSample answer;
        if (!samples.empty())
            answer = samples[std::min(static_cast<std::size_t>(in.number()), samples.size()) - 1];
        else
            answer = describedReading();
        in.wait();
        return answer;
    }
    monitor::InventoryReadings readInventory() noexcept override {
        Inside in(*this, Op::Inventory, "readInventory");
        monitor::InventoryReadings answer = inventoryAnswer;
        in.wait();
        return answer;
    }
    monitor::MachineNames readNames() noexcept override {
        Inside in(*this, Op::Names, "readNames");
        monitor::MachineNames answer = namesAnswer;
        in.wait();
        return answer;
    }
    std::int32_t quickOptimize() noexcept override {
        Inside in(*this, Op::Optimize, "quickOptimize");
        in.wait();
        return trimmedAnswer;
    }
    monitor::ReportFigures readReport() noexcept override {
        Inside in(*this, Op::Report, "readReport");
        const monitor::ReportFigures answer = reportFile;
        in.wait();
        return answer;
    }
    void storeRamGain(double gainMB) noexcept override {
        Inside in(*this, Op::Store, "storeRamGain");
        storedGains.push_back(gainMB);
        storeThreads.push_back(std::this_thread::get_id());
        // The report file keeps whole KiB of a positive gain, as the real one does.
        reportFile.lastRamGainMB = gainMB > 0.0 ? std::floor(gainMB * 1024) / 1024 : 0.0;
        in.wait();
    }
    std::string readHistoryLog() noexcept override {
        Inside in(*this, Op::History, "readHistoryLog");
        historyThreads.push_back(std::this_thread::get_id());
        const std::string answer = historyLog;
        in.wait();
        return answer;
    }

private:
    struct Call {
        std::string name;
        std::thread::id thread;
    };

    // One reading of the described machine. One interval is 1,000,000 units, of which the idle
    // part is (1 - load), for the machine and for each processor.
    monitor::RawSample describedReading() {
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
    void elapseLocked() {
        constexpr std::uint64_t step = 1000000;
        total_ += step;
        idle_ += static_cast<std::uint64_t>(static_cast<double>(step) * (1.0 - machine.cpuLoad));
        coreIdle_.resize(machine.coreLoads.size(), 0);
        for (std::size_t i = 0; i < machine.coreLoads.size(); ++i)
            coreIdle_[i] +=
                static_cast<std::uint64_t>(static_cast<double>(step) * (1.0 - machine.coreLoads[i]));
    }

    // Holds the lock for the whole call, except while waiting at a gate.
    class Inside {
    public:
        Inside(MonitorSystem& fake, Op op, const char* name) : fake_(fake), op_(op), lock_(fake.mutex_) {
            number_ = ++fake_.calls_[op_];
            ++fake_.inside_[op_];
            fake_.log_.push_back({name, std::this_thread::get_id()});
        }
        ~Inside() { --fake_.inside_[op_]; }
        int number() const { return number_; }
        void wait() {
            fake_.changed_.wait(lock_, [this] {
                return fake_.held_.count({op_, number_}) == 0 && fake_.heldAll_.count(op_) == 0;
            });
        }

    private:
        MonitorSystem& fake_;
        Op op_;
        int number_ = 0;
        std::unique_lock<std::mutex> lock_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::pair<Op, int>> held_;
    std::set<Op> heldAll_;
    std::map<Op, int> calls_;
    std::map<Op, int> inside_;
    std::vector<Call> log_;
    std::uint64_t total_ = 0, idle_ = 0;
    std::vector<std::uint64_t> coreIdle_;
};

// Waits (about 10 s at most) until no job of `service` runs any more.
inline bool waitForJobs(jobs::JobService& service) {
    for (int i = 0; i < 10000 && service.runningCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return service.runningCount() == 0;
}

// Waits (bounded) until exactly `running` jobs of the service are still running: the others have
// handed back their results, so the model's next tick or step sees them. False at the bound.
inline bool settleJobs(jobs::JobService& service, int running = 0) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service.runningCount() != running) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits (bounded) until `op` has `count` calls inside the fake.
inline bool waitInside(MonitorSystem& fake, MonitorSystem::Op op, int count) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake.inside(op) != count) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testfake
