// What the tweaks model and the command-line mode ask of the machine besides an apply run's
// writes (those are tweaks/apply_system.h): the probes, the backup store, the RAM profile, the
// history log, the profile dialogs and the relaunch with administrator rights. The Windows build
// implements both interfaces in tweaks_system_win32.cpp, tests pass recording fakes.
//
// Operations marked "any thread" run on the model's jobs; the others are called on the UI thread
// only. None of them throws.
#pragma once

#include "tweaks/apply_system.h"
#include "tweaks/probe_table.h"
#include "tweaks/profile.h"

#include <cstdint>
#include <string>

namespace tweaks {

// What a restore of originals did.
struct RestoreCount {
    int restored = 0; // values put back
    int skipped = 0;  // records left alone: not a place the program writes (named in history.log)
};

class System {
public:
    virtual ~System() = default;

    // ---- Probes and the backup store (any thread) ----
    virtual ProbedStates probeAll() noexcept = 0;
    // Puts every remembered original back that names a place the program writes; a record of
    // any other place is left in the store, and one history line names those.
    virtual RestoreCount restoreAllOriginals() noexcept = 0;
    // How many originals the store remembers, with what other processes changed in its file.
    // Takes the store's lock (and may wait for another process's): never from draw code.
    virtual int backupEntryCount() noexcept = 0;
    // Grows whenever the store's records may have changed (any writer of this process, or another
    // process's lines once read). Never waits: the UI thread asks it every frame. A count read
    // after it reflects at least that generation.
    virtual std::uint64_t backupGeneration() noexcept = 0;

    // ---- RAM profile (any thread) ----
    // 0, 1..13 or ramProfileCustom (tweaks/ram_profile.h).
    virtual int readRamProfile() noexcept = 0;
    // Writes the row's threshold (two reg.exe imports: seconds).
    virtual bool applyRamProfile(int index) noexcept = 0;
    // The installed memory rounded to a table size; 0 when unknown.
    virtual int installedMemoryGB() noexcept = 0;

    // ---- UI thread ----
    // Data folder + "\history.log".
    virtual std::wstring historyLogPath() noexcept = 0;
    // Preview mode is on: runs write nothing and only log.
    virtual bool previewMode() noexcept = 0;
    // The dashboard's active-tweak counter.
    virtual void setActiveTweakCount(int count) noexcept = 0;
    // The history log opened in Notepad.
    virtual void openHistoryLog() noexcept = 0;
    // This program started again with administrator rights; true when Windows accepted the start.
    virtual bool relaunchAsAdmin() noexcept = 0;
    // The save dialog and the write of `text` to the chosen file; the open dialog and its read.
    virtual profile::SaveOutcome saveProfile(const std::string& text) noexcept = 0;
    virtual profile::OpenOutcome openProfile() noexcept = 0;
    // The command-line mode's profile: the whole of a plain disk file; false when it cannot be
    // opened or read, or is no plain file.
    virtual bool readFile(const std::wstring& path, std::string& bytes) noexcept = 0;
};

// ---- Windows only (tweaks_system_win32.cpp) ----

// The real operations of both interfaces. Tests derive from it to count or steer single
// operations.
class WindowsSystem : public ApplySystem, public System {
public:
    // The window the profile dialogs belong to (null: none). UI thread.
    void setOwnerWindow(void* window) noexcept { owner_ = window; }

    bool isElevated() noexcept override;
    bool createRestorePoint(const std::wstring& description) noexcept override;
    bool applyTweak(int category, int index, bool on) noexcept override;
    bool applyRegBatch(int category, const bool* states, int count) noexcept override;
    bool appendLog(const std::wstring& path, const std::string& text) noexcept override;
    std::string timeStamp() noexcept override;
    ProbedStates probeAll() noexcept override;
    RestoreCount restoreAllOriginals() noexcept override;
    int backupEntryCount() noexcept override;
    std::uint64_t backupGeneration() noexcept override;
    int readRamProfile() noexcept override;
    bool applyRamProfile(int index) noexcept override;
    int installedMemoryGB() noexcept override;
    std::wstring historyLogPath() noexcept override;
    bool previewMode() noexcept override;
    void setActiveTweakCount(int count) noexcept override;
    void openHistoryLog() noexcept override;
    bool relaunchAsAdmin() noexcept override;
    profile::SaveOutcome saveProfile(const std::string& text) noexcept override;
    profile::OpenOutcome openProfile() noexcept override;
    bool readFile(const std::wstring& path, std::string& bytes) noexcept override;

private:
    void* owner_ = nullptr;
};

} // namespace tweaks
