// A recording fake of tweaks::ApplySystem and tweaks::System for the unit and UI tests: a registry of tweak
// states that the probes read and the writes change, scripted failures, and a log of every call. The tweaks
// model's jobs call it from their own threads, so every operation takes the fake's lock; tests read
// the members directly once no job is in flight (settle below), or through calls() meanwhile.
#pragma once

#include "tweaks/tweaks_model.h"
#include "tweaks/tweaks_system.h"
#include "tweaks/value_reader.h"

#include <atomic>
#include <chrono>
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

class TweaksSystem : public tweaks::ApplySystem, public tweaks::System {
public:
    // ---- What the machine holds and how it answers ----
    ProbedStates registry;  // what the probes read; successful writes change it
    ProbedStates originals; // what a restore of originals puts back
    bool elevated = true;
    bool preview = false;
    int backupCount = 0;
    std::atomic<std::uint64_t> backupGen{0}; // backupGeneration's answer
    bool restoreMovesGeneration = false;     // a restore of originals moves it, as the store's does
    int restoredCount = 0;
    int skippedCount = 0; // what a restore of originals reports as left alone
    int ramProfile = 0;
    int memoryGB = 16;
    bool ramApplyResult = true;
    bool relaunchAccepted = true;
    bool logOpens = true;
    std::set<std::pair<int, int>> failingTweaks;
    std::set<int> failingBatches;
    bool fileOpens = true;
    std::string fileText;            // readFile
    profile::SaveOutcome saveAnswer; // saveProfile (pathUtf8 and written are handed back)
    profile::OpenOutcome openAnswer; // openProfile

    // ---- What was asked ----
    std::vector<std::string> callLog; // one entry per call, in order
    std::vector<std::tuple<int, int, bool>> tweakWrites;
    std::vector<std::pair<int, std::vector<bool>>> batches;
    std::vector<std::pair<std::wstring, std::string>> logWrites;
    std::vector<std::wstring> restorePoints;
    std::vector<int> ramApplies;
    std::vector<std::wstring> reads;
    std::vector<std::string> savedTexts;
    int activeTweakCount = -1;
    std::thread::id restoreThread;             // the thread the last restore of originals ran on
    std::thread::id ramThread;                 // the thread the last RAM profile write ran on
    std::vector<std::thread::id> countThreads; // the thread of every backupEntryCount call

    // A copy of the call log, safe while jobs run.
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return callLog;
    }
    // A copy of the call log without the calls of one name.
    std::vector<std::string> callsBesides(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& c : callLog)
            if (c != name) out.push_back(c);
        return out;
    }
    // Calls of one name so far.
    int count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& c : callLog) n += c == name ? 1 : 0;
        return n;
    }
    // The outside world changes a tweak's state (safe while jobs run).
    void setTweak(int category, int index, bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        set(category, index, on);
    }
    // The backup store now holds `count` records. As a writer of this process changes it: the
    // generation moves. As another process changes it (`quietly`): only the count does.
    void setBackupCount(int count, bool quietly = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        backupCount = count;
        if (!quietly) ++backupGen;
    }
    // While held, every backupEntryCount call waits (another process holds the store's lock).
    void holdCounts() {
        std::lock_guard<std::mutex> lock(mutex_);
        countsHeld_ = true;
    }
    void releaseCounts() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            countsHeld_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::thread::id> countCallThreads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return countThreads;
    }
    // While held, every tweak write waits (a run stays in progress for as long as the test wants).
    void holdWrites() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void releaseWrites() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    bool isElevated() noexcept override { return record("isElevated"), elevated; }
    bool createRestorePoint(const std::wstring& description) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("createRestorePoint");
        restorePoints.push_back(description);
        return true;
    }
    bool applyTweak(int category, int index, bool on) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        callLog.push_back("applyTweak");
        tweakWrites.emplace_back(category, index, on);
        if (failingTweaks.count({category, index})) return false;
        set(category, index, on);
        return true;
    }
    bool applyRegBatch(int category, const bool* states, int count) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        callLog.push_back("applyRegBatch");
        batches.emplace_back(category, std::vector<bool>(states, states + count));
        if (failingBatches.count(category)) return false;
        for (int i = 0; i < count; ++i) set(category, i, states[i]);
        return true;
    }
    bool appendLog(const std::wstring& path, const std::string& text) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("appendLog");
        logWrites.emplace_back(path, text);
        return logOpens;
    }
    std::string timeStamp() noexcept override { return record("timeStamp"), "2026-03-01 14:05:09"; }
    ProbedStates probeAll() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("probeAll");
        return registry;
    }
    tweaks::RestoreCount restoreAllOriginals() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("restoreAllOriginals");
        restoreThread = std::this_thread::get_id();
        registry = originals;
        backupCount = 0;
        if (restoreMovesGeneration) ++backupGen;
        return {restoredCount, skippedCount};
    }
    int backupEntryCount() noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !countsHeld_; });
        callLog.push_back("backupEntryCount");
        countThreads.push_back(std::this_thread::get_id());
        return backupCount;
    }
    // Not logged: the model asks it every frame.
    std::uint64_t backupGeneration() noexcept override { return backupGen.load(); }
    int readRamProfile() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("readRamProfile");
        return ramProfile;
    }
    bool applyRamProfile(int index) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("applyRamProfile");
        ramThread = std::this_thread::get_id();
        ramApplies.push_back(index);
        if (ramApplyResult) ramProfile = index;
        return ramApplyResult;
    }
    int installedMemoryGB() noexcept override { return record("installedMemoryGB"), memoryGB; }
    std::wstring historyLogPath() noexcept override {
        return record("historyLogPath"), L"C:\\data\\history.log";
    }
    bool previewMode() noexcept override { return record("previewMode"), preview; }
    void setActiveTweakCount(int count) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("setActiveTweakCount");
        activeTweakCount = count;
    }
    void openHistoryLog() noexcept override { record("openHistoryLog"); }
    bool relaunchAsAdmin() noexcept override { return record("relaunchAsAdmin"), relaunchAccepted; }
    profile::SaveOutcome saveProfile(const std::string& text) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("saveProfile");
        savedTexts.push_back(text);
        return saveAnswer;
    }
    profile::OpenOutcome openProfile() noexcept override { return record("openProfile"), openAnswer; }
    bool readFile(const std::wstring& path, std::string& bytes) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back("readFile");
        reads.push_back(path);
        if (!fileOpens) return false;
        bytes = fileText;
        return true;
    }

private:
    void record(const char* name) {
        std::lock_guard<std::mutex> lock(mutex_);
        callLog.push_back(name);
    }
    void set(int category, int index, bool on) {
        if (category >= 0 && category < tweakCategoryCount && index >= 0 && index < maxTweaksPerCategory)
            registry.tweaks[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)] = on;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool countsHeld_ = false;
};

// Ticks the model at GUI time `now` until every job of it is folded in (a wall-clock guard of
// about 10 s); the events of those ticks, in order. `now` must lie 0.6 s past a run's start for the
// run to be collected. Without `waitForRun` an apply run in progress is left running. A read of the
// backup count is not waited for (it only refreshes the count): one may still be in flight.
inline std::vector<tweaks::Event> settle(tweaks::Model& model, double now, bool waitForRun = true) {
    std::vector<tweaks::Event> events;
    for (int i = 0; i < 10000; ++i) {
        for (tweaks::Event& e : model.tick(now)) events.push_back(std::move(e));
        const bool others = model.restoreRunning() || model.ramApplyRunning() || model.driftCheckInFlight();
        if (!others && (!waitForRun || !model.applyRunning())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

// Before the model or its fake goes away: settle, then ticks at `now` until no job of the model is
// in flight, the backup count's reads included (a wall-clock guard of about 10 s).
inline void drain(tweaks::Model& model, double now) {
    settle(model, now);
    for (int i = 0; i < 10000 && model.jobsInFlight(); ++i) {
        model.tick(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The registry as a preview reads it: values and keys the test puts in, and reads that can be held
// (a preview stays "reading" for as long as the test wants). Reads come from the preview's jobs,
// so every operation takes the fake's lock.
class ValueReaderFake : public tweaks::ValueReader {
public:
    void setDword(RegRoot root, std::u16string key, std::u16string name, std::uint32_t value) {
        tweaks::RegValue v;
        v.kind = tweaks::ValueKind::Dword;
        v.dword = value;
        put(root, std::move(key), std::move(name), std::move(v));
    }
    void setText(RegRoot root, std::u16string key, std::u16string name, std::u16string text) {
        tweaks::RegValue v;
        v.kind = tweaks::ValueKind::Text;
        v.text = std::move(text);
        put(root, std::move(key), std::move(name), std::move(v));
    }
    void setKind(RegRoot root, std::u16string key, std::u16string name, tweaks::ValueKind kind) {
        tweaks::RegValue v;
        v.kind = kind;
        put(root, std::move(key), std::move(name), std::move(v));
    }
    void addKey(RegRoot root, std::u16string key) {
        std::lock_guard<std::mutex> lock(mutex_);
        keys_.insert({static_cast<int>(root), std::move(key)});
    }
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
    int readCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reads_;
    }
    // The threads the reads ran on.
    std::set<std::thread::id> readThreads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

    tweaks::RegValue read(RegRoot root, std::u16string_view subKey,
                          std::u16string_view valueName) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        ++reads_;
        threads_.insert(std::this_thread::get_id());
        const auto found =
            values_.find({static_cast<int>(root), std::u16string(subKey), std::u16string(valueName)});
        return found == values_.end() ? tweaks::RegValue{} : found->second;
    }
    bool keyExists(RegRoot root, std::u16string_view subKey) noexcept override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        ++reads_;
        threads_.insert(std::this_thread::get_id());
        return keys_.count({static_cast<int>(root), std::u16string(subKey)}) > 0;
    }

private:
    void put(RegRoot root, std::u16string key, std::u16string name, tweaks::RegValue value) {
        std::lock_guard<std::mutex> lock(mutex_);
        keys_.insert({static_cast<int>(root), key});
        values_[{static_cast<int>(root), std::move(key), std::move(name)}] = std::move(value);
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int reads_ = 0;
    std::set<std::thread::id> threads_;
    std::map<std::tuple<int, std::u16string, std::u16string>, tweaks::RegValue> values_;
    std::set<std::pair<int, std::u16string>> keys_;
};

} // namespace testfake
