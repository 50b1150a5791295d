// The backup store's remembered originals as the settings page lists them, one row a value, and
// the jobs that read the list and put one value back. The rows' texts are built here (portable);
// reading the store and the restore itself are the Windows side's (backup_records_win32.cpp),
// which start-up hands to settingsui::WindowsSystem. UI thread only, except the two functions the
// jobs run.
#pragma once

#include "support/jobs.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace backuprecords {

// One remembered value: which it is (for the restore) and its three texts (UTF-8).
struct Row {
    bool localMachine = false;
    bool users = false; // another user's hive (HKEY_USERS): the subkey starts with the hive's name
    std::wstring subKey;
    std::wstring valueName;
    std::string key;      // "HKLM\...", "HKCU\..." or "HKU\..."
    std::string value;    // the value name, "(Default)" for the key's default value
    std::string original; // what was there before the first change

    bool operator==(const Row&) const = default;
};

// The original's text: a number for DWORD and QWORD values (and the hexadecimal form), the text of
// a string value in quotes (the strings of a multi-string value joined by " | "), the first bytes
// of anything else in hexadecimal, "(did not exist)" for type -1. Long texts end in "...".
std::string originalText(std::int32_t type, std::span<const std::uint8_t> data);

Row makeRow(bool localMachine, const std::wstring& subKey, const std::wstring& valueName, std::int32_t type,
            std::span<const std::uint8_t> data, bool users = false);

// What a job hands back: the list as it is after the job (and, for a restore, whether it put the
// value back).
struct Outcome {
    std::vector<Row> rows;
    bool restoreAsked = false;
    bool restored = false;
};

using ReadRows = std::vector<Row> (*)();
using RestoreRow = bool (*)(const Row&);

// The list and its jobs. Unbound (no service or functions): not available.
class Jobs {
public:
    void bind(jobs::JobService* service, ReadRows read, RestoreRow restore) noexcept {
        service_ = service;
        read_ = read;
        restore_ = restore;
    }
    bool available() const noexcept { return service_ && read_ && restore_; }
    // Starts reading the list; false when unavailable or a job runs.
    bool requestList() noexcept;
    // Starts putting the row's value back (the list is read again after it); false when
    // unavailable or a job runs.
    bool requestRestore(const Row& row) noexcept;
    // A job runs. Folds in a finished one. Never waits.
    bool busy() noexcept;
    // The list of the last job that finished; null before the first.
    const std::vector<Row>* rows() noexcept;
    // The outcome of a finished restore, once (true: put back).
    std::optional<bool> takeRestored() noexcept;

private:
    void poll() noexcept;

    jobs::JobService* service_ = nullptr;
    ReadRows read_ = nullptr;
    RestoreRow restore_ = nullptr;
    jobs::Job<Outcome> job_;
    std::optional<std::vector<Row>> rows_;
    std::optional<bool> restored_;
};

// ---- Windows only (backup_records_win32.cpp), run on the jobs ----
// The process-wide backup store's value records as rows, in store order.
std::vector<Row> readStoreRows();
// BackupStore::restoreOne on the process-wide store for the row's value.
bool restoreStoreRow(const Row& row);

} // namespace backuprecords
