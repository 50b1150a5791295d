// A recording fake of updater::System for the unit and UI tests: checks answer the scripted Infos
// in turn (a failed check when none is left), installs the scripted outcome, a launch the
// scripted answer and refusal; checks and installs can be held inside until released, and the
// machine's policy can be said to manage the updates. The model's jobs call it from their own
// threads, so everything but the policy (read on the UI thread) takes the fake's lock.
#pragma once

#include "updater/updater_model.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testfake {

class UpdaterSystem : public updater::System {
public:
    // ---- What the machine answers ----
    bool managed = false; // what the machine's policy says
    int policyReads = 0;

    void answer(updater::Info info) {
        std::lock_guard<std::mutex> lock(mutex_);
        checks_.push_back(std::move(info));
    }
    void installAnswer(updater::InstallOutcome outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = std::move(outcome);
    }
    void launchAnswer(bool started, std::string refusal = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        launchAnswer_ = started;
        refusal_ = std::move(refusal);
    }

    // ---- Holds: a held call waits inside the system until released ----
    void holdChecks(bool on) { setHold(holdChecks_, on); }
    void holdInstalls(bool on) { setHold(holdInstalls_, on); }
    // Both at once.
    void hold() {
        holdChecks(true);
        holdInstalls(true);
    }
    void release() {
        holdChecks(false);
        holdInstalls(false);
    }
    // Waits (about 20 s at most) until exactly `n` checks and installs are inside.
    bool waitInside(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ == n; });
    }

    // ---- What was asked ----
    std::vector<std::string> urls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return urls_;
    }
    std::vector<updater::Info> installed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return installed_;
    }
    std::vector<std::string> launched() {
        std::lock_guard<std::mutex> lock(mutex_);
        return launched_;
    }

    // ---- updater::System ----
    updater::Info checkForUpdate(const std::string& requestUrl) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        urls_.push_back(requestUrl);
        waitWhileHeld(lock, holdChecks_);
        updater::Info info;
        if (!checks_.empty()) {
            info = checks_.front();
            checks_.erase(checks_.begin());
        } else {
            info.checked = info.failed = true;
        }
        return info;
    }
    updater::InstallOutcome installUpdate(const updater::Info& info) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        installed_.push_back(info);
        waitWhileHeld(lock, holdInstalls_);
        return outcome_;
    }
    bool launchScript(const std::string& path) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        launched_.push_back(path);
        return launchAnswer_;
    }
    std::string launchRefusal() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusal_;
    }
    bool selfUpdateDisabled() noexcept override {
        ++policyReads;
        return managed;
    }

private:
    void setHold(bool& flag, bool on) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flag = on;
        }
        changed_.notify_all();
    }
    void waitWhileHeld(std::unique_lock<std::mutex>& lock, const bool& held) {
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held; });
        --inside_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<updater::Info> checks_;
    std::vector<std::string> urls_;
    std::vector<updater::Info> installed_;
    std::vector<std::string> launched_;
    updater::InstallOutcome outcome_;
    bool launchAnswer_ = true;
    std::string refusal_;
    bool holdChecks_ = false;
    bool holdInstalls_ = false;
    int inside_ = 0;
};

} // namespace testfake
