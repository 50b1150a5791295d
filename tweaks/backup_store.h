// Original-value backup store: before the program changes a registry value for the first
// time, it remembers the value's type and bytes (or that it did not exist) in memory and in
// backup.dat, so that "Restore original values" can put back exactly what was there.
// First write wins: a remembered original is never replaced until it has been restored.
// Windows-only.
#pragma once

#include "tweaks/registry.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct BackupRecord {
    RegRoot root = RegRoot::CurrentUser;
    std::wstring subKey;    // as the caller spelled it
    std::wstring valueName; // empty: the key's default value
    std::int32_t type = -1; // registry type, or -1 when the key or the value did not exist
    std::vector<std::uint8_t> data;

    bool operator==(const BackupRecord&) const = default;
};

// One store mirrored in one file. The process-wide instance lives on the data folder's
// backup.dat; tests make their own on a file of their choice. All members are thread-safe.
class BackupStore {
public:
    explicit BackupStore(std::wstring filePath);
    BackupStore(const BackupStore&) = delete;
    BackupStore& operator=(const BackupStore&) = delete;

    // Remembers the value's current state unless it is remembered already. True when the
    // original is remembered in memory and in the file; false when nothing was remembered
    // (no subkey, or the value could not be read) or the file could not be written (the
    // record then lives in memory only).
    bool recordOriginal(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;

    // recordOriginal for every value a registry-file text (UTF-8) names.
    void recordRegTextOriginals(const std::string& regFileTextUtf8) noexcept;

    // Puts every remembered value back with the raw registry calls (nothing is recorded) and
    // forgets the ones put back; the file is then replaced by the records that remain, or
    // deleted when none remain. Returns the number of values put back.
    int restoreAllOriginals() noexcept;

    int entryCount() noexcept;

    // The records in store order (HKEY_LOCAL_MACHINE first, then by lower-cased names).
    std::vector<BackupRecord> records() noexcept;

    const std::wstring& filePath() const noexcept { return path_; }

private:
    void loadLocked() noexcept;
    bool appendLocked(const BackupRecord& record) noexcept;
    bool rewriteLocked(const std::vector<std::u16string>& knownKeys) noexcept;

    std::wstring path_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::map<std::u16string, BackupRecord> records_; // by backupKey
};

// The process-wide store on dataFolder() + "\backup.dat", loaded on first use.
BackupStore& backupStore() noexcept;

bool recordOriginal(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;
void recordRegTextOriginals(const std::string& regFileTextUtf8) noexcept;
int restoreAllOriginals() noexcept;
int backupEntryCount() noexcept;
