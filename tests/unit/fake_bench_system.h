// A recording fake of tools::BenchSystem for the unit and UI tests: scripted figures for the
// three measurements, a log of the calls in order, a hold that keeps the processor measurement
// waiting (the run stays in progress) for as long as a test wants, and an optional stop that a
// measurement raises on the run's own token (as the job service does at shutdown). The run's job
// calls it from its own thread, so every operation takes the fake's lock.
#pragma once

#include "support/jobs.h"
#include "tools/benchmark.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testfake {

class BenchSystem : public tools::BenchSystem {
public:
    // ---- What the measurements give (under the lock) ----

    void setFigures(double cpu, double memory, tools::DiskFigures disk) {
        std::lock_guard<std::mutex> lock(mutex_);
        cpu_ = cpu;
        memory_ = memory;
        disk_ = disk;
    }
    // The measurement named "cpu", "memory" or "disk" raises the run's stop flag before returning.
    void stopDuring(std::string measurement) {
        std::lock_guard<std::mutex> lock(mutex_);
        stopDuring_ = std::move(measurement);
    }

    // ---- What was asked ----

    // "cpu", "memory", "disk", one per call in call order.
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    int runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& line : log_) n += line == "cpu";
        return n;
    }

    // While held, the processor measurement waits.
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

    // ---- The interface ----

    double measureProcessor(const jobs::StopToken& stop) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        record("cpu", stop);
        return cpu_;
    }
    double measureMemory(const jobs::StopToken& stop) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        record("memory", stop);
        return memory_;
    }
    tools::DiskFigures measureDisk(const jobs::StopToken& stop) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        record("disk", stop);
        return disk_;
    }

private:
    void record(const char* measurement, const jobs::StopToken& stop) {
        log_.push_back(measurement);
        if (stopDuring_ == measurement) stop.requestStop();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    double cpu_ = 200;
    double memory_ = 10'000;
    tools::DiskFigures disk_{500, 900};
    std::string stopDuring_;
    std::vector<std::string> log_;
};

// Ticks the model until its run has come back (at most about ten seconds); the number of ticks
// that reported a finished run.
inline int settle(tools::BenchModel& model) {
    int finished = 0;
    for (int i = 0; i < 10000 && model.benchmarkRunning(); ++i) {
        finished += model.tick() ? 1 : 0;
        if (model.benchmarkRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return finished;
}

} // namespace testfake
