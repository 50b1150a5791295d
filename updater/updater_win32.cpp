// The updater's Windows side.
#include "updater/updater_system.h"

#include "storage/data_folder.h"
#include "support/command_runner.h"
#include "support/https.h"
#include "support/sha256.h"
#include "support/text.h"
#include "updater/signature.h"
#include "updater/update_config.h"

#include <windows.h>

namespace updater {
namespace {

// The short form of an existing path with non-ASCII characters when it is all ASCII; otherwise the
// path itself (see InstallPlatform::scriptName).
std::wstring asciiName(const std::wstring& path) {
    auto ascii = [](const std::wstring& text) {
        for (const wchar_t c : text)
            if (c >= 0x80) return false;
        return true;
    };
    if (ascii(path)) return path;
    std::wstring out(32768, L'\0');
    const DWORD n = GetShortPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    return ascii(out) ? out : path;
}

CheckPlatform::Response fetch(const std::string& url, std::int32_t timeoutMs,
                              std::uint64_t maxBytes) noexcept {
    CheckPlatform::Response response;
    response.received = httpsGet(url, response.body, response.status, response.error, timeoutMs, maxBytes);
    return response;
}

class WinCheck final : public CheckPlatform {
public:
    explicit WinCheck(std::int32_t timeoutOverride) : timeout_(timeoutOverride) {}
    Response get(const std::string& url, std::int32_t timeoutMs, std::uint64_t maxBytes) noexcept override {
        return fetch(url, timeout_ ? timeout_ : timeoutMs, maxBytes);
    }
    bool verify(std::string_view publicKey, std::string_view message,
                std::string_view signature) noexcept override {
        return verifyManifestSignature(publicKey, message, signature);
    }

private:
    std::int32_t timeout_;
};

class WinInstall final : public InstallPlatform {
public:
    explicit WinInstall(const WindowsOptions& options) : options_(options) {}
    CheckPlatform::Response get(const std::string& url, std::int32_t timeoutMs,
                                std::uint64_t maxBytes) noexcept override {
        return fetch(url, options_.timeoutMs ? options_.timeoutMs : timeoutMs, maxBytes);
    }
    std::string sha256(std::string_view bytes) noexcept override {
        try {
            return sha256Hex(bytes);
        } catch (...) {
            return {};
        }
    }
    std::string executablePath() noexcept override {
        try {
            if (!options_.executablePath.empty()) return toUtf8(options_.executablePath);
            wchar_t path[MAX_PATH] = {};
            const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
            if (n == 0 || n >= MAX_PATH) return {};
            return toUtf8(std::wstring_view(path, n));
        } catch (...) {
            return {};
        }
    }
    std::string dataFolder() noexcept override {
        try {
            return toUtf8(options_.dataFolder.empty() ? ::dataFolder() : options_.dataFolder);
        } catch (...) {
            return {};
        }
    }
    WriteResult writeFile(const std::string& path, std::string_view bytes) noexcept override {
        std::wstring wide;
        try {
            wide = toUtf16(path);
        } catch (...) {
            return WriteResult::CannotCreate;
        }
        const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return WriteResult::CannotCreate;
        bool ok = true;
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const std::size_t left = bytes.size() - done;
            const DWORD want = static_cast<DWORD>(left < (1u << 24) ? left : (1u << 24));
            DWORD wrote = 0;
            ok = WriteFile(file, bytes.data() + done, want, &wrote, nullptr) && wrote == want;
            done += wrote;
        }
        ok = FlushFileBuffers(file) && ok;
        ok = CloseHandle(file) && ok;
        if (!ok) {
            DeleteFileW(wide.c_str());
            return WriteResult::CannotWrite;
        }
        return WriteResult::Written;
    }
    void removeFile(const std::string& path) noexcept override {
        try {
            DeleteFileW(toUtf16(path).c_str());
        } catch (...) {}
    }

    std::string scriptName(const std::string& path) noexcept override {
        try {
            return toUtf8(asciiName(toUtf16(path)));
        } catch (...) {
            return path;
        }
    }

private:
    const WindowsOptions& options_;
};

} // namespace

Info WindowsSystem::checkForUpdate(const std::string& requestUrl) noexcept {
    WinCheck platform(options_.timeoutMs);
    const std::string_view key =
        options_.publicKey ? std::string_view(*options_.publicKey) : manifestPublicKey();
    return runUpdateCheck(requestUrl, key, platform);
}

InstallOutcome WindowsSystem::installUpdate(const Info& info) noexcept {
    WinInstall platform(options_);
    return runInstall(info, platform);
}

bool WindowsSystem::launchScript(const std::string& scriptPath) noexcept {
    try {
        const std::wstring cmd = systemProgramPath(L"cmd.exe");
        if (cmd.empty() || scriptPath.empty()) return false;
        // The script's own name as %~f0 gives it to its last line: ASCII where possible, as above.
        std::wstring line = L"\"" + cmd + L"\" /c \"" + asciiName(toUtf16(scriptPath)) + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi = {};
        // A console of its own without a window (no DETACHED_PROCESS): the script's "chcp" needs
        // a console to switch to UTF-8.
        if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &si, &pi))
            return false;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace updater
