// Original-value backup store on the Windows registry and backup.dat.
//
// File safety:
// - A new record is appended as one whole line in one write and flushed before the caller goes
//   on to change the value. A torn last line (no line feed) is never loaded, and is cut off
//   before the next append so that a new line is never glued onto it.
// - After a restore the file is replaced, never truncated in place: the remaining lines go to
//   a temporary file in the same folder, which is flushed and then moved over backup.dat in
//   one step. A crash or a full disk leaves either the old file or the new one.
// - Several processes (a window and command-line runs) may share the file. A named mutex per
//   file serialises their work on it. Under it, before a record or a restore, a store reads what
//   other processes appended since it last read the file; if the file no longer starts with the
//   lines it read (another process's restore replaced or deleted it), it forgets every record
//   that was in the file and loads the file again. The check, the read of the value's current
//   state and the append all happen under the mutex, so the first process to record a value
//   records its true original and every later one sees that record. The loader keeps the first
//   line of a value, for files written before this rule (or while the mutex could not be had).
// - A rewrite still keeps the lines of records this process never knew (appended without the
//   mutex), so no process loses another's originals.
#include "registry/backup_store.h"

#include "registry/backup_format.h"
#include "registry/reg_text.h"
#include "registry/registry_root_win32.h"
#include "support/data_folder.h"
#include "support/safe_file_win32.h"
#include "support/text.h"
#include "support/write_hook.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <type_traits>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace {

backup::Root lineRoot(RegRoot root) {
    switch (root) {
    case RegRoot::LocalMachine:
        return backup::Root::LocalMachine;
    case RegRoot::Users:
        return backup::Root::Users;
    case RegRoot::CurrentUser:
        break;
    }
    return backup::Root::CurrentUser;
}

RegRoot regRootOf(const backup::LineRecord& line) {
    switch (backup::rootOf(line)) {
    case backup::Root::LocalMachine:
        return RegRoot::LocalMachine;
    case backup::Root::Users:
        return RegRoot::Users;
    case backup::Root::CurrentUser:
        break;
    }
    return RegRoot::CurrentUser;
}

void setLineRoot(backup::LineRecord& line, RegRoot root) {
    line.localMachine = root == RegRoot::LocalMachine;
    line.users = root == RegRoot::Users;
}

// A record under HKEY_USERS whose hive is not loaded now can be neither read nor put back: it
// waits in the store until its hive is loaded again.
bool reachable(RegRoot root, const std::wstring& subKey) {
    return root != RegRoot::Users || regHiveLoaded(subKey);
}

std::u16string asU16(const std::wstring& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

std::u16string keyOf(const BackupRecord& record) {
    return backup::backupKey(lineRoot(record.root), asU16(record.subKey), asU16(record.valueName));
}

// The record as a file line, when its names survive the trip through the file unchanged.
bool toLineRecord(const BackupRecord& record, backup::LineRecord& out) {
    backup::LineRecord line;
    setLineRoot(line, record.root);
    line.subKey = toUtf8(record.subKey);
    line.valueName = toUtf8(record.valueName);
    line.type = record.type;
    line.data = record.data;
    if (!backup::fieldSafe(line.subKey) || !backup::fieldSafe(line.valueName)) return false;
    if (toUtf16(line.subKey) != record.subKey || toUtf16(line.valueName) != record.valueName) return false;
    out = std::move(line);
    return true;
}

bool toLineRecord(const CreatedKeyRecord& record, backup::LineRecord& out) {
    backup::LineRecord line;
    setLineRoot(line, record.root);
    line.subKey = toUtf8(record.subKey);
    line.createdKey = true;
    if (!backup::fieldSafe(line.subKey) || toUtf16(line.subKey) != record.subKey) return false;
    out = std::move(line);
    return true;
}

std::u16string keyOf(const CreatedKeyRecord& record) {
    return backup::backupKey(lineRoot(record.root), asU16(record.subKey), u"");
}

// The store key of a file line: the value's, or the created key's.
std::u16string keyOf(const backup::LineRecord& line) {
    return backup::backupKey(backup::rootOf(line), asU16(toUtf16(line.subKey)),
                             line.createdKey ? std::u16string() : asU16(toUtf16(line.valueName)));
}

BackupRecord fromLineRecord(const backup::LineRecord& line) {
    BackupRecord record;
    record.root = regRootOf(line);
    record.subKey = toUtf16(line.subKey);
    record.valueName = toUtf16(line.valueName);
    record.type = line.type;
    record.data = line.data;
    return record;
}

bool isMissing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED;
}

enum class ReadState { Present, Absent, Unknown };

// The value's current type and bytes. Absent only when the key or the value really does not
// exist: recording "absent" for a value that exists would make the restore delete it.
ReadState readCurrent(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                      BackupRecord& out) {
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS) return isMissing(opened) ? ReadState::Absent : ReadState::Unknown;
    ReadState state = ReadState::Unknown;
    // The value may grow between the size query and the read; then ask again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            if (isMissing(status)) state = ReadState::Absent;
            break;
        }
        std::vector<std::uint8_t> data(size);
        DWORD got = size;
        status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, size ? data.data() : nullptr, &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) {
            if (isMissing(status)) state = ReadState::Absent;
            break;
        }
        data.resize(std::min<DWORD>(got, size));
        out.type = static_cast<std::int32_t>(type);
        out.data = std::move(data);
        state = ReadState::Present;
        break;
    }
    RegCloseKey(key);
    return state;
}

// Puts one record back with the raw registry calls.
bool putBack(const BackupRecord& record) {
    if (!reachable(record.root, record.subKey)) return false;
    HKEY key = nullptr;
    if (record.type == backup::kAbsentType) {
        const LSTATUS opened =
            RegOpenKeyExW(regRootKey(record.root), record.subKey.c_str(), 0, KEY_SET_VALUE, &key);
        if (opened == ERROR_FILE_NOT_FOUND) return true;
        if (opened != ERROR_SUCCESS) return false;
        const LSTATUS deleted = RegDeleteValueW(key, record.valueName.c_str());
        RegCloseKey(key);
        writehook::noteWrite("registry");
        return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
    if (RegCreateKeyExW(regRootKey(record.root), record.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // RegSetValueExW takes a string value whose next unit after the data is zero as one whose
    // caller forgot to count the terminator, and stores that unit too. Non-zero bytes after
    // the data keep an unterminated original unterminated (and keep the read in bounds).
    std::vector<std::uint8_t> buffer;
    buffer.reserve(record.data.size() + 2);
    buffer.assign(record.data.begin(), record.data.end());
    buffer.insert(buffer.end(), {0xFF, 0xFF});
    const LSTATUS set =
        RegSetValueExW(key, record.valueName.c_str(), 0, static_cast<DWORD>(record.type),
                       record.data.empty() ? nullptr : buffer.data(), static_cast<DWORD>(record.data.size()));
    RegCloseKey(key);
    writehook::noteWrite("registry");
    return set == ERROR_SUCCESS;
}

enum class KeyState { Exists, Missing, Unknown };

KeyState keyState(RegRoot root, const std::wstring& subKey) {
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(regRootKey(root), subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_SUCCESS) {
        RegCloseKey(key);
        return KeyState::Exists;
    }
    return isMissing(opened) ? KeyState::Missing : KeyState::Unknown;
}

// The levels of a subkey that do not exist, the shallowest first: every prefix ending at a
// backslash, and the whole subkey, below the deepest one that exists. A level that cannot be
// opened for another reason exists (access denied) and ends the walk.
std::vector<std::wstring> missingLevels(RegRoot root, const std::wstring& subKey) {
    std::vector<std::wstring> levels;
    std::size_t end = subKey.size();
    while (end > 0 && subKey[end - 1] == L'\\') --end;
    while (end > 0) {
        std::wstring level = subKey.substr(0, end);
        // Under HKEY_USERS the first level is the hive, which the program never creates.
        if (root == RegRoot::Users && level.find(L'\\') == std::wstring::npos) break;
        if (keyState(root, level) != KeyState::Missing) break;
        levels.push_back(std::move(level));
        const std::size_t slash = subKey.rfind(L'\\', end - 1);
        if (slash == std::wstring::npos) break;
        end = slash;
        while (end > 0 && subKey[end - 1] == L'\\') --end;
    }
    std::reverse(levels.begin(), levels.end());
    return levels;
}

// True when the store remembers a value that existed in the key (keyId: its store key, with the
// empty value name) or below it: the key existed before the program changed anything there, so
// the program did not create it, also when it is missing now (the program deleted it since, as
// the classic context menu's off state does; the restore makes it again).
bool holdsRememberedValue(const std::map<std::u16string, BackupRecord>& records,
                          const std::u16string& keyId) {
    std::u16string below = keyId;
    below.back() = u'\\'; // the values of its subkeys: the key's name and a backslash
    for (const std::u16string& prefix : {keyId, below})
        for (auto it = records.lower_bound(prefix); it != records.end() && it->first.starts_with(prefix);
             ++it)
            if (it->second.type != backup::kAbsentType) return true;
    return false;
}

// Deletes a created key when it is empty. True when it is gone (deleted now, or already).
bool removeIfEmpty(const CreatedKeyRecord& record) {
    if (!reachable(record.root, record.subKey)) return false;
    HKEY key = nullptr;
    const LSTATUS opened =
        RegOpenKeyExW(regRootKey(record.root), record.subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (isMissing(opened)) return true;
    if (opened != ERROR_SUCCESS) return false;
    DWORD subKeys = 0;
    DWORD values = 0;
    const LSTATUS queried = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                             &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    // Something the program did not put there (or could not take away) keeps the key.
    if (queried != ERROR_SUCCESS || subKeys != 0 || values != 0) return false;
    const LSTATUS deleted = RegDeleteKeyW(regRootKey(record.root), record.subKey.c_str());
    writehook::noteWrite("registry");
    return deleted == ERROR_SUCCESS || isMissing(deleted);
}

using safefile::Handle;

// Serialises the file work of every process on one backup file. Best effort: if the mutex
// cannot be had (or another process hangs on it), the work goes on without it.
class FileLock {
public:
    explicit FileLock(const std::wstring& path) {
        // FNV-1a over the lower-cased path names the mutex.
        std::uint64_t hash = 1469598103934665603ull;
        for (wchar_t c : path) {
            hash ^= static_cast<std::uint16_t>(std::towlower(static_cast<std::wint_t>(c)));
            hash *= 1099511628211ull;
        }
        std::wstring name = L"Local\\Varnhold.backup.";
        for (int shift = 60; shift >= 0; shift -= 4)
            name.push_back(L"0123456789abcdef"[(hash >> shift) & 0xF]);
        mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
        if (mutex_) {
            const DWORD waited = WaitForSingleObject(mutex_, 10000);
            owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~FileLock() {
        if (owned_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool readAll(HANDLE file, std::string& out) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > (1ll << 30)) return false;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        if (!ReadFile(file, content.data() + done, want, &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    content.resize(done);
    out = std::move(content);
    return true;
}

using safefile::writeAll;

enum class FileState { Read, Missing, Failed };

FileState readFile(const std::wstring& path, std::string& out) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileState::Missing
                                                                              : FileState::Failed;
    }
    return readAll(file.get(), out) ? FileState::Read : FileState::Failed;
}

} // namespace

BackupStore::BackupStore(std::wstring filePath, PlaceCheck restorable)
    : path_(std::move(filePath)), restorable_(restorable) {}

// Asked of the record as its line stands: the names in UTF-8, as the place check reads them.
bool BackupStore::restorableLocked(const BackupRecord& record) const noexcept {
    try {
        const PlaceCheck check = restorable_;
        backup::LineRecord line;
        setLineRoot(line, record.root);
        line.subKey = toUtf8(record.subKey);
        line.valueName = toUtf8(record.valueName);
        return check != nullptr && check(line);
    } catch (...) {
        return false;
    }
}

bool BackupStore::restorableLocked(const CreatedKeyRecord& record) const noexcept {
    try {
        const PlaceCheck check = restorable_;
        backup::LineRecord line;
        setLineRoot(line, record.root);
        line.subKey = toUtf8(record.subKey);
        line.createdKey = true;
        return check != nullptr && check(line);
    } catch (...) {
        return false;
    }
}

// The caller holds mutex_ and the file lock: nobody else writes the file meanwhile.
void BackupStore::stampLocked() noexcept {
    stamp_.reset();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) stamp_ = FileStamp{};
        return;
    }
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    stamp_ = FileStamp{true, join(data.nFileSizeHigh, data.nFileSizeLow),
                       join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime),
                       join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

// The caller holds mutex_. True when the file carries the stamp it had when seen_ was last
// brought up to date: no other process appended to it, replaced it or deleted it since.
bool BackupStore::unchangedSinceLocked() noexcept {
    if (!loaded_ || !stamp_) return false;
    const FileStamp known = *stamp_;
    stampLocked();
    const bool same = stamp_ && *stamp_ == known;
    stamp_ = known;
    return same;
}

void BackupStore::addLinesLocked(std::string_view lines) {
    for (const backup::LineRecord& line : backup::parseFile(lines)) {
        // emplace keeps what is there: the first line of a value is its original.
        if (line.createdKey) {
            CreatedKeyRecord record;
            record.root = regRootOf(line);
            record.subKey = toUtf16(line.subKey);
            keys_.emplace(keyOf(record), std::move(record));
        } else {
            BackupRecord record = fromLineRecord(line);
            records_.emplace(keyOf(record), std::move(record));
        }
    }
}

// The caller holds mutex_ and the file lock.
void BackupStore::catchUpLocked() noexcept {
    try {
        // Stamped before the read: whatever changes after it makes the stamp differ.
        stampLocked();
        std::string content;
        const FileState state = readFile(path_, content);
        if (state == FileState::Failed) {
            stamp_.reset(); // keep what is known; the next call tries again
            return;
        }
        content.resize(backup::completeLength(content));
        loaded_ = true;
        if (content == seen_) return;
        if (content.size() >= seen_.size() && content.compare(0, seen_.size(), seen_) == 0) {
            addLinesLocked(std::string_view(content).substr(seen_.size()));
        } else {
            // Replaced or deleted by another process's restore: the records that were in the file
            // and are no longer there have been put back. Only what never reached the file stays.
            std::erase_if(records_, [&](const auto& entry) { return !unsavedValues_.count(entry.first); });
            std::erase_if(keys_, [&](const auto& entry) { return !unsavedKeys_.count(entry.first); });
            addLinesLocked(content);
        }
        seen_ = std::move(content);
        changedLocked();
    } catch (...) {}
}

void BackupStore::loadOnceLocked() noexcept {
    if (loaded_) return;
    FileLock lock(path_);
    catchUpLocked();
}

// The caller holds mutex_. Loads the store, or reads what other processes changed in the file
// when it no longer carries the stamp this store last saw (one look at the file's attributes
// when nobody wrote it).
void BackupStore::refreshLocked() noexcept {
    if (!loaded_) {
        loadOnceLocked();
        return;
    }
    if (unchangedSinceLocked()) return;
    FileLock lock(path_);
    catchUpLocked();
}

// The caller holds mutex_ and the file lock.
bool BackupStore::appendLocked(const std::string& text) noexcept {
    try {
        // A fixed name that another program can plant (a hard link to some other file, a link):
        // the line goes only into a plain file of one link that really is backup.dat.
        safefile::Handle file =
            safefile::openChecked(path_, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, OPEN_ALWAYS);
        if (!file.valid()) return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size)) return false;
        LARGE_INTEGER end = size;
        if (size.QuadPart > 0) {
            LARGE_INTEGER last{};
            last.QuadPart = size.QuadPart - 1;
            char lastByte = 0;
            DWORD got = 0;
            if (!SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN) ||
                !ReadFile(file.get(), &lastByte, 1, &got, nullptr) || got != 1)
                return false;
            if (lastByte != '\n') {
                // A torn last line from an earlier crash: cut it off, so that it stays unloaded
                // and the new line starts on a line of its own.
                std::string content;
                LARGE_INTEGER zero{};
                if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN) || !readAll(file.get(), content))
                    return false;
                end.QuadPart = static_cast<LONGLONG>(backup::completeLength(content));
                if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
                    return false;
            }
        }
        if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) return false;
        DWORD wrote = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
            wrote != text.size())
            return false;
        // The original must be on disk before the caller changes the value.
        const bool flushed = FlushFileBuffers(file.get()) != FALSE;
        file.close();
        writehook::noteWrite("backup");
        // The line follows exactly what this store read: the file still starts with seen_.
        if (static_cast<std::size_t>(end.QuadPart) == seen_.size()) {
            seen_ += text;
            stampLocked();
        } else {
            stamp_.reset();
        }
        return flushed;
    } catch (...) {
        return false;
    }
}

// The caller holds mutex_ and the file lock.
bool BackupStore::rewriteLocked(const std::vector<std::u16string>& knownValues,
                                const std::vector<std::u16string>& knownKeys) noexcept {
    try {
        // Records that no restore may put back keep their lines exactly as the file holds them:
        // they are copied below like the lines of records this store never knew.
        std::set<std::u16string> asWritten;
        std::string content;
        for (const auto& [key, record] : records_) {
            if (!unsavedValues_.count(key) && !restorableLocked(record)) {
                asWritten.insert(key);
                continue;
            }
            backup::LineRecord line;
            if (toLineRecord(record, line)) content += backup::formatLine(line);
        }
        for (const auto& [key, record] : keys_) {
            if (!unsavedKeys_.count(key) && !restorableLocked(record)) {
                asWritten.insert(key);
                continue;
            }
            backup::LineRecord line;
            if (toLineRecord(record, line)) content += backup::formatLine(line);
        }

        std::string current;
        const FileState state = readFile(path_, current);
        if (state == FileState::Failed) return false; // keep the old file: it may hold other records
        if (state == FileState::Read) {
            // Keep the lines of records this process never knew: another process appended them.
            for (std::string_view raw : backup::completeLines(current)) {
                const auto line = backup::parseLine(raw);
                if (!line) continue;
                const auto& known = line->createdKey ? knownKeys : knownValues;
                const std::u16string key = keyOf(*line);
                if (std::binary_search(known.begin(), known.end(), key) && !asWritten.count(key)) continue;
                content.append(raw);
                content += '\n';
            }
        }

        if (content.empty()) {
            if (!DeleteFileW(path_.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
            writehook::noteWrite("backup");
        } else {
            // A new file under a name of its own: nothing planted beside backup.dat is opened.
            std::wstring temp;
            {
                safefile::Handle file = safefile::createUnique(path_, temp);
                if (!file.valid()) return false;
                const bool written = writeAll(file.get(), content) && FlushFileBuffers(file.get());
                const bool closed = file.close();
                if (!written || !closed) {
                    DeleteFileW(temp.c_str());
                    return false;
                }
            }
            if (!MoveFileExW(temp.c_str(), path_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                DeleteFileW(temp.c_str());
                return false;
            }
            writehook::noteWrite("backup");
        }
        seen_ = std::move(content);
        stampLocked();
        unsavedValues_.clear();
        unsavedKeys_.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool BackupStore::recordOriginal(RegRoot root, const std::wstring& subKey,
                                 const std::wstring& valueName) noexcept {
    if (subKey.empty() || !reachable(root, subKey)) return false;
    try {
        BackupRecord record;
        record.root = root;
        record.subKey = subKey;
        record.valueName = valueName;
        const std::u16string key = keyOf(record);
        std::lock_guard<std::mutex> guard(mutex_);
        if (records_.count(key) && unchangedSinceLocked()) return true;
        FileLock lock(path_);
        catchUpLocked();
        if (records_.count(key)) return true; // the first original stays

        record.type = backup::kAbsentType;
        // An original that cannot be read is not remembered at all: a later change may
        // still record it, and a guessed "absent" would make the restore delete the value.
        if (readCurrent(root, subKey, valueName, record) == ReadState::Unknown) return false;
        backup::LineRecord line;
        const bool storable = toLineRecord(record, line);
        records_.emplace(key, std::move(record));
        changedLocked();
        if (storable && appendLocked(backup::formatLine(line))) return true;
        unsavedValues_.insert(key);
        return false;
    } catch (...) {
        return false;
    }
}

bool BackupStore::recordCreatedKeys(RegRoot root, const std::wstring& subKey) noexcept {
    if (subKey.empty() || !reachable(root, subKey)) return false;
    try {
        if (missingLevels(root, subKey).empty()) return true; // nothing will be created
        std::lock_guard<std::mutex> guard(mutex_);
        FileLock lock(path_);
        catchUpLocked();
        bool saved = true;
        for (std::wstring& level : missingLevels(root, subKey)) {
            CreatedKeyRecord record{root, std::move(level)};
            const std::u16string key = keyOf(record);
            if (keys_.count(key)) continue; // remembered already (and not created yet, or again)
            if (holdsRememberedValue(records_, key)) continue; // made again, not created
            backup::LineRecord line;
            const bool storable = toLineRecord(record, line);
            keys_.emplace(key, std::move(record));
            changedLocked();
            if (storable && appendLocked(backup::formatLine(line))) continue;
            unsavedKeys_.insert(key);
            saved = false;
        }
        return saved;
    } catch (...) {
        return false;
    }
}

void BackupStore::recordRegTextOriginals(const std::string& regFileTextUtf8,
                                         const std::wstring& userHive) noexcept {
    try {
        std::set<std::u16string> sections;
        for (const regtext::NamedValue& value : regtext::namedValues(regFileTextUtf8)) {
            RegRoot root = value.localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser;
            std::wstring subKey = toUtf16(value.subKey);
            if (!userHive.empty()) {
                if (root == RegRoot::LocalMachine) continue; // another hive's pass writes no machine value
                root = RegRoot::Users;
                subKey = userHive + L"\\" + subKey;
            }
            // Applying a section creates its key (and the levels above it) when it is missing.
            if (sections.insert(backup::backupKey(lineRoot(root), asU16(subKey), u"")).second)
                recordCreatedKeys(root, subKey);
            recordOriginal(root, subKey, toUtf16(value.valueName));
        }
    } catch (...) {}
}

int BackupStore::restoreAllOriginals() noexcept {
    return restoreAll().restored;
}

RestoreSummary BackupStore::restoreAll() noexcept {
    RestoreSummary summary;
    try {
        std::lock_guard<std::mutex> guard(mutex_);
        // Held to the end: no other process records or restores while these are put back.
        FileLock lock(path_);
        catchUpLocked();
        const std::size_t valuesBefore = records_.size();
        const std::size_t keysBefore = keys_.size();
        const auto nameOf = [](const auto& record) {
            backup::LineRecord line;
            setLineRoot(line, record.root);
            line.subKey = toUtf8(record.subKey);
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, BackupRecord>)
                line.valueName = toUtf8(record.valueName);
            else
                line.createdKey = true;
            return backup::recordName(line);
        };
        std::vector<std::u16string> knownValues;
        knownValues.reserve(records_.size());
        for (auto it = records_.begin(); it != records_.end();) {
            knownValues.push_back(it->first); // map order is sorted order
            if (!restorableLocked(it->second)) {
                summary.skipped.push_back(nameOf(it->second));
                ++it;
            } else if (putBack(it->second)) {
                ++summary.restored;
                it = records_.erase(it);
            } else {
                ++it;
            }
        }

        std::vector<std::u16string> knownKeys;
        for (const auto& [key, record] : keys_) {
            knownKeys.push_back(key);
            if (!restorableLocked(record)) summary.skipped.push_back(nameOf(record));
        }
        removeEmptyCreatedKeysLocked(
            [this](const CreatedKeyRecord& record) { return restorableLocked(record); });
        if (records_.size() != valuesBefore || keys_.size() != keysBefore) changedLocked();

        // If the file cannot be replaced it keeps every record; it is then read again from the
        // start, as any other process would read it. Restoring those again later only writes
        // the same originals again, so nothing is lost either way.
        if (!rewriteLocked(knownValues, knownKeys)) {
            seen_.clear();
            stamp_.reset();
        }
        return summary;
    } catch (...) {
        return summary;
    }
}

// The caller holds mutex_ and the file lock.
template <class Which> void BackupStore::removeEmptyCreatedKeysLocked(Which which) {
    std::vector<std::map<std::u16string, CreatedKeyRecord>::iterator> deepestFirst;
    for (auto it = keys_.begin(); it != keys_.end(); ++it)
        if (which(it->second)) deepestFirst.push_back(it);
    // A key's subkeys have longer names than the key itself.
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [](const auto& a, const auto& b) {
        return a->second.subKey.size() > b->second.subKey.size();
    });
    for (const auto& it : deepestFirst)
        if (removeIfEmpty(it->second)) keys_.erase(it);
}

bool BackupStore::restoreOne(const BackupRecord& which) noexcept {
    try {
        const std::u16string key = keyOf(which);
        std::lock_guard<std::mutex> guard(mutex_);
        // Held to the end, as for a full restore.
        FileLock lock(path_);
        catchUpLocked();
        const auto found = records_.find(key);
        if (found == records_.end()) return false;          // restored meanwhile, or never remembered
        if (!restorableLocked(found->second)) return false; // not a place the program writes
        if (!putBack(found->second)) return false;

        std::vector<std::u16string> knownValues;
        knownValues.reserve(records_.size());
        for (const auto& [known, record] : records_) knownValues.push_back(known);
        std::vector<std::u16string> knownKeys;
        for (const auto& [known, record] : keys_) knownKeys.push_back(known);

        const BackupRecord restored = found->second;
        records_.erase(found);
        changedLocked();
        // The created keys on the value's path (its own key and the levels above it) go as a full
        // restore would take them: when empty now. Compared as the store compares names.
        const std::u16string path = backup::backupKey(lineRoot(restored.root), asU16(restored.subKey), u"");
        removeEmptyCreatedKeysLocked([&](const CreatedKeyRecord& created) {
            if (created.root != restored.root || !restorableLocked(created)) return false;
            std::u16string level = keyOf(created);
            level.pop_back(); // the empty value name's separator
            return path.size() > level.size() && path.compare(0, level.size(), level) == 0 &&
                   (path[level.size()] == u'|' || path[level.size()] == u'\\');
        });

        // As after a full restore: a file that cannot be replaced keeps the line, and is read again
        // from the start; restoring it again later only writes the same original again.
        if (!rewriteLocked(knownValues, knownKeys)) {
            seen_.clear();
            stamp_.reset();
        }
        return true;
    } catch (...) {
        return false;
    }
}

int BackupStore::entryCount() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    refreshLocked();
    return static_cast<int>(records_.size());
}

std::vector<BackupRecord> BackupStore::records() noexcept {
    try {
        std::lock_guard<std::mutex> guard(mutex_);
        refreshLocked();
        std::vector<BackupRecord> out;
        out.reserve(records_.size());
        for (const auto& [key, record] : records_) out.push_back(record);
        return out;
    } catch (...) {
        return {};
    }
}

std::vector<CreatedKeyRecord> BackupStore::createdKeys() noexcept {
    try {
        std::lock_guard<std::mutex> guard(mutex_);
        refreshLocked();
        std::vector<CreatedKeyRecord> out;
        out.reserve(keys_.size());
        for (const auto& [key, record] : keys_) out.push_back(record);
        return out;
    } catch (...) {
        return {};
    }
}

namespace {

std::atomic<PlaceCheck> processPlaceCheck{nullptr};

bool processRestorable(const backup::LineRecord& record) {
    const PlaceCheck check = processPlaceCheck.load();
    return check != nullptr ? check(record) : writtenplaces::isRestorable(record);
}

} // namespace

PlaceCheck setBackupPlaceCheck(PlaceCheck restorable) noexcept {
    return processPlaceCheck.exchange(restorable);
}

BackupStore& backupStore() noexcept {
    static BackupStore store(dataFolder() + L"\\backup.dat", &processRestorable);
    return store;
}

bool recordOriginal(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept {
    return backupStore().recordOriginal(root, subKey, valueName);
}

bool recordCreatedKeys(RegRoot root, const std::wstring& subKey) noexcept {
    return backupStore().recordCreatedKeys(root, subKey);
}

void recordRegTextOriginals(const std::string& regFileTextUtf8, const std::wstring& userHive) noexcept {
    backupStore().recordRegTextOriginals(regFileTextUtf8, userHive);
}

int restoreAllOriginals() noexcept {
    return backupStore().restoreAllOriginals();
}

RestoreSummary restoreAllRecorded() noexcept {
    return backupStore().restoreAll();
}

int backupEntryCount() noexcept {
    return backupStore().entryCount();
}

std::uint64_t backupGeneration() noexcept {
    return backupStore().generation();
}
