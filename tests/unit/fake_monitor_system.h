// A recording fake of monitor::System for the monitoring model's tests: scripted readings, a log
// of every call with the thread it came from, and gates that keep chosen calls inside the system
// for as long as a test wants. The model's jobs call it from their own threads, so every member is
// read and written under the fake's lock; tests read through lock() or once no job runs.
#pragma once

#include "monitor/monitor_model.h"
#include "support/jobs.h"

#include <algorithm>
#include <chrono>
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

class MonitorSystem : public monitor::System {
public:
    enum class Op { Sample, Inventory, Names, Optimize, Report, Store, History };

    // ---- How the machine answers (set before the model's jobs run, or under lock()) ----
    // Reading n (1 = the first) answers samples[n - 1], or the last one past the end.
    std::vector<monitor::RawSample> samples;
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

    monitor::RawSample readSample() noexcept override {
        Inside in(*this, Op::Sample);
        monitor::RawSample answer;
        if (!samples.empty())
            answer = samples[std::min(static_cast<std::size_t>(in.number()), samples.size()) - 1];
        in.wait();
        return answer;
    }
    monitor::InventoryReadings readInventory() noexcept override {
        Inside in(*this, Op::Inventory);
        monitor::InventoryReadings answer = inventoryAnswer;
        in.wait();
        return answer;
    }
    monitor::MachineNames readNames() noexcept override {
        Inside in(*this, Op::Names);
        monitor::MachineNames answer = namesAnswer;
        in.wait();
        return answer;
    }
    std::int32_t quickOptimize() noexcept override {
        Inside in(*this, Op::Optimize);
        in.wait();
        return trimmedAnswer;
    }
    monitor::ReportFigures readReport() noexcept override {
        Inside in(*this, Op::Report);
        const monitor::ReportFigures answer = reportFile;
        in.wait();
        return answer;
    }
    void storeRamGain(double gainMB) noexcept override {
        Inside in(*this, Op::Store);
        storedGains.push_back(gainMB);
        storeThreads.push_back(std::this_thread::get_id());
        reportFile.lastRamGainMB = gainMB > 0.0 ? gainMB : 0.0;
        in.wait();
    }
    std::string readHistoryLog() noexcept override {
        Inside in(*this, Op::History);
        historyThreads.push_back(std::this_thread::get_id());
        const std::string answer = historyLog;
        in.wait();
        return answer;
    }

private:
    // Holds the lock for the whole call, except while waiting at a gate.
    class Inside {
    public:
        Inside(MonitorSystem& fake, Op op) : fake_(fake), op_(op), lock_(fake.mutex_) {
            number_ = ++fake_.calls_[op_];
            ++fake_.inside_[op_];
        }
        ~Inside() { --fake_.inside_[op_]; }
        int number() const { return number_; }
        void wait() {
            fake_.changed_.wait(lock_, [this] { return fake_.held_.count({op_, number_}) == 0; });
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
    std::map<Op, int> calls_;
    std::map<Op, int> inside_;
};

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
