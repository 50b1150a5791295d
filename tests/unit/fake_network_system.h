// A recording fake of network::System for the unit and UI tests: scripted answers, records of
// what was asked (per operation, and as one log of every call with its arguments and the thread it
// ran on), and gates that keep chosen operations running for as long as a test wants. The model's
// jobs call it from their own threads, so every member is read and written under the fake's lock;
// tests read through the accessors, or directly once no job runs.
#pragma once

#include "network/network_model.h"
#include "support/jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    enum class Op { Probe, Octets, Detect, Provider, CustomDns, Doh, Flush, Connection, Tweak, Restore };

    // ---- How the machine answers (set before the model's jobs run, or under lock()) ----
    int detected = 0;
    std::deque<std::int32_t> probeAnswers;              // taken one per probe of 1.1.1.1 while there are any
    std::map<std::string, std::int32_t> addressAnswers; // any other probe; -1 for addresses not here
    std::deque<network::InterfaceOctets> octetAnswers;  // taken one per reading; (0, 0) when empty
    bool providerAnswer = true;
    bool customAnswer = true;
    bool dohAnswer = true;
    bool flushAnswer = true;
    bool tweakAnswer = true;
    network::ConnectionTexts connectionAnswer{"Intel(R) Ethernet I219-V", "192.168.1.20", "192.168.1.1"};
    // A configuration from before the first change is remembered; every DNS change remembers
    // one, as the Windows side does. A restore forgets it when it succeeds.
    bool remembered = false;
    bool restoreAnswer = true;

    // One call as the fake saw it: the operation's name and its arguments as text.
    struct Call {
        std::string name;
        std::string arguments;
        std::thread::id thread;
    };

    // ---- What was asked ----
    std::vector<std::string> probedAddresses;
    int octetReads = 0;
    std::vector<int> providerSets;
    std::vector<std::pair<std::string, std::string>> customSets;
    std::vector<std::pair<int, bool>> dohSets;
    int flushes = 0;
    int connectionFetches = 0;
    std::vector<std::pair<int, bool>> tweakWrites;
    int detections = 0;
    int maxProbesAtOnce = 0;
    int maxWritesAtOnceOnOneSwitch = 0;

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Every call that got past its gate, in order.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> guard(mutex_);
        return log_;
    }
    // The arguments of every call of one operation ("setDnsProvider"), in order.
    std::vector<std::string> argumentsOf(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.name == name) out.push_back(c.arguments);
        return out;
    }
    int count(const std::string& name) { return static_cast<int>(argumentsOf(name).size()); }
    // Calls that ran on `thread` (the UI thread of a test), except the names in `allowed`.
    std::vector<std::string> callsOn(std::thread::id thread, const std::set<std::string>& allowed) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> out;
        for (const Call& c : log_)
            if (c.thread == thread && !allowed.count(c.name)) out.push_back(c.name + "(" + c.arguments + ")");
        return out;
    }

    // While an operation is held, every call of it waits inside the system until released.
    void hold(Op op) {
        std::lock_guard<std::mutex> guard(mutex_);
        held_.insert(op);
    }
    void release(Op op) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_.erase(op);
        }
        changed_.notify_all();
    }
    // Holds only the n-th reading of the interface totals (1 = the first).
    void holdOctetRead(int n) {
        std::lock_guard<std::mutex> guard(mutex_);
        heldReads_.insert(n);
    }
    void releaseOctetRead(int n) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            heldReads_.erase(n);
        }
        changed_.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_.clear();
            heldReads_.clear();
        }
        changed_.notify_all();
    }
    // Calls of `op` that are inside the system right now (waiting at a gate or not).
    int inside(Op op) {
        std::lock_guard<std::mutex> guard(mutex_);
        return inside_[op];
    }

    std::int32_t probeLatency(const std::string& address) noexcept override {
        Inside in(*this, Op::Probe);
        probedAddresses.push_back(address);
        maxProbesAtOnce = std::max(maxProbesAtOnce, inside_[Op::Probe]);
        in.wait();
        record("probeLatency", address);
        if (address == network::latencyProbeAddress && !probeAnswers.empty()) {
            const std::int32_t answer = probeAnswers.front();
            probeAnswers.pop_front();
            return answer;
        }
        const auto it = addressAnswers.find(address);
        return it == addressAnswers.end() ? -1 : it->second;
    }
    network::InterfaceOctets readInterfaceOctets() noexcept override {
        Inside in(*this, Op::Octets);
        const int n = ++octetReads;
        network::InterfaceOctets answer;
        if (!octetAnswers.empty()) {
            answer = octetAnswers.front();
            octetAnswers.pop_front();
        }
        in.waitWhile([this, n] { return heldReads_.count(n) != 0; });
        record("readInterfaceOctets", "");
        return answer;
    }
    int detectDnsProvider() noexcept override {
        Inside in(*this, Op::Detect);
        ++detections;
        in.wait();
        record("detectDnsProvider", "");
        return detected;
    }
    bool setDnsProvider(int index) noexcept override {
        Inside in(*this, Op::Provider);
        providerSets.push_back(index);
        in.wait();
        record("setDnsProvider", std::to_string(index));
        remembered = true;
        return providerAnswer;
    }
    bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept override {
        Inside in(*this, Op::CustomDns);
        in.wait();
        customSets.emplace_back(primary, secondary); // what the job holds once it goes on
        record("setCustomDns", primary + " " + secondary);
        remembered = true;
        return customAnswer;
    }
    bool setDnsOverHttps(int index, bool enable) noexcept override {
        Inside in(*this, Op::Doh);
        dohSets.emplace_back(index, enable);
        in.wait();
        record("setDnsOverHttps", std::to_string(index) + (enable ? " on" : " off"));
        remembered = true;
        return dohAnswer;
    }
    bool flushDnsCache() noexcept override {
        Inside in(*this, Op::Flush);
        ++flushes;
        in.wait();
        record("flushDnsCache", "");
        return flushAnswer;
    }
    network::ConnectionTexts connectionTexts() noexcept override {
        Inside in(*this, Op::Connection);
        ++connectionFetches;
        in.wait();
        record("connectionTexts", "");
        return connectionAnswer;
    }
    bool applyNetworkTweak(int index, bool on) noexcept override {
        Inside in(*this, Op::Tweak);
        ++writesOnSwitch_[index];
        maxWritesAtOnceOnOneSwitch = std::max(maxWritesAtOnceOnOneSwitch, writesOnSwitch_[index]);
        tweakWrites.emplace_back(index, on);
        in.wait();
        --writesOnSwitch_[index];
        record("applyNetworkTweak", std::to_string(index) + (on ? " on" : " off"));
        return tweakAnswer;
    }
    // Read, not logged: start-up reads it on the UI thread as it detects the provider.
    bool dnsRemembered() noexcept override {
        std::lock_guard<std::mutex> guard(mutex_);
        return remembered;
    }
    bool restoreRememberedDns() noexcept override {
        Inside in(*this, Op::Restore);
        in.wait();
        record("restoreRememberedDns", "");
        if (restoreAnswer) remembered = false;
        return restoreAnswer;
    }

private:
    void record(const char* name, std::string arguments) {
        log_.push_back({name, std::move(arguments), std::this_thread::get_id()});
    }

    // Holds the lock for the whole call, except while waiting at a gate.
    class Inside {
    public:
        Inside(NetworkSystem& fake, Op op) : fake_(fake), op_(op), lock_(fake.mutex_) {
            ++fake_.inside_[op_];
        }
        ~Inside() { --fake_.inside_[op_]; }
        void wait() {
            fake_.changed_.wait(lock_, [this] { return fake_.held_.count(op_) == 0; });
        }
        template <class Pred> void waitWhile(Pred held) {
            fake_.changed_.wait(lock_, [this, &held] { return fake_.held_.count(op_) == 0 && !held(); });
        }

    private:
        NetworkSystem& fake_;
        Op op_;
        std::unique_lock<std::mutex> lock_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<Op> held_;
    std::set<int> heldReads_;
    std::map<Op, int> inside_;
    std::map<int, int> writesOnSwitch_;
    std::vector<Call> log_;
};

// Waits (bounded) until exactly `running` jobs of the service are still running: the others have
// handed back their results, so the model's next tick or step sees them. False at the bound.
inline bool settle(jobs::JobService& service, int running = 0) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service.runningCount() != running) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits (bounded) until `op` has `count` calls inside the fake.
inline bool waitInside(NetworkSystem& fake, NetworkSystem::Op op, int count) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake.inside(op) != count) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testfake
