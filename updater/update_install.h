// The installer: download of the new executable, its refusals, the ".new" file beside the running
// executable and update.cmd, which swaps the files once the program has quit. The rules and the
// script text are portable; the install task runs them over a small platform seam (the HTTPS GET,
// the digest and the two files), so the order of the refusals is tested natively.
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
// The script's path: the data folder followed by "\update.cmd".
std::string scriptPath(std::string_view dataFolder);

// A path as it must stand inside update.cmd: every "%" doubled, since cmd expands %NAME% even
// inside double quotes in a script.
std::string scriptQuoted(std::string_view path);

// update.cmd for the two UTF-8 paths: UTF-8 text with CR LF line ends,
//   @echo off
//   chcp 65001 >nul                    (the script is read as UTF-8, so C:\Users\José survives)
//   ping 127.0.0.1 -n 3 >nul           (about two seconds for the program to exit)
//   move /y "NEW" "EXE" >nul
//   start "" "EXE"
//   del "%~f0"
// with every % in NEW and EXE doubled.
std::string updateScriptText(std::string_view newPath, std::string_view exePath);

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
    // Creates or truncates `path` and writes `bytes`; a file that could not be written whole is
    // removed again (CannotWrite), so a failed install leaves no partial executable.
    virtual WriteResult writeFile(const std::string& path, std::string_view bytes) noexcept = 0;
    virtual void removeFile(const std::string& path) noexcept = 0;
    // How update.cmd names an existing file: the path itself, or for a path with non-ASCII
    // characters its short (8.3) form when the system has one made of ASCII only. cmd on Windows
    // reads the script as UTF-8 after "chcp 65001", but Wine's cmd reads every script in the OEM
    // code page whatever chcp says; a short name reads the same in both.
    virtual std::string scriptName(const std::string& path) noexcept = 0;
};

struct InstallOutcome {
    bool ok = false;
    std::string error;      // when not ok
    std::string scriptPath; // when ok (UTF-8)
};

// The install task for a copied snapshot: the refusals, then the ".new" file, then update.cmd.
// Nothing is written before the download has passed every check, and a failure after the ".new"
// file was written removes it again.
InstallOutcome runInstall(const Info& info, InstallPlatform& platform) noexcept;

} // namespace updater
