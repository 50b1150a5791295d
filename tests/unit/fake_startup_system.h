// A recording fake of tools::StartupSystem for the unit and UI tests: the entries a listing
// returns, scripted switch failures, a log of every call, and a hold that keeps listings and
// switches running for as long as a test wants. The model's jobs call it from their own threads,
// so every operation takes the fake's lock; tests change or read the members through the locked
// helpers while jobs may run, or directly once settle() has returned.
#pragma once

#include "support/jobs.h"
#include "tools/startup_entries.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testfake {

inline tools::StartupEntry startupEntry(std::string name, std::string command, bool machineWide,
                                        bool enabled) {
    return {std::move(name), std::move(command), machineWide ? "HKLM" : "HKCU", machineWide, enabled};
}

class StartupSystem : public tools::StartupSystem {
public:
    struct Switch {
        tools::StartupEntry entry;
        bool enable = false;
    };

    // ---- What the machine holds and how it answers ----
    std::vector<tools::StartupEntry> machine; // what a listing returns; a successful switch changes it
    std::set<std::string> failing;            // names whose switch writes fail

    // ---- What was asked ----
    int listings = 0;
    std::vector<Switch> switches;

    void setMachine(std::vector<tools::StartupEntry> entries) {
        std::lock_guard<std::mutex> lock(mutex_);
        machine = std::move(entries);
    }
    void failSwitchesOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        failing.insert(name);
    }
    int listingCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return listings;
    }
    std::vector<Switch> switchLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        return switches;
    }

    // While held, every call waits (a listing or a switch stays in progress).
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

    std::vector<tools::StartupEntry> listStartupEntries() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++listings;
        released_.wait(lock, [this] { return !held_; });
        return machine;
    }
    bool setStartupEnabled(const tools::StartupEntry& entry, bool enable) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        switches.push_back({entry, enable});
        released_.wait(lock, [this] { return !held_; });
        if (failing.count(entry.name)) return false;
        for (tools::StartupEntry& e : machine)
            if (e.name == entry.name && e.machineWide == entry.machineWide) e.enabled = enable;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// Ticks the model until its listing and switches are folded in (a wall-clock guard of about
// 10 s); the events of those ticks, in order.
inline std::vector<tools::StartupEvent> settle(tools::StartupModel& model) {
    std::vector<tools::StartupEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (tools::StartupEvent& e : model.tick()) events.push_back(std::move(e));
        if (!model.scanning() && model.switchesRunning() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

} // namespace testfake
