// The tweak engine's system side on Windows: the tweak actions, the probes, the backup store, the
// RAM profile, history.log, System Restore, Notepad, the relaunch with administrator rights and
// the profile dialogs.
#include <windows.h>

#include "tweaks/tweaks_system.h"

#include "registry/backup_store.h"
#include "storage/settings.h"
#include "support/command_runner.h"
#include "support/safe_file_win32.h"
#include "support/write_hook.h"
#include "tweaks/apply_plan.h"
#include "tweaks/apply_run.h"
#include "tweaks/probes.h"
#include "tweaks/profile.h"
#include "tweaks/ram_profile.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/written_places.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace tweaks {

namespace {

constexpr DWORD kModulePathCapacity = 260;

} // namespace

bool WindowsSystem::isElevated() noexcept {
    return ::isElevated();
}

bool WindowsSystem::createRestorePoint(const std::wstring& description) noexcept {
    return ::createRestorePoint(description);
}

bool WindowsSystem::applyTweak(int category, int index, bool on) noexcept {
    return ::applyTweak(category, index, on);
}

bool WindowsSystem::applyRegBatch(int category, const bool* states, int count) noexcept {
    return ::applyRegBatch(category, states, count);
}

bool WindowsSystem::appendLog(const std::wstring& path, const std::string& text) noexcept {
    // One append per run; other processes (a scheduled --apply) may append to the same file.
    // A fixed name that another program can plant: the lines go only into a plain file of one
    // link that really is the log, never through a hard link to some other file.
    safefile::Handle file =
        safefile::openChecked(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (!file.valid()) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    const bool closed = file.close();
    writehook::noteWrite("history");
    return closed && ok;
}

std::string WindowsSystem::timeStamp() noexcept {
    try {
        const std::time_t now = std::time(nullptr);
        std::tm local = {};
        if (localtime_s(&local, &now) != 0) return "0000-00-00 00:00:00";
        return formatHistoryTime(local);
    } catch (...) {
        return {};
    }
}

ProbedStates WindowsSystem::probeAll() noexcept {
    return probeAllStates();
}

RestoreCount WindowsSystem::restoreAllOriginals() noexcept {
    const RestoreSummary summary = ::restoreAllRecorded();
    RestoreCount count{summary.restored, static_cast<int>(summary.skipped.size())};
    if (!summary.skipped.empty()) {
        try {
            (void)appendLog(historyLogPath(),
                            "[" + timeStamp() + "] " + writtenplaces::skippedLine(summary.skipped) + "\n");
        } catch (...) {}
    }
    return count;
}

int WindowsSystem::backupEntryCount() noexcept {
    return ::backupEntryCount();
}

std::uint64_t WindowsSystem::backupGeneration() noexcept {
    return ::backupGeneration();
}

int WindowsSystem::readRamProfile() noexcept {
    return ::readRamProfile();
}

bool WindowsSystem::applyRamProfile(int index) noexcept {
    return ::applyRamProfile(index);
}

int WindowsSystem::installedMemoryGB() noexcept {
    return ::installedMemoryGB();
}

std::wstring WindowsSystem::historyLogPath() noexcept {
    try {
        return ::historyLogPath();
    } catch (...) {
        return {};
    }
}

bool WindowsSystem::previewMode() noexcept {
    return settings().dryRun;
}

void WindowsSystem::setActiveTweakCount(int count) noexcept {
    ::setActiveTweakCount(count);
}

void WindowsSystem::openHistoryLog() noexcept {
    try {
        // The file need not exist: Notepad then offers to create it.
        // Notepad from the system folder, the log's path as its one argument.
        startProgram(L"notepad.exe \"" + ::historyLogPath() + L"\"", StartWindow::Normal);
    } catch (...) {}
}

bool WindowsSystem::relaunchAsAdmin() noexcept {
    wchar_t path[kModulePathCapacity] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, kModulePathCapacity);
    // A cut path would start some other program, or none.
    if (n == 0 || n >= kModulePathCapacity) return false;
    return startElevated(path, L"--elevated");
}

profile::SaveOutcome WindowsSystem::saveProfile(const std::string& text) noexcept {
    return profile::saveWithDialog(owner_, text);
}

profile::OpenOutcome WindowsSystem::openProfile() noexcept {
    return profile::openWithDialog(owner_);
}

bool WindowsSystem::readFile(const std::wstring& path, std::string& bytes) noexcept {
    // The path comes from outside: it is only ever opened for reading, and only a plain disk file
    // of a profile's size is read.
    return profile::readFile(path, bytes);
}

} // namespace tweaks
