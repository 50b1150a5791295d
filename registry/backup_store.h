// Original-value backup store: before the program changes a registry value for the first
// time, it remembers the value's type and bytes (or that it did not exist) in memory and in
// backup.dat, so that "Restore original values" can put back exactly what was there. Before it
// creates a key, it remembers each level of the key that did not exist, so that the restore can
// remove what the program created.
// First write wins: a remembered original is never replaced until it has been restored, also
// when several processes share the file.
// Records under RegRoot::Users (other users' hives, "<hive>\<subKey>") are made, put back and
// removed only while their hive is loaded; a restore leaves the others in the store, so a later
// restore with the hive loaded puts them back.
// Windows-only.
#pragma once

#include "registry/backup_format.h"
#include "registry/registry.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct BackupRecord {
    RegRoot root = RegRoot::CurrentUser;
    std::wstring subKey;    // as the caller spelled it
    std::wstring valueName; // empty: the key's default value
    std::int32_t type = -1; // registry type, or -1 when the key or the value did not exist
    std::vector<std::uint8_t> data;

    bool operator==(const BackupRecord&) const = default;
};

// A key that did not exist before the program wrote under it.
struct CreatedKeyRecord {
    RegRoot root = RegRoot::CurrentUser;
    std::wstring subKey; // as the caller spelled it

    bool operator==(const CreatedKeyRecord&) const = default;
};

// Which records a restore may put back (a value record, or a created key's record with the
// marker); the others stay in the store and their lines in the file exactly as they were.
using PlaceCheck = bool (*)(const backup::LineRecord& record);

namespace writtenplaces {
// The program's own check, the default of every store: the places the program itself writes.
// Built from the tweak rows, so it is defined with them (tweaks/written_places.cpp); the registry
// layer only names it.
bool isRestorable(const backup::LineRecord& record);
} // namespace writtenplaces

// What a full restore did.
struct RestoreSummary {
    int restored = 0;                 // values put back
    std::vector<std::string> skipped; // the records the place check refused, named as
                                      // backup::recordName names them, in store order
};

// One store mirrored in one file. The process-wide instance lives on the data folder's
// backup.dat; tests make their own on a file of their choice. All members are thread-safe.
//
// Other processes may append to the file or replace it (after their own restore) at any time.
// Every record and every restore first takes the file's lock and reads what changed since this
// store last read the file, so a value that another process remembered is never remembered a
// second time, and a record another process restored is forgotten here too. (Recording a value
// that is remembered already only checks that the file is as this store last saw it.) The count
// and the lists check the file's stamp the same way and read what changed when it differs.
//
// generation() tells, without the lock, that the store's records may have changed: it grows on
// every change this store makes or reads from the file.
class BackupStore {
public:
    // `restorable` decides which records a restore may put back; by default the places the
    // program itself writes (writtenplaces::isRestorable).
    explicit BackupStore(std::wstring filePath, PlaceCheck restorable = &writtenplaces::isRestorable);
    BackupStore(const BackupStore&) = delete;
    BackupStore& operator=(const BackupStore&) = delete;

    // Remembers the value's current state unless it is remembered already. True when the
    // original is remembered in memory and in the file; false when nothing was remembered
    // (no subkey, or the value could not be read) or the file could not be written (the
    // record then lives in memory only).
    bool recordOriginal(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;

    // Remembers every level of the subkey that does not exist now (from the one below the
    // deepest existing ancestor down to the subkey itself), unless remembered already. Call it
    // before creating the key. True when nothing is missing or every missing level is
    // remembered in memory and in the file.
    bool recordCreatedKeys(RegRoot root, const std::wstring& subKey) noexcept;

    // recordOriginal for every value a registry-file text (UTF-8) names, and
    // recordCreatedKeys for the key of every section that names a value. With a userHive, the
    // text's current-user values are those of that hive (RegRoot::Users, "<hive>\<subKey>") and
    // its machine values are left out.
    void recordRegTextOriginals(const std::string& regFileTextUtf8,
                                const std::wstring& userHive = {}) noexcept;

    // Puts every remembered value back with the raw registry calls (nothing is recorded) and
    // forgets the ones put back; then deletes, deepest first, every remembered created key that
    // is empty (no values, no subkeys) or already gone, and forgets those. A created key that
    // holds anything stays, and so does its record, so a later restore removes it once it is
    // empty. The file is then replaced by the records that remain, or deleted when none remain.
    // Returns the number of values put back (removed keys are not counted).
    // Records that the place check refuses are neither put back nor removed: they stay in the
    // store, and their lines stay in the file byte for byte.
    int restoreAllOriginals() noexcept;
    // The same, with the names of the records the place check refused.
    RestoreSummary restoreAll() noexcept;

    // Puts back the one remembered value with the record's root, subkey and value name (compared
    // as the store compares names; the record's type and bytes are not looked at), as
    // restoreAllOriginals would, and forgets it; then deletes every remembered created key on its
    // path (its own key and the levels above it) that is empty or already gone, deepest first.
    // Every other record stays. The file is then replaced by the records that remain, or deleted
    // when none remain. False when the value is not remembered (another process restored it) or
    // could not be put back, or the place check refuses it; the store is then unchanged.
    bool restoreOne(const BackupRecord& which) noexcept;

    // The number of remembered values (created keys are not counted), with what other processes
    // changed in the file since this store last read it.
    int entryCount() noexcept;

    // The value records in store order (HKEY_USERS first, then HKEY_LOCAL_MACHINE, then the
    // current user, each by lower-cased names), with what other processes changed in the file.
    std::vector<BackupRecord> records() noexcept;

    // The created-key records in store order, with what other processes changed in the file.
    std::vector<CreatedKeyRecord> createdKeys() noexcept;

    // Grows whenever the records may have changed: a record made, a restore, or lines another
    // process wrote read from the file. Never waits (one atomic load), so the UI thread can ask
    // it every frame; a count read after loading it reflects at least that generation.
    std::uint64_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }

    const std::wstring& filePath() const noexcept { return path_; }

private:
    // What the file system says about the file: enough to tell that nobody wrote it since.
    struct FileStamp {
        bool exists = false;
        std::uint64_t size = 0;
        std::uint64_t created = 0;
        std::uint64_t written = 0;

        bool operator==(const FileStamp&) const = default;
    };

    bool unchangedSinceLocked() noexcept;
    void stampLocked() noexcept;
    void loadOnceLocked() noexcept;
    void refreshLocked() noexcept;
    void changedLocked() noexcept { generation_.fetch_add(1, std::memory_order_acq_rel); }
    void catchUpLocked() noexcept;
    void addLinesLocked(std::string_view lines);
    template <class Which> void removeEmptyCreatedKeysLocked(Which which);
    bool appendLocked(const std::string& line) noexcept;
    bool restorableLocked(const BackupRecord& record) const noexcept;
    bool restorableLocked(const CreatedKeyRecord& record) const noexcept;
    bool rewriteLocked(const std::vector<std::u16string>& knownValues,
                       const std::vector<std::u16string>& knownKeys) noexcept;

    std::wstring path_;
    PlaceCheck restorable_;
    std::mutex mutex_;
    bool loaded_ = false;
    // The complete lines of the file as this store last read or wrote them: while the file
    // still starts with exactly these bytes, only what follows them is new.
    std::string seen_;
    // The file's stamp when seen_ was last brought up to date, if known. While the file still
    // carries it, a record that is remembered already needs neither the file lock nor a read.
    std::optional<FileStamp> stamp_;
    std::map<std::u16string, BackupRecord> records_;       // by backupKey
    std::map<std::u16string, CreatedKeyRecord> keys_;      // by backupKey with an empty value name
    std::set<std::u16string> unsavedValues_, unsavedKeys_; // in memory only: the append failed
    std::atomic<std::uint64_t> generation_{0};
};

// The process-wide store on dataFolder() + "\backup.dat", loaded on first use.
BackupStore& backupStore() noexcept;
// Replaces the process-wide store's place check (tests widen it to their scratch keys; null puts
// the default back) without touching the store; returns the check it replaced.
PlaceCheck setBackupPlaceCheck(PlaceCheck restorable) noexcept;

bool recordOriginal(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;
bool recordCreatedKeys(RegRoot root, const std::wstring& subKey) noexcept;
void recordRegTextOriginals(const std::string& regFileTextUtf8, const std::wstring& userHive = {}) noexcept;
int restoreAllOriginals() noexcept;
RestoreSummary restoreAllRecorded() noexcept;
int backupEntryCount() noexcept;
// The process-wide store's generation (BackupStore::generation).
std::uint64_t backupGeneration() noexcept;
