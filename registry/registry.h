// Registry access layer. The three changes record the value's original in the backup store
// before touching it, and the two writes the levels of the key they are about to create, so
// "Restore original values" can put the value back and remove the keys. Windows-only.
#pragma once

#include "registry/reg_text.h"

#include <cstdint>
#include <string>
#include <vector>

// Users is HKEY_USERS: the subkey's first level names the hive (a user's SID, or the name a
// hive file is mounted under) and the rest is the key inside that hive.
enum class RegRoot : std::uint8_t { CurrentUser, LocalMachine, Users };

// Reads never record. An empty valueName is the key's default value.
std::uint32_t regReadDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                           std::uint32_t fallback) noexcept;
[[nodiscard]] bool regReadString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                                 std::wstring& out) noexcept;

bool regWriteDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                   std::uint32_t value) noexcept;
bool regWriteString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                    const std::wstring& text) noexcept;
bool regDeleteValue(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;

// Makes the changes of a registry-file text (regtext::parseEdits) in order, each as an import
// makes it: a section's key is created with the levels above it (recorded as created keys), a
// value is set with regWriteDword or regWriteString, and a deletion records the original and
// removes the value, a value that is not there counting as removed. Every change is attempted;
// true when every one succeeded. Inside a UserHiveScope the current user's edits go to the hive,
// as every change above does.
bool regApplyEdits(const std::vector<regtext::Edit>& edits) noexcept;

// Points this thread's per-user registry work at another user's hive while it lives: every read
// and change above with RegRoot::CurrentUser goes to HKEY_USERS\<hive>\<subKey> instead, and is
// recorded in the backup store under RegRoot::Users as "<hive>\<subKey>". Scopes nest; the
// innermost wins. Other threads are not affected.
class UserHiveScope {
public:
    explicit UserHiveScope(std::wstring hive) noexcept;
    ~UserHiveScope();
    UserHiveScope(const UserHiveScope&) = delete;
    UserHiveScope& operator=(const UserHiveScope&) = delete;

private:
    std::wstring previous_;
};

// The hive of this thread's innermost scope; empty outside every scope.
const std::wstring& regUserHive() noexcept;

// Where this thread's access to (root, subKey) goes: RegRoot::CurrentUser inside a scope becomes
// RegRoot::Users with the hive's name and a backslash in front of the subkey; anything else is
// unchanged.
struct RegTarget {
    RegRoot root;
    std::wstring subKey;
};
RegTarget regTarget(RegRoot root, const std::wstring& subKey);

// True when the hive a RegRoot::Users subkey starts with is loaded under HKEY_USERS. (Windows
// refuses keys directly under HKEY_USERS, Wine makes them: the layer and the backup store never
// write below a hive that is not loaded.)
bool regHiveLoaded(const std::wstring& usersSubKey) noexcept;
