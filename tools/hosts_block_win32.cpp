// The hosts block on the system's hosts file. A new text never goes into the hosts file itself:
// it is written to a new file of its own in the same folder (created with CREATE_NEW under a
// unique name, so nothing planted there is opened), flushed to disk, and then takes the hosts
// file's place in one step with ReplaceFileW, which keeps the hosts file's attributes and security
// descriptor. Whatever fails before that step leaves the old file as it was; once ReplaceFileW has
// moved the old file away, the new text is moved into place and never deleted.
#include "tools/hosts_block.h"

#include "support/command_runner.h"
#include "support/safe_file_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace tools {
namespace {

// A hosts file larger than this is not read (no real one comes near it).
constexpr LONGLONG maxHostsBytes = 64LL * 1024 * 1024;
// The attributes a new hosts file takes over from the old one.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// ipconfig /flushdns is given this long.
constexpr unsigned long flushLimitMs = 15000;

// Others may keep reading and writing it while we read (an editor, a DNS client); `text` is
// left as it was when the file cannot be read.
bool readWholeFile(const std::wstring& path, std::string& text) noexcept {
    try {
        std::string bytes;
        if (!safefile::readWhole(path, bytes, static_cast<std::uint64_t>(maxHostsBytes))) return false;
        text = std::move(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

bool writeFlushedFile(const std::wstring& stem, const std::string& text, std::size_t limit,
                      std::wstring& made) noexcept {
    safefile::Handle file = safefile::createUnique(stem, made);
    if (!file.valid()) return false;
    const std::size_t allowed = std::min(limit, text.size());
    bool ok = safefile::writeAll(file.get(), std::string_view(text).substr(0, allowed)) &&
              allowed == text.size() && FlushFileBuffers(file.get());
    if (!ok) {
        // Deleted through the handle: the name is only ever this write's.
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof(gone));
    }
    if (!file.close() && ok) {
        ok = false;
        DeleteFileW(made.c_str());
    }
    return ok;
}

BOOL replaceWithSystem(const wchar_t* replaced, const wchar_t* replacement) noexcept {
    return ReplaceFileW(replaced, replacement, nullptr, 0, nullptr, nullptr);
}

class WindowsHostsSystem final : public HostsSystem {
public:
    explicit WindowsHostsSystem(HostsFileOptions options) : options_(std::move(options)) {
        if (options_.hostsPath.empty()) options_.hostsPath = hostsFilePath();
    }

    bool readHostsFile(std::string& text) noexcept override {
        return !options_.hostsPath.empty() && readWholeFile(options_.hostsPath, text);
    }

    void backUpOnce() noexcept override {
        try {
            const std::wstring backup = hostsBackupPath(options_.hostsPath);
            if (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) return;
            CopyFileW(options_.hostsPath.c_str(), backup.c_str(), TRUE);
        } catch (...) {
            // No backup this time: the next change tries again.
        }
    }

    bool replaceHostsFile(const std::string& text) noexcept override {
        try {
            const std::wstring& hosts = options_.hostsPath;
            if (hosts.empty()) return false;
            const DWORD attributes = GetFileAttributesW(hosts.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return false;
            std::wstring temporary;
            if (!writeFlushedFile(hostsTemporaryPath(hosts), text, options_.writeLimit, temporary))
                return false;
            // ReplaceFileW carries the attributes over on Windows; giving them to the new file
            // first keeps them where it does not (Wine). A read-only hosts file is refused below,
            // as any write to it is.
            SetFileAttributesW(temporary.c_str(), attributes & keptAttributes);
            // The new file takes the old one's place, attributes and security descriptor in one
            // step; on failure the old file keeps its name and content, except in the two cases
            // below.
            const bool replaced = options_.replaceFile
                                      ? options_.replaceFile(hosts.c_str(), temporary.c_str())
                                      : replaceWithSystem(hosts.c_str(), temporary.c_str()) != FALSE;
            if (replaced) return true;
            const DWORD error = GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The old file is gone from its name (without a backup name, 1176 means it no
                // longer exists; 1177, that it was moved aside) and the new one could not take
                // it: put the new text in place by a plain move rather than leave no hosts file.
                // The new file is the only copy of the text, so it stays even if the move fails.
                return MoveFileExW(temporary.c_str(), hosts.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
            }
            DeleteFileW(temporary.c_str());
            return false;
        } catch (...) {
            return false;
        }
    }

    void flushDnsCache() noexcept override { runCommandWait(L"ipconfig /flushdns", flushLimitMs); }

    void openHostsFile() noexcept override {
        try {
            // Notepad from the system folder, the hosts path as its one argument.
            if (options_.hostsPath.empty()) return;
            startProgram(L"notepad.exe \"" + options_.hostsPath + L"\"", StartWindow::Normal);
        } catch (...) {}
    }

private:
    HostsFileOptions options_;
};

} // namespace

std::wstring hostsFilePath() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length) + L"\\drivers\\etc\\hosts";
}

std::wstring hostsBackupPath(const std::wstring& hostsPath) {
    return hostsPath + L".varnhold.bak";
}

std::wstring hostsTemporaryPath(const std::wstring& hostsPath) {
    return hostsPath + L".varnhold.new";
}

std::unique_ptr<HostsSystem> makeHostsSystem(HostsFileOptions options) {
    return std::make_unique<WindowsHostsSystem>(std::move(options));
}

bool readHostsFile(std::string& text) noexcept {
    try {
        return makeHostsSystem()->readHostsFile(text);
    } catch (...) {
        return false;
    }
}

bool hostsBlockPresent() noexcept {
    try {
        return hostsBlockPresent(*makeHostsSystem());
    } catch (...) {
        return false;
    }
}

bool setHostsBlock(bool enable) noexcept {
    try {
        return setHostsBlock(*makeHostsSystem(), enable);
    } catch (...) {
        return false;
    }
}

} // namespace tools
