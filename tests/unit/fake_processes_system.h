// A recording fake of tools::ProcessesSystem for the unit and UI tests: the rows a listing
// returns (also the machine's processes a row's action finds by id and checks like the real side:
// same id, name and creation time), the snapshot a search walks, scripted priority failures and
// end outcomes, tools.ini as a value, a log of every call, and a hold that keeps every call waiting for as
// long as a test wants. The models' jobs call it from their own threads, so every operation takes the fake's
// lock; tests change or read it through the locked helpers while jobs may run.
#pragma once

#include "support/jobs.h"
#include "tools/game_mode.h"
#include "tools/processes.h"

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

class ProcessesSystem : public tools::ProcessesSystem {
public:
    struct PriorityCall {
        std::uint32_t pid = 0;
        int level = 0;
        bool operator==(const PriorityCall&) const = default;
    };

    // ---- What the machine holds and how it answers (under the lock) ----
    std::uint32_t ownPid = 777;
    std::vector<tools::ProcessRow> rows;             // what a listing returns (before the count cut)
    std::vector<tools::SnapshotEntry> snapshot;      // what a search walks
    std::set<std::uint32_t> priorityFails;           // pids whose priority cannot be set
    std::map<std::uint32_t, tools::EndOutcome> ends; // scripted end outcomes; Ended otherwise
    tools::GameModeSettings ini;                     // tools.ini as read

    // ---- What was asked ----
    int listings = 0;
    int snapshots = 0;
    int loads = 0;
    std::vector<PriorityCall> priorities;
    std::vector<std::uint32_t> endCalls;
    std::vector<tools::ProcessIdentity> actedOn; // the identities a row's priority or end was for
    std::vector<std::uint32_t> trims;
    std::vector<tools::GameModeSettings> saves;

    // Runs `change` on the fake's state under its lock.
    template <class Change> void with(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(*this);
    }
    // A copy of one member read under the lock: read(&ProcessesSystem::trims).
    template <class T> T read(T ProcessesSystem::*member) {
        std::lock_guard<std::mutex> lock(mutex_);
        return this->*member;
    }

    // While held, every call waits.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
            listingsHeld_ = false;
        }
        released_.notify_all();
    }
    // While held, listings wait after taking their copy of the rows (the rest goes on).
    void holdListings() {
        std::lock_guard<std::mutex> lock(mutex_);
        listingsHeld_ = true;
    }

    std::uint32_t currentProcessId() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        return ownPid;
    }
    std::vector<tools::ProcessRow> listTopProcesses(int count) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++listings;
        std::vector<tools::ProcessRow> taken = rows;
        released_.wait(lock, [this] { return !held_ && !listingsHeld_; });
        return tools::heaviestProcesses(std::move(taken), count);
    }
    bool setProcessPriority(std::uint32_t pid, int level) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        priorities.push_back({pid, level});
        wait(lock);
        if (priorityFails.count(pid)) return false;
        for (tools::ProcessRow& r : rows)
            if (r.pid == pid) r.priority = level;
        return true;
    }
    bool setListedProcessPriority(const tools::ProcessIdentity& listed, int level) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint32_t pid = listed.pid;
        priorities.push_back({pid, level});
        actedOn.push_back(listed);
        wait(lock);
        tools::ProcessRow* live = liveProcess(pid);
        if (!live || !tools::isSameProcess(listed, tools::identityOf(*live)) || priorityFails.count(pid))
            return false;
        live->priority = level;
        return true;
    }
    tools::EndOutcome endProcess(const tools::ProcessIdentity& listed) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint32_t pid = listed.pid;
        endCalls.push_back(pid);
        actedOn.push_back(listed);
        wait(lock);
        const tools::ProcessRow* live = liveProcess(pid);
        if (!live) return tools::EndOutcome::Failed;
        if (!tools::isSameProcess(listed, tools::identityOf(*live))) return tools::EndOutcome::NotListed;
        const auto scripted = ends.find(pid);
        const tools::EndOutcome outcome =
            scripted == ends.end() ? tools::EndOutcome::Ended : scripted->second;
        if (outcome == tools::EndOutcome::Ended) {
            std::erase_if(rows, [pid](const tools::ProcessRow& r) { return r.pid == pid; });
            std::erase_if(snapshot, [pid](const tools::SnapshotEntry& e) { return e.pid == pid; });
        }
        return outcome;
    }
    std::vector<tools::SnapshotEntry> processSnapshot() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++snapshots;
        wait(lock);
        return snapshot;
    }
    int trimOtherWorkingSets(std::uint32_t gamePid) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        trims.push_back(gamePid);
        wait(lock);
        return static_cast<int>(snapshot.size());
    }
    tools::GameModeSettings loadGameModeSettings() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++loads;
        return ini;
    }
    bool saveGameModeSettings(const tools::GameModeSettings& settings) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        saves.push_back(settings);
        wait(lock);
        ini = settings;
        return true;
    }

private:
    tools::ProcessRow* liveProcess(std::uint32_t pid) {
        for (tools::ProcessRow& r : rows)
            if (r.pid == pid) return &r;
        return nullptr;
    }
    void wait(std::unique_lock<std::mutex>& lock) {
        released_.wait(lock, [this] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool listingsHeld_ = false;
};

// A process row; the processes of one test started at the same moment unless it says otherwise.
inline tools::ProcessRow processRow(std::uint32_t pid, std::string name, double memoryMb,
                                    int priority = tools::priorityNormal, std::uint64_t creationTime = 1) {
    return {pid, std::move(name), memoryMb, priority, creationTime};
}

// Ticks the processes model until its listing and actions are folded in (a wall-clock guard of
// about 10 s); the events of those ticks, in order.
inline std::vector<tools::ProcessEvent> settle(tools::ProcessesModel& model) {
    std::vector<tools::ProcessEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (tools::ProcessEvent& e : model.tick()) events.push_back(std::move(e));
        if (!model.listing() && model.actionsRunning() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

// Ticks game mode at `now` until its search, boosts and save are back and folded in (a
// wall-clock guard of about 10 s); the events of those ticks, in order. Ticks at one time start at
// most one search.
inline std::vector<tools::GameModeEvent> settle(tools::GameMode& game, double now) {
    std::vector<tools::GameModeEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (tools::GameModeEvent& e : game.tick(now)) events.push_back(std::move(e));
        if (!game.searching() && !game.saving() && game.boostsRunning() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

} // namespace testfake
