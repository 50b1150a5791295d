// Other users' registry hives for runs with --all-users: which hives under HKEY_USERS belong to
// real users, the default user hive that new accounts start from, and the per-user part of a
// registry-file text rewritten for another hive. The names and texts are portable; loading,
// listing and the write passes are Windows-only (user_hives_win32.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace userhives {

// The name the default user hive (the profile folder "Default", NTUSER.DAT) is mounted under
// below HKEY_USERS while a run needs it. Its backup records keep this name as their hive, so a
// later restore mounts it under the same name and finds them.
inline constexpr std::wstring_view defaultHiveName = L"Varnhold.DefaultUser";

// A real user's SID as HKEY_USERS names its hive: "S-1-5-21-" and more, and not the user's
// classes hive ("..._Classes"). The service accounts (S-1-5-18, -19, -20) and .DEFAULT are not.
bool isUserSid(std::wstring_view name) noexcept;

// One hive a run writes besides the running account's own, or would have written.
struct Hive {
    std::wstring name; // the SID, or defaultHiveName
    bool loaded = false;

    bool operator==(const Hive&) const = default;
};

// The hives of a run: every real user hive loaded under HKEY_USERS except the running account's
// own (its per-user values are written through the current user as in any run), in the order
// given; then every real user with a profile (`profiles`, SIDs) whose hive is not loaded, as not
// loaded; then the default user hive, loaded or not. Names compare without regard to case.
std::vector<Hive> runHives(const std::vector<std::wstring>& loadedNames,
                           const std::vector<std::wstring>& profiles, std::wstring_view ownSid,
                           bool defaultLoaded);

// The per-user part of a registry-file text: the lines before its first section (the header),
// then every section whose head names HKEY_CURRENT_USER (a key deletion "[-HKEY_CURRENT_USER\..."
// too) with its lines; every other section is left out. Root names match in any letter case, as
// reg.exe reads them. Empty when no section names the current user.
std::string userSections(std::string_view text);

// The text with every section head that names HKEY_CURRENT_USER naming HKEY_USERS\<hive>
// instead (the rest of the head and every other line unchanged). `hive` is UTF-8.
std::string retargetSections(std::string_view text, std::string_view hive);

// True when the tweak writes something under the current user: one of its values, or a value of
// its registry-file texts, in either state. Commands and network tweaks write the machine.
bool writesPerUser(int category, int index) noexcept;

// ---- Windows only (user_hives_win32.cpp) ----

// The names of the hives loaded under HKEY_USERS.
std::vector<std::wstring> loadedHiveNames();
// The SIDs of the real users with a profile on this machine (the profile list).
std::vector<std::wstring> profileSids();
// The running account's SID ("S-1-5-21-...", "S-1-5-18", ...); empty when unknown.
std::wstring ownSid();
// The default user hive's file: the profile list's Default folder (else the profiles folder's
// "Default") and "\NTUSER.DAT".
std::wstring defaultHiveFile();

// A hive file mounted under HKEY_USERS\<name> while this lives (RegLoadKey, with the backup and
// restore privileges switched on), unmounted when it ends. When the name is loaded already (a
// run that ended without unmounting it), it is used and unmounted at the end too.
class MountedHive {
public:
    MountedHive(std::wstring name, const std::wstring& file) noexcept;
    ~MountedHive();
    MountedHive(const MountedHive&) = delete;
    MountedHive& operator=(const MountedHive&) = delete;

    bool loaded() const noexcept { return loaded_; }
    // Unmounts now; true when the hive is no longer loaded.
    bool unload() noexcept;

private:
    std::wstring name_;
    bool loaded_ = false;
};

// Writes one tweak's per-user values to a hive (its values under the current user, the current-user
// sections of its registry-file text); machine values, commands and network tweaks are left out.
// The backup store records the hive's originals under RegRoot::Users. True when nothing failed.
bool applyTweakToHive(const std::wstring& hive, int category, int index, bool on) noexcept;
// The same for the first `count` tweaks of a registry-file category, as one import.
bool applyRegBatchToHive(const std::wstring& hive, int category, const bool* states, int count) noexcept;

} // namespace userhives
