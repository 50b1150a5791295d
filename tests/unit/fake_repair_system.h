// A recording fake of tools::RepairSystem for the unit and UI tests: each tool's exit (clean or
// not), the elevation answer, a log of the tools run, and a hold that keeps a run going for as
// long as a test wants. Tools run on the model's job threads, so every operation takes the lock.
#pragma once

#include "support/jobs.h"
#include "tools/repair.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testfake {

class RepairSystem : public tools::RepairSystem {
public:
    void setToolOk(int tool, bool ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        ok_.at(static_cast<std::size_t>(tool)) = ok;
    }
    void setElevated(bool elevated) {
        std::lock_guard<std::mutex> lock(mutex_);
        elevated_ = elevated;
    }
    // The tools run, in order.
    std::vector<int> runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }
    int elevationQueries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return elevationQueries_;
    }
    // While held, a tool keeps running.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    bool runTool(int tool) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        runs_.push_back(tool);
        released_.wait(lock, [this] { return !held_; });
        return tool >= 0 && tool < tools::repairToolCount && ok_[static_cast<std::size_t>(tool)];
    }
    bool isElevated() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++elevationQueries_;
        return elevated_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool elevated_ = true;
    std::array<bool, tools::repairToolCount> ok_{true, true, true};
    std::vector<int> runs_;
    int elevationQueries_ = 0;
};

// Polls the model until the running tool is collected (a wall-clock guard of about 10 s); the
// results of those polls, in order.
inline std::vector<tools::repair::Out> settle(tools::RepairModel& model) {
    std::vector<tools::repair::Out> outs;
    for (int i = 0; i < 10000; ++i) {
        if (std::optional<tools::repair::Out> out = model.pollRepair()) outs.push_back(*out);
        if (!model.repairRunning() && !model.askingElevation()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outs;
}

} // namespace testfake
