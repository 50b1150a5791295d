#include "updater/update_install.h"

#include <algorithm>

namespace updater {

std::optional<std::string> refuseManifest(const Info& info) {
    if (info.url.compare(0, 8, "https://") != 0) return std::string(notHttpsText);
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
    std::string digest(computedDigest);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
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

std::string updateScriptText(std::string_view newPath, std::string_view exePath) {
    const std::string from = scriptQuoted(newPath);
    const std::string to = scriptQuoted(exePath);
    std::string text = "@echo off\r\nchcp 65001 >nul\r\nping 127.0.0.1 -n 3 >nul\r\n";
    text += "move /y \"" + from + "\" \"" + to + "\" >nul\r\n";
    text += "start \"\" \"" + to + "\"\r\n";
    text += "del \"%~f0\"\r\n";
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

        const std::string script = scriptPath(platform.dataFolder());
        if (platform.writeFile(script,
                               updateScriptText(platform.scriptName(fresh), platform.scriptName(exe))) !=
            InstallPlatform::WriteResult::Written) {
            platform.removeFile(fresh);
            outcome.error = cannotWriteScriptText;
            return outcome;
        }
        outcome.ok = true;
        outcome.scriptPath = script;
        return outcome;
    } catch (...) {
        outcome = {};
        outcome.error = downloadFailedText;
        return outcome;
    }
}

} // namespace updater
