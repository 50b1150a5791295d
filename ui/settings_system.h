// Everything the settings side asks of the machine, as one interface: the write of settings.ini
// and the launch-at-start-up entry (the frame's settings watch), and what the settings page opens
// and reads (the crash folder, System Restore, web addresses, the diagnostics text, the update
// check, and the backup store's list with the restore of one of its values). Start-up registers
// the Windows implementation (settings_system_win32.cpp) once; tests register recording fakes.
// With none registered nothing is persisted and the page's buttons do nothing. UI thread only,
// except the settings watch's two writes, which run on its job; none of the operations throws.
#pragma once

#include "storage/settings.h"
#include "ui/backup_records.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the "Updates & links" card shows of the update check's shared snapshot.
struct SettingsUpdateStatus {
    bool checked = false;   // a check has completed
    bool failed = false;    // the last check could not fetch or read the manifest
    bool available = false; // the manifest names a newer version
    std::string version;
    std::string notes;
    std::string announcement;
    bool managed = false;  // the administrator installs updates (the policy turns self-updating off)
    bool checking = false; // a check is running: its button is busy and the last outcome is not shown
};

namespace settingsui {

class System {
public:
    virtual ~System() = default;

    // ---- The settings watch, on its job's thread ----
    // Writes settings.ini with the given values, language and accent (a copy the watch took on
    // the UI thread; the live settings are not read); false when it could not be written.
    virtual bool saveSettings(const SettingsFile& file) noexcept = 0;
    // Adds or removes the launch-at-start-up entry; false on failure.
    virtual bool applyLaunchAtStartup(bool on) noexcept = 0;

    // ---- The settings page ----
    // The crash-dump folder, created if needed; empty when there is none.
    virtual std::wstring crashFolder() noexcept = 0;
    // Opens a program name or a folder in the shell, shown normally; failures are ignored.
    virtual void shellOpen(const std::wstring& target) noexcept = 0;
    // Opens a web address (UTF-8) in the browser. The page only passes addresses
    // settingspage::isWebAddress accepts.
    virtual void openWebAddress(const std::string& addressUtf8) noexcept = 0;

    // ---- Parts of the subsystems that own them ----
    // Until they exist these say "not available", and the page leaves out the "Copy diagnostics"
    // button and the "Updates & links" card.
    virtual bool hasDiagnostics() noexcept { return false; }
    // Starts building the diagnostics text (the support text of the system information side); once
    // it is ready it goes to the clipboard with its toast. False when one is being built already.
    virtual bool requestDiagnostics() noexcept { return false; }
    // The text is being built (the button shows as busy). Never waits.
    virtual bool diagnosticsRunning() noexcept { return false; }
    // The update check's shared snapshot; nullopt: there is no update check.
    virtual std::optional<SettingsUpdateStatus> updateSnapshot() noexcept { return std::nullopt; }
    // `channel` is "stable" or "beta".
    virtual void startUpdateCheck(const char* /*channel*/) noexcept {}
    // The link buttons of the "Updates & links" card; null or empty: not configured, no button.
    virtual const char* supportAddress() noexcept { return nullptr; }
    virtual const char* whatsNewAddress() noexcept { return nullptr; }
    // The program's build date as the compiler wrote it ("Jan  2 2027"); the page shows it in the
    // version line.
    virtual const char* buildDate() noexcept;
    // The system's high-contrast theme is on (higher contrast follows it).
    virtual bool systemHighContrast() noexcept { return false; }

    // ---- The backup store's list (the restore card) ----
    // Until start-up registers it this says "not available", and the card shows no list.
    virtual bool hasBackupRecords() noexcept { return false; }
    // Starts reading the list on a job; false when a list job or a restore job runs already.
    virtual bool requestBackupRecords() noexcept { return false; }
    // Starts putting the row's one value back on a job; the list is read again after it.
    // False when a job runs already.
    virtual bool requestRestoreRecord(const backuprecords::Row& /*row*/) noexcept { return false; }
    // A list or restore job runs. Never waits.
    virtual bool backupRecordsBusy() noexcept { return false; }
    // The list as the last finished job read it; null before the first. Never waits.
    virtual const std::vector<backuprecords::Row>* backupRecords() noexcept { return nullptr; }
    // A finished restore's outcome, once (true: the value was put back).
    virtual std::optional<bool> takeRecordRestored() noexcept { return std::nullopt; }
};

// The registered system side (null: none). It must outlive its registration.
void setSystem(System* system) noexcept;
System* registeredSystem() noexcept;
// Hands the registered system side's high-contrast reading to the interface (start-up, and each
// time the system announces a change); nothing without one.
void readSystemHighContrast() noexcept;

// ---- Windows only (settings_system_win32.cpp) ----

// The real operations: settings.ini and the Run key through storage/settings.h, the crash folder
// and ShellExecuteW.
class WindowsSystem : public System {
public:
    // settingsFile: the file saveSettings writes (empty: settingsPath()).
    explicit WindowsSystem(std::wstring settingsFile = {}) : settingsFile_(std::move(settingsFile)) {}

    bool saveSettings(const SettingsFile& file) noexcept override;
    bool applyLaunchAtStartup(bool on) noexcept override;
    std::wstring crashFolder() noexcept override;
    void shellOpen(const std::wstring& target) noexcept override;
    void openWebAddress(const std::string& addressUtf8) noexcept override;
    bool systemHighContrast() noexcept override;

    // The system information side's diagnostics, registered by start-up (null: none).
    void setDiagnostics(bool (*request)(), bool (*running)()) noexcept {
        requestDiagnostics_ = request;
        diagnosticsRunning_ = running;
    }
    bool hasDiagnostics() noexcept override { return requestDiagnostics_ != nullptr; }
    bool requestDiagnostics() noexcept override { return requestDiagnostics_ && requestDiagnostics_(); }
    bool diagnosticsRunning() noexcept override { return diagnosticsRunning_ && diagnosticsRunning_(); }

    // The update check's snapshot and its start, registered by start-up (null: no update check,
    // and the page leaves out the "Updates & links" card).
    void setUpdates(std::optional<SettingsUpdateStatus> (*snapshot)(),
                    void (*check)(const char* channel)) noexcept {
        updateSnapshot_ = snapshot;
        startUpdateCheck_ = check;
    }
    std::optional<SettingsUpdateStatus> updateSnapshot() noexcept override {
        return updateSnapshot_ ? updateSnapshot_() : std::nullopt;
    }
    void startUpdateCheck(const char* channel) noexcept override {
        if (startUpdateCheck_) startUpdateCheck_(channel);
    }

    // The backup store's list: the job service and the two functions its jobs run (start-up
    // passes backuprecords::readStoreRows and backuprecords::restoreStoreRow).
    void setBackupRecords(jobs::JobService& service, backuprecords::ReadRows read,
                          backuprecords::RestoreRow restore) noexcept {
        backupRecords_.bind(&service, read, restore);
    }
    bool hasBackupRecords() noexcept override { return backupRecords_.available(); }
    bool requestBackupRecords() noexcept override { return backupRecords_.requestList(); }
    bool requestRestoreRecord(const backuprecords::Row& row) noexcept override {
        return backupRecords_.requestRestore(row);
    }
    bool backupRecordsBusy() noexcept override { return backupRecords_.busy(); }
    const std::vector<backuprecords::Row>* backupRecords() noexcept override { return backupRecords_.rows(); }
    std::optional<bool> takeRecordRestored() noexcept override { return backupRecords_.takeRestored(); }

private:
    std::wstring settingsFile_;
    backuprecords::Jobs backupRecords_;
    bool (*requestDiagnostics_)() = nullptr;
    bool (*diagnosticsRunning_)() = nullptr;
    std::optional<SettingsUpdateStatus> (*updateSnapshot_)() = nullptr;
    void (*startUpdateCheck_)(const char* channel) = nullptr;
};

} // namespace settingsui
