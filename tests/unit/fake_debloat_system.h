// A recording fake of tools::DebloatSystem for the unit and UI tests: the packages the user has
// (as PowerShell would print their names), packages that refuse to go, a log of every call, and a
// hold that keeps every call waiting for as long as a test wants. The model's jobs call it from
// their own threads, so every operation takes the fake's lock.
#pragma once

#include "support/jobs.h"
#include "tools/debloat.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testfake {

class DebloatSystem : public tools::DebloatSystem {
public:
    // ---- What the machine holds (under the lock) ----

    // A package as PowerShell prints its name (any case).
    void install(const std::string& printedName) {
        std::lock_guard<std::mutex> lock(mutex_);
        packages_.push_back(printedName);
    }
    // The row's package under its table name.
    void installRow(int row) { install(tools::debloatPackage(row).name); }
    // The row's package survives its removal pipeline (provisioned for all users, policy).
    void refuseRemoval(int row) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.insert(row);
    }
    // The listing prints exactly this (and nothing is read from the packages).
    void setListOutput(std::string output) {
        std::lock_guard<std::mutex> lock(mutex_);
        listOutput_ = std::move(output);
        listOverridden_ = true;
    }
    std::vector<std::string> packages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return packages_;
    }

    // ---- What was asked ----

    // One line per call: "list", "remove ROW", "check ROW".
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }

    // While held, every call waits (a listing or removal stays in progress).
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

    std::string listPackages() noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("list");
        if (listOverridden_) return listOutput_;
        std::string out;
        for (const std::string& name : packages_) out += name + "\r\n";
        return out;
    }
    void removePackage(int row) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("remove " + std::to_string(row));
        if (refused_.count(row)) return;
        const std::string lower = tools::lowerPackageName(row);
        packages_.erase(std::remove_if(packages_.begin(), packages_.end(),
                                       [&](const std::string& p) { return lowerOf(p) == lower; }),
                        packages_.end());
    }
    std::string checkPackage(int row) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("check " + std::to_string(row));
        const std::string lower = tools::lowerPackageName(row);
        for (const std::string& name : packages_)
            if (lowerOf(name) == lower) return name + "\r\n";
        return "\r\n";
    }

private:
    static std::string lowerOf(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    std::unique_lock<std::mutex> waitReleased(std::string line) {
        std::unique_lock<std::mutex> lock(mutex_);
        log_.push_back(std::move(line));
        released_.wait(lock, [this] { return !held_; });
        return lock;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> packages_;
    std::set<int> refused_;
    std::string listOutput_;
    bool listOverridden_ = false;
    std::vector<std::string> log_;
};

// Ticks the model until its job is folded in (a wall-clock guard of about 10 s); the events of
// those ticks, in order.
inline std::vector<tools::DebloatEvent> settle(tools::DebloatModel& model) {
    std::vector<tools::DebloatEvent> events;
    for (int i = 0; i < 10000; ++i) {
        if (std::optional<tools::DebloatEvent> e = model.tick()) events.push_back(*e);
        if (!model.running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

} // namespace testfake
