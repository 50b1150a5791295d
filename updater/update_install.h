// The installer: download of the new executable, its refusals, the ".new" file beside the running
// executable and update.cmd, which swaps the files once the program has quit. The rules and the
// script text are portable; the install task runs them over a small platform seam (the HTTPS GET,
// the digest and the file), so the order of the refusals is tested natively.
#pragma once

#include "updater/update_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// The installer's states.
enum InstallState : int { InstallIdle = 0, InstallDownloading = 1, InstallReady = 2, InstallFailed = 3 };

// The download.
inline constexpr std::int32_t downloadTimeoutMs = 120000;
inline constexpr std::uint64_t downloadByteCap = 268435456;
inline constexpr std::size_t minimumDownloadBytes = 100000;

// The refusals, in the order the task meets them (after the HTTPS client's own messages).
inline constexpr const char* notHttpsText = "The update URL must be HTTPS";
inline constexpr const char* noDigestText = "The update manifest has no SHA-256";
inline constexpr const char* downloadFailedText = "Download failed";
inline constexpr const char* digestMismatchText = "The downloaded file does not match its SHA-256";
inline constexpr const char* cannotCreateText = "Cannot write next to the application";
inline constexpr const char* cannotWriteText = "Cannot write the update";
inline constexpr const char* cannotWriteScriptText = "Cannot write the installer script";

// ---- The refusals as pure checks: each gives the error text, or nothing when it passes ----

// The address must begin with exactly "https://" (so "HTTPS://" is refused) and the digest must
// be 64 characters long.
std::optional<std::string> refuseManifest(const Info& info);
// The response must have come (otherwise the client's message, or "Download failed" without
// one), with status 200 and at least minimumDownloadBytes bytes.
std::optional<std::string> refuseDownload(const CheckPlatform::Response& response);
// The body's digest (as computed; empty when it could not be) in lower case must equal the
// manifest's.
std::optional<std::string> refuseDigest(std::string_view computedDigest, const Info& info);

// The new executable's path: the running one's with ".new" appended.
std::string newExecutablePath(std::string_view exePath);
// Where the installer script goes: the data folder followed by "\update.cmd". The script itself is
// made beside it under a name of its own ("update.<unique>.cmd", created new when the user
// restarts to update), so nothing planted under a fixed name is ever run or written through.
std::string scriptPath(std::string_view dataFolder);

// The switch the script adds when it starts the old executable again because the swap did not
// happen: that start tells the user the update did not install.
inline constexpr const char* updateNotInstalledSwitch = "--update-not-installed";
// How often the script tries the move, about a second apart (the program may still be ending).
inline constexpr int swapAttempts = 30;

// A path as it must stand inside update.cmd: every "%" doubled, since cmd expands %NAME% even
// inside double quotes in a script.
std::string scriptQuoted(std::string_view path);

// The four names the script uses, UTF-8, as update.cmd must spell them (the Windows side gives the
// ASCII short form of a name that is not ASCII: Wine's cmd reads every script in the OEM code page
// whatever chcp says).
struct ScriptNames {
    std::string systemFolder; // where cmd, chcp and ping live; also the script's current folder
    std::string newPath;      // the verified download
    std::string exePath;      // the running executable, replaced
    std::string scriptPath;   // the script itself, which removes itself last
};

// update.cmd: UTF-8 text with CR LF line ends. Every path is a literal inside double quotes with
// its % doubled, under delayed expansion switched off, so a folder such as "Ann (Home)", "A&B" or
// "x^y!z%PATH%" reaches move, start and del unchanged: inside quotes cmd treats & ( ) ^ as text,
// ! is text without delayed expansion, and %% is a literal %. Paths never pass through a variable
// (Wine's cmd expands a variable's value once more, so a value holding % or ! is mangled there).
// Programs run only by their full path in the system folder, which is the current folder from the
// first command on:
//   @echo off
//   setlocal EnableExtensions DisableDelayedExpansion
//   cd /d "SYS"
//   "SYS\chcp.com" 65001 >nul        (the script is read as UTF-8 on Windows)
//   set tries=0
//   :swap
//   move /y "NEW" "EXE" >nul 2>nul
//   if not exist "NEW" goto started
//   set /a tries+=1
//   if %tries% geq 30 goto failed
//   "SYS\ping.exe" -n 2 127.0.0.1 >nul   (a second between two tries)
//   goto swap
//   :failed
//   del /f /q "NEW" >nul 2>nul
//   start "" "EXE" --update-not-installed
//   goto done
//   :started
//   start "" "EXE"
//   :done
//   del "SCRIPT"
// Success is read from the file system (the download is gone once moved), since Wine's move does
// not set an error level.
std::string updateScriptText(const ScriptNames& names);

// What the install task asks of the machine. Paths are UTF-8.
class InstallPlatform {
public:
    enum class WriteResult { Written, CannotCreate, CannotWrite };
    virtual ~InstallPlatform() = default;
    virtual CheckPlatform::Response get(const std::string& url, std::int32_t timeoutMs,
                                        std::uint64_t maxBytes) noexcept = 0;
    // Lower-case hexadecimal SHA-256, or empty when it cannot be computed.
    virtual std::string sha256(std::string_view bytes) noexcept = 0;
    virtual std::string executablePath() noexcept = 0;
    virtual std::string dataFolder() noexcept = 0;
    // Writes `bytes` as the file `path` in one step (a new file of its own beside it, moved over
    // `path` once whole), so a failed write leaves nothing and a name planted there is replaced,
    // never written through.
    virtual WriteResult writeFile(const std::string& path, std::string_view bytes) noexcept = 0;
};

struct InstallOutcome {
    bool ok = false;
    std::string error;      // when not ok
    std::string scriptPath; // when ok (UTF-8): where the script goes (scriptPath above)
};

// The install task for a copied snapshot: the refusals, then the ".new" file. Nothing is written
// before the download has passed every check. update.cmd is not written here: it is made when the
// user restarts to update, after the ".new" file has been hashed once more.
InstallOutcome runInstall(const Info& info, InstallPlatform& platform) noexcept;

} // namespace updater
