// A recording fake of network::System for the UI tests: scripted answers per operation, gates that
// hold an operation until the test releases it (a comparison or a provider change stays in
// progress for as long as the test wants), and a log of every call with the thread it ran on. The
// network model's jobs call it from their own threads, so every operation takes the fake's lock;
// tests read the records through the accessors, which copy under the lock.
#pragma once

#include "network/network_model.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace testfake {

class NetworkSystem : public network::System {
public:
    // ---- How the machine answers (set before the model starts) ----
    std::map<std::string, std::int32_t> latencies; // probeLatency per address; -1 for others
    int detectedProvider = 0;
    bool providerResult = true;
    bool customResult = true;
    bool dohResult = true;
    bool flushResult = true;
    bool tweakResult = true;
    network::ConnectionTexts texts{"Intel(R) Ethernet I219-V", "192.168.1.20", "192.168.1.1"};
    // A configuration from before the first change is remembered; every DNS change remembers
    // one, as the Windows side does. A restore forgets it when it succeeds.
    bool remembered = false;
    bool restoreResult = true;

    // One call as the fake saw it: the operation's name and its arguments as text.
    struct Call {
        std::string name;
        std::string arguments;
        std::thread::id thread;
    };

    // ---- Gates ----
    // While an operation's name is held, its calls wait until it is released.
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
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // The arguments of every call of one operation, in order.
    std::vector<std::string> argumentsOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.name == name) out.push_back(c.arguments);
        return out;
    }
    int count(const std::string& name) { return static_cast<int>(argumentsOf(name).size()); }
    // Calls that ran on `thread` (the UI thread of a test), except the names in `allowed`.
    std::vector<std::string> callsOn(std::thread::id thread, const std::set<std::string>& allowed) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.thread == thread && !allowed.count(c.name)) out.push_back(c.name + "(" + c.arguments + ")");
        return out;
    }

    // ---- network::System ----
    std::int32_t probeLatency(const std::string& address) noexcept override {
        auto lock = enter("probeLatency", address);
        const auto it = latencies.find(address);
        return it == latencies.end() ? -1 : it->second;
    }
    network::InterfaceOctets readInterfaceOctets() noexcept override {
        auto lock = enter("readInterfaceOctets", "");
        return {};
    }
    int detectDnsProvider() noexcept override {
        auto lock = enter("detectDnsProvider", "");
        return detectedProvider;
    }
    bool setDnsProvider(int index) noexcept override {
        auto lock = enter("setDnsProvider", std::to_string(index));
        remembered = true;
        return providerResult;
    }
    bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept override {
        auto lock = enter("setCustomDns", primary + " " + secondary);
        remembered = true;
        return customResult;
    }
    bool setDnsOverHttps(int index, bool enable) noexcept override {
        auto lock = enter("setDnsOverHttps", std::to_string(index) + (enable ? " on" : " off"));
        remembered = true;
        return dohResult;
    }
    bool flushDnsCache() noexcept override {
        auto lock = enter("flushDnsCache", "");
        return flushResult;
    }
    network::ConnectionTexts connectionTexts() noexcept override {
        auto lock = enter("connectionTexts", "");
        return texts;
    }
    bool applyNetworkTweak(int index, bool on) noexcept override {
        auto lock = enter("applyNetworkTweak", std::to_string(index) + (on ? " on" : " off"));
        return tweakResult;
    }
    // Read, not logged: start-up reads it on the UI thread as it detects the provider.
    bool dnsRemembered() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        return remembered;
    }
    bool restoreRememberedDns() noexcept override {
        auto lock = enter("restoreRememberedDns", "");
        if (restoreResult) remembered = false;
        return restoreResult;
    }

private:
    // Waits while the operation is held, then logs the call; the lock is kept for the answer.
    std::unique_lock<std::mutex> enter(const std::string& name, std::string arguments) {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [&] { return !held_.count(name); });
        log_.push_back({name, std::move(arguments), std::this_thread::get_id()});
        return lock;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    std::vector<Call> log_;
};

} // namespace testfake
