// A recording fake of settingsui::System for the UI tests: what each call was given, the order of
// the crash-folder and shell calls, a crash folder to hand out, and the optional diagnostics and
// update parts, left out until a test turns them on. UI thread only, like the interface, except the
// settings watch's two writes: they come from the watch's job, so they are recorded under the
// fake's lock and a test reads them through read() (or once the watch has folded its job in).
#pragma once

#include "ui/settings_system.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testfake {

class SettingsSystem : public settingsui::System {
public:
    // ---- How it answers ----
    std::wstring folder = L"C:\\Users\\me\\AppData\\Roaming\\Varnhold\\crash";
    bool saveResult = true;
    // The parts of the subsystems that own them; while unset, the fake says "not available".
    bool diagnostics = false;
    bool building = false; // a requested diagnostics text is being built
    std::optional<SettingsUpdateStatus> update;
    const char* support = nullptr;
    const char* whatsNew = nullptr;
    const char* date = "Nov 30 2026"; // the build date, as the compiler writes it
    bool highContrast = false;        // the system's high-contrast theme
    // The backup store's list: unavailable until a test sets `records`. A list or restore request
    // finishes when the test calls finishRecordJob (so a test can look at the busy state).
    std::optional<std::vector<backuprecords::Row>> records;
    bool restoreSucceeds = true;
    bool recordJobRunning = false;
    std::optional<backuprecords::Row> pendingRestore;
    std::optional<std::vector<backuprecords::Row>> listed; // what the last finished job read
    std::optional<bool> restoredOutcome;

    // ---- What was asked ----
    std::vector<std::string> calls; // crashFolder and shellOpen, in call order
    // The watch's writes (under the lock).
    std::vector<std::pair<int, int>> saves;    // language and accent of each saveSettings
    std::vector<SettingsFile> savedFiles;      // what each saveSettings was given
    std::vector<bool> launchChanges;           // applyLaunchAtStartup arguments
    std::vector<std::string> writes;           // "save", "launch on" and "launch off", in call order
    std::vector<std::thread::id> writeThreads; // the thread each of them ran on
    std::vector<std::wstring> opened;          // shellOpen targets
    std::vector<std::string> webOpened;        // openWebAddress arguments
    std::vector<std::string> updateChecks;     // startUpdateCheck channels
    int listRequests = 0;                      // requestBackupRecords calls that started a job
    std::vector<backuprecords::Row> restoreRequests;

    const char* buildDate() noexcept override { return date; }
    bool systemHighContrast() noexcept override { return highContrast; }
    bool saveSettings(const SettingsFile& file) noexcept override {
        std::unique_lock<std::mutex> lock(sync_.mutex);
        saves.emplace_back(file.language, file.accent);
        savedFiles.push_back(file);
        writes.emplace_back("save");
        writeThreads.push_back(std::this_thread::get_id());
        holdWhileClosed(lock);
        return saveResult;
    }
    bool applyLaunchAtStartup(bool on) noexcept override {
        std::unique_lock<std::mutex> lock(sync_.mutex);
        launchChanges.push_back(on);
        writes.emplace_back(on ? "launch on" : "launch off");
        writeThreads.push_back(std::this_thread::get_id());
        holdWhileClosed(lock);
        return true;
    }

    // A copy of one member read under the lock: read(&SettingsSystem::saves).
    template <class T> T read(T SettingsSystem::*member) {
        std::lock_guard<std::mutex> lock(sync_.mutex);
        return this->*member;
    }
    // While the gate is closed each write, once recorded, waits for openGate (at most 5 s, so a
    // write made on the test's own thread cannot hang the test).
    void closeGate() {
        std::lock_guard<std::mutex> lock(sync_.mutex);
        sync_.gateClosed = true;
    }
    void openGate() {
        {
            std::lock_guard<std::mutex> lock(sync_.mutex);
            sync_.gateClosed = false;
        }
        sync_.gate.notify_all();
    }
    // Waits (at most 5 s) until `count` writes have been recorded.
    bool waitForWrites(std::size_t count) {
        std::unique_lock<std::mutex> lock(sync_.mutex);
        return sync_.recorded.wait_for(lock, std::chrono::seconds(5), [&] { return writes.size() >= count; });
    }
    std::wstring crashFolder() noexcept override {
        calls.push_back("crashFolder");
        return folder;
    }
    void shellOpen(const std::wstring& target) noexcept override {
        calls.push_back("shellOpen");
        opened.push_back(target);
    }
    void openWebAddress(const std::string& addressUtf8) noexcept override {
        webOpened.push_back(addressUtf8);
    }
    bool hasDiagnostics() noexcept override { return diagnostics; }
    bool requestDiagnostics() noexcept override {
        if (building) return false;
        calls.push_back("requestDiagnostics");
        building = true;
        return true;
    }
    bool diagnosticsRunning() noexcept override { return building; }
    std::optional<SettingsUpdateStatus> updateSnapshot() noexcept override { return update; }
    void startUpdateCheck(const char* channel) noexcept override { updateChecks.push_back(channel); }
    const char* supportAddress() noexcept override { return support; }
    const char* whatsNewAddress() noexcept override { return whatsNew; }
    bool hasBackupRecords() noexcept override { return records.has_value(); }
    bool requestBackupRecords() noexcept override {
        if (!records || recordJobRunning) return false;
        ++listRequests;
        recordJobRunning = true;
        return true;
    }
    bool requestRestoreRecord(const backuprecords::Row& row) noexcept override {
        if (!records || recordJobRunning) return false;
        restoreRequests.push_back(row);
        pendingRestore = row;
        recordJobRunning = true;
        return true;
    }
    bool backupRecordsBusy() noexcept override { return recordJobRunning; }
    const std::vector<backuprecords::Row>* backupRecords() noexcept override {
        return listed ? &*listed : nullptr;
    }
    std::optional<bool> takeRecordRestored() noexcept override {
        return std::exchange(restoredOutcome, std::nullopt);
    }
    // The running job ends: a restore takes its row out of `records` (when it succeeds), then the
    // list is read.
    void finishRecordJob() {
        if (!recordJobRunning) return;
        recordJobRunning = false;
        if (pendingRestore) {
            if (restoreSucceeds) std::erase(*records, *pendingRestore);
            restoredOutcome = restoreSucceeds;
            pendingRestore.reset();
        }
        listed = records;
    }

    // The late parts as the system information and update sides will give them.
    void addLateParts() {
        diagnostics = true;
        update = SettingsUpdateStatus{};
    }

private:
    void holdWhileClosed(std::unique_lock<std::mutex>& lock) {
        sync_.recorded.notify_all();
        sync_.gate.wait_for(lock, std::chrono::seconds(5), [&] { return !sync_.gateClosed; });
    }
    // The lock and the gate; a copy of the fake gets fresh ones.
    struct Sync {
        std::mutex mutex;
        std::condition_variable gate, recorded;
        bool gateClosed = false;
        Sync() = default;
        Sync(const Sync&) {}
        Sync& operator=(const Sync&) { return *this; }
    };
    Sync sync_;
};

} // namespace testfake
