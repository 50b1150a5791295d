// The updater's Windows side.
#include "updater/updater_system.h"

#include "support/command_runner.h"
#include "support/data_folder.h"
#include "support/https.h"
#include "support/safe_file_win32.h"
#include "support/sha256.h"
#include "support/text.h"
#include "updater/signature.h"
#include "updater/update_config.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace updater {

struct HeldSwapFiles {
    safefile::Handle download;
    safefile::Handle script;
};

namespace {

// The short form of an existing path with non-ASCII characters when it is all ASCII; otherwise the
// path itself. cmd on Windows reads the script as UTF-8 after "chcp 65001", but Wine's cmd reads
// every script in the OEM code page whatever chcp says; a short name reads the same in both.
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

void removeOnClose(HANDLE file) noexcept {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof(gone));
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
    std::int64_t utcNow() noexcept override {
        FILETIME now = {};
        GetSystemTimeAsFileTime(&now);
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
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
        // A new file of its own beside the target, written whole, then moved over the target in
        // one step (whatever was planted under that name is replaced, not written through).
        std::wstring temp;
        safefile::Handle file = safefile::createUnique(wide, temp);
        if (!file.valid()) return WriteResult::CannotCreate;
        if (!safefile::writeAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
            removeOnClose(file.get());
            return WriteResult::CannotWrite;
        }
        if (!file.close()) {
            DeleteFileW(temp.c_str());
            return WriteResult::CannotWrite;
        }
        if (!MoveFileExW(temp.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temp.c_str());
            return WriteResult::CannotCreate;
        }
        return WriteResult::Written;
    }

private:
    const WindowsOptions& options_;
};

// The folder part of a path ("C:\\A\\b.cmd" gives "C:\\A"), or empty.
std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The whole file behind `file`, at most `limit` bytes; false on a read error or a larger file.
bool readAll(HANDLE file, std::string& out, std::uint64_t limit) {
    out.clear();
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return false;
        if (got == 0) return true;
        if (out.size() + got > limit) return false;
        out.append(chunk, got);
    }
}

} // namespace

WindowsSystem::WindowsSystem() = default;
WindowsSystem::WindowsSystem(WindowsOptions options) : options_(std::move(options)) {}
WindowsSystem::~WindowsSystem() = default;

Info WindowsSystem::checkForUpdate(const std::string& requestUrl) noexcept {
    WinCheck platform(options_.timeoutMs);
    const std::string_view key =
        options_.publicKey ? std::string_view(*options_.publicKey) : manifestPublicKey();
    return runUpdateCheck(requestUrl, key, platform);
}

InstallOutcome WindowsSystem::installUpdate(const Info& info) noexcept {
    WinInstall platform(options_);
    InstallOutcome outcome = runInstall(info, platform);
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        newPath_.clear();
        exePath_.clear();
        digest_.clear();
        if (outcome.ok) {
            const std::string exe = platform.executablePath();
            exePath_ = toUtf16(exe);
            newPath_ = toUtf16(newExecutablePath(exe));
            digest_ = info.sha256;
        }
    } catch (...) {
        outcome = {};
        outcome.error = cannotCreateText;
    }
    return outcome;
}

bool WindowsSystem::launchScript(const std::string& scriptPath) noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        refusal_.clear();
        if (held_ || newPath_.empty() || scriptPath.empty()) return false;
        const std::wstring cmd = systemProgramPath(L"cmd.exe");
        const std::wstring system = folderOf(cmd);
        if (cmd.empty() || system.empty()) return false;

        // The download, by its fixed name only as a plain file of its own; from here until the
        // program has ended nobody can write, rename or remove it, so the bytes hashed now are
        // the bytes the script moves.
        auto held = std::make_unique<HeldSwapFiles>();
        held->download =
            safefile::openChecked(newPath_, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING);
        std::string bytes;
        const bool read = held->download.valid() && readAll(held->download.get(), bytes, downloadByteCap);
        Info expected;
        expected.sha256 = digest_;
        if (!read || refuseDigest(sha256Hex(bytes), expected)) {
            if (held->download.valid()) removeOnClose(held->download.get());
            newPath_.clear();
            refusal_ = digestMismatchText;
            return false;
        }

        // The script under a new name of its own, written whole, then held open against writes.
        const std::wstring base = toUtf16(scriptPath);
        std::wstring stem = base;
        if (stem.size() > 4 && _wcsicmp(stem.c_str() + stem.size() - 4, L".cmd") == 0)
            stem.resize(stem.size() - 4);
        std::wstring made;
        safefile::Handle created = safefile::createUnique(stem, made, L".cmd");
        if (!created.valid()) {
            refusal_ = cannotWriteScriptText;
            return false;
        }
        ScriptNames names;
        names.systemFolder = toUtf8(asciiName(system));
        names.newPath = toUtf8(asciiName(newPath_));
        names.exePath = toUtf8(asciiName(exePath_));
        names.scriptPath = toUtf8(asciiName(made));
        const bool written = safefile::writeAll(created.get(), updateScriptText(names)) &&
                             FlushFileBuffers(created.get()) != FALSE;
        if (!written) {
            removeOnClose(created.get());
            refusal_ = cannotWriteScriptText;
            return false;
        }
        created.close();
        held->script = safefile::openChecked(made, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        const auto dropScript = [&] {
            held->script.reset();
            if (safefile::Handle again = safefile::openChecked(made, DELETE | FILE_READ_ATTRIBUTES,
                                                               FILE_SHARE_READ, OPEN_EXISTING);
                again.valid())
                removeOnClose(again.get());
        };
        if (!held->script.valid()) {
            dropScript();
            return false;
        }

        // cmd parses its command line once more for %NAME% and, under Wine, a variable's value
        // again, so the script is named relative to its own folder (the process's current folder
        // at the start) and no path text is on the line at all; the script's first command makes
        // the system folder the current one. /d: no AutoRun commands; /v:off: ! is plain text.
        const std::wstring file = made.substr(made.find_last_of(L"\\/") + 1);
        std::wstring line = L"\"" + cmd + L"\" /d /v:off /c \".\\" + file + L"\"";
        // A console of its own without a window (no DETACHED_PROCESS): the script's chcp needs a
        // console to switch to UTF-8.
        if (!startProgram(line, StartWindow::Hidden, folderOf(made))) {
            dropScript();
            return false;
        }
        held_ = std::move(held);
        return true;
    } catch (...) {
        return false;
    }
}

std::string WindowsSystem::launchRefusal() noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusal_;
    } catch (...) {
        return {};
    }
}

bool WindowsSystem::selfUpdateDisabled() noexcept {
    // The machine's policy (Group Policy or the installer's DISABLESELFUPDATE property), in the
    // 64-bit view whatever the build; a value that is missing, not a DWORD or 0 changes nothing.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, policyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(key, policyValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof(value) && value != 0;
}

bool WindowsSystem::swapStarted() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ != nullptr;
}

bool startedAfterFailedSwap() noexcept {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return false;
    bool found = false;
    try {
        const std::wstring wanted = toUtf16(updateNotInstalledSwitch);
        for (int i = 1; i < count; ++i)
            if (wanted == list[i]) found = true;
    } catch (...) {}
    LocalFree(list);
    return found;
}

bool removeLeftoverDownload() noexcept {
    try {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        const std::wstring fresh = std::wstring(path, n) + L".new";
        if (GetFileAttributesW(fresh.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        safefile::Handle file = safefile::openChecked(fresh, DELETE | FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING);
        if (!file.valid()) return false;
        removeOnClose(file.get());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace updater
