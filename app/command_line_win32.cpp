// The command-line mode on Windows: the process's arguments, the tweak engine's real system side
// for the job, the report file and the other users' hives.
#include <windows.h>

#include <shellapi.h>

#include "app/cli_cleaner.h"
#include "app/cli_disk.h"
#include "app/command_line.h"
#include "network/dns_memory.h"
#include "support/safe_file_win32.h"
#include "tweaks/probes.h"
#include "registry/registry.h"
#include "tweaks/tweaks_system.h"
#include "tweaks/user_hives.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// The report is written to a temporary file beside its path and then moved over it, so a reader
// (a management agent collecting it) sees the old report or the whole new one, never a part.
class WindowsReportFile final : public cli::ReportFile {
public:
    ~WindowsReportFile() override { discard(); }

    bool prepare(const std::wstring& path) noexcept override {
        try {
            discard();
            if (path.empty()) return false;
            // The full path, so that the temporary file lands in the report's own folder.
            const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
            if (needed == 0) return false;
            std::wstring full(needed, L'\0');
            const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
            if (length == 0 || length >= needed) return false;
            full.resize(length);
            if (full.empty() || full.back() == L'\\' || full.back() == L'/') return false;
            const DWORD attributes = GetFileAttributesW(full.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return false;

            // A new file under a name of its own (CREATE_NEW): nothing planted there is opened.
            std::wstring temporary;
            safefile::Handle file = safefile::createUnique(full, temporary);
            if (!file.valid()) return false;
            file_ = file.release();
            target_ = full;
            temporary_ = temporary;
            return true;
        } catch (...) {
            return false;
        }
    }

    bool commit(const std::string& text) noexcept override {
        if (file_ == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        bool ok = WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
        ok = FlushFileBuffers(file_) && ok;
        ok = CloseHandle(file_) && ok;
        file_ = INVALID_HANDLE_VALUE;
        ok = ok && MoveFileExW(temporary_.c_str(), target_.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) DeleteFileW(temporary_.c_str());
        temporary_.clear();
        return ok;
    }

    void discard() noexcept override {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        if (!temporary_.empty()) {
            DeleteFileW(temporary_.c_str());
            temporary_.clear();
        }
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring target_;
    std::wstring temporary_;
};

// The hives under HKEY_USERS and the default user hive, mounted from its file for the run.
class WindowsUserHives final : public cli::UserHives {
public:
    std::vector<userhives::Hive> open() noexcept override {
        try {
            defaultHive_.emplace(std::wstring(userhives::defaultHiveName), userhives::defaultHiveFile());
            return userhives::runHives(userhives::loadedHiveNames(), userhives::profileSids(),
                                       userhives::ownSid(), defaultHive_->loaded());
        } catch (...) {
            return {};
        }
    }
    bool applyTweak(const std::wstring& hive, int category, int index, bool on) noexcept override {
        return userhives::applyTweakToHive(hive, category, index, on);
    }
    bool applyRegBatch(const std::wstring& hive, int category, const bool* states,
                       int count) noexcept override {
        return userhives::applyRegBatchToHive(hive, category, states, count);
    }
    TweakStateGrid probe(const std::wstring& hive) noexcept override {
        try {
            UserHiveScope scope(hive);
            return probeAllStates().tweaks;
        } catch (...) {
            return {};
        }
    }
    void close() noexcept override { defaultHive_.reset(); }

private:
    std::optional<userhives::MountedHive> defaultHive_;
};

// The DNS configuration the network page remembered.
class WindowsDnsOriginals final : public cli::ExtraOriginals {
public:
    void restore() noexcept override { network::restoreRememberedDns(); }
};

} // namespace

std::unique_ptr<cli::UserHives> cli::makeWindowsUserHives() {
    return std::make_unique<WindowsUserHives>();
}

std::unique_ptr<cli::ReportFile> cli::makeWindowsReportFile() {
    return std::make_unique<WindowsReportFile>();
}

std::unique_ptr<cli::ExtraOriginals> cli::makeWindowsDnsOriginals() {
    return std::make_unique<WindowsDnsOriginals>();
}

bool runCommandLineMode(const char*, int& exitCode) noexcept {
    try {
        int count = 0;
        wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
        if (!list) return false;
        std::vector<std::wstring> arguments;
        try {
            arguments.assign(list, list + count);
        } catch (...) {
            LocalFree(list);
            return false;
        }
        LocalFree(list);
        const cli::Request request = cli::parseArguments(arguments);
        if (request.disk) {
            const std::unique_ptr<tools::DiskSystem> disk = tools::makeDiskSystem();
            WindowsReportFile report;
            exitCode = cli::runDiskReport(request, *disk, report, [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            });
            return true;
        }
        tweaks::WindowsSystem system;
        WindowsReportFile report;
        WindowsUserHives hives;
        WindowsDnsOriginals dns;
        if (cli::runRequest(request, system, system, exitCode, &report, &hives, &dns)) return true;
        return clicleaner::runCommandLineCleaner(arguments, exitCode);
    } catch (...) {
        return false;
    }
}
