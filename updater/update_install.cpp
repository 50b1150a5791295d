/*
 * Takes a manifest record to a verified executable on disk and builds the text of the script that
 * swaps it in. runInstall applies the refusal checks in order, stops at the first error text, and
 * writes the ".new" file last. It only reports where the script belongs; updateScriptText is
 * called separately with the final paths.
 */
#include "updater/update_install.h"
#include "support/ascii.h"

#include <algorithm>

namespace updater {

std::optional<std::string> refuseManifest(const Info& info) {
    // An address shorter than eight characters, or an empty one, compares unequal and is refused
    // as well.
    if (info.url.compare(0, 8, "https://") != 0) return std::string(notHttpsText);
    // Only the length is checked; a text that is not hexadecimal fails later, when the digests are
    // compared.
    if (info.sha256.size() != 64) return std::string(noDigestText);
    return std::nullopt;
}

std::optional<std::string> refuseDownload(const CheckPlatform::Response& response) {
    if (!response.received) return response.error.empty() ? std::string(downloadFailedText) : response.error;
    if (response.status != 200 || response.body.size() < minimumDownloadBytes)
        return std::string(downloadFailedText);
    return std::nullopt;
}

std::optional<std::string> refuseDigest(std::string_view computedDigest, const Info& info) {
    const std::string digest = ascii::lowered(computedDigest);
    // Only the computed side is lowered here, so `info.sha256` must already be in lower case, as
    // readManifest leaves it.
    if (digest.empty() || digest != info.sha256) return std::string(digestMismatchText);
    return std::nullopt;
}

std::string newExecutablePath(std::string_view exePath) {
    return std::string(exePath) + ".new";
}

std::string scriptPath(std::string_view dataFolder) {
    return std::string(dataFolder) + "\\update.cmd";
}

std::string scriptQuoted(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string updateScriptText(const ScriptNames& names) {
    const std::string system = scriptQuoted(names.systemFolder);
    const std::string fresh = "\"" + scriptQuoted(names.newPath) + "\"";
    const std::string exe = "\"" + scriptQuoted(names.exePath) + "\"";
    const char* const eol = "\r\n";
    std::string text;
    const auto line = [&](const std::string& l) { text += l + eol; };
    line("@echo off");
    line("setlocal EnableExtensions DisableDelayedExpansion");
    line("cd /d \"" + system + "\"");
    line("\"" + system + "\\chcp.com\" 65001 >nul");
    line("set tries=0");
    line(":swap");
    line("move /y " + fresh + " " + exe + " >nul 2>nul");
    line("if not exist " + fresh + " goto started");
    // Counted after a failed move, so with 30 attempts there are 30 moves and 29 waits. The goto
    // loop reads each line afresh, which lets %tries% show the new value without delayed
    // expansion.
    line("set /a tries+=1");
    line("if %tries% geq " + std::to_string(swapAttempts) + " goto failed");
    line("\"" + system + "\\ping.exe\" -n 2 127.0.0.1 >nul");
    line("goto swap");
    line(":failed");
    line("del /f /q " + fresh + " >nul 2>nul");
    // start takes a first quoted argument as the window title, so the empty one keeps the path
    // from being read as a title.
    line("start \"\" " + exe + " " + updateNotInstalledSwitch);
    line("goto done");
    line(":started");
    line("start \"\" " + exe);
    line(":done");
    // cmd reads a script from disk as it runs, so the deletion has to be the last line.
    line("del \"" + scriptQuoted(names.scriptPath) + "\"");
    return text;
}

InstallOutcome runInstall(const Info& info, InstallPlatform& platform) noexcept {
    InstallOutcome outcome;
    try {
        if (auto refused = refuseManifest(info)) {
            outcome.error = *refused;
            return outcome;
        }
        const CheckPlatform::Response download = platform.get(info.url, downloadTimeoutMs, downloadByteCap);
        if (auto refused = refuseDownload(download)) {
            outcome.error = *refused;
            return outcome;
        }
        // The digest covers the same bytes in memory that are written below.
        if (auto refused = refuseDigest(platform.sha256(download.body), info)) {
            outcome.error = *refused;
            return outcome;
        }

        const std::string exe = platform.executablePath();
        if (exe.empty()) {
            outcome.error = cannotCreateText;
            return outcome;
        }
        const std::string fresh = newExecutablePath(exe);
        switch (platform.writeFile(fresh, download.body)) {
        case InstallPlatform::WriteResult::Written:
            break;
        case InstallPlatform::WriteResult::CannotCreate:
            outcome.error = cannotCreateText;
            return outcome;
        case InstallPlatform::WriteResult::CannotWrite:
            outcome.error = cannotWriteText;
            return outcome;
        }

        outcome.ok = true;
        outcome.scriptPath = scriptPath(platform.dataFolder());
        return outcome;
    } catch (...) {
        // The reset matters when building the script path throws, because `ok` is already true by
        // then.
        outcome = {};
        outcome.error = downloadFailedText;
        return outcome;
    }
}

} // namespace updater
