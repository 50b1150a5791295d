// The updater's side on the machine: WinHTTP through support/https.h, CNG for the signed
// manifest, the ".new" file beside the executable, update.cmd in the data folder and its start
// through cmd.exe from the system folder. Windows-only (updater_win32.cpp); the header is portable.
#pragma once

#include "updater/updater_model.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace updater {

// What tests change; the program uses the defaults.
struct WindowsOptions {
    std::wstring executablePath;          // empty: the running executable (GetModuleFileNameW)
    std::wstring dataFolder;              // empty: the data folder (support/data_folder.h)
    std::optional<std::string> publicKey; // nothing: the build's (update_config.h)
    std::int32_t timeoutMs = 0;           // not 0: replaces the check's and the download's timeouts
};

// Where an administrator turns self-updating off.
inline constexpr const wchar_t* policyKey = L"Software\\Policies\\Varnhold";
inline constexpr const wchar_t* policyValue = L"DisableSelfUpdate";

// The handles a started swap keeps open (the checked download, denying writes and deletion, and
// the script, denying writes) until the system object goes, which for the program is its exit.
struct HeldSwapFiles;

class WindowsSystem final : public System {
public:
    WindowsSystem();
    explicit WindowsSystem(WindowsOptions options);
    ~WindowsSystem() override;
    WindowsSystem(const WindowsSystem&) = delete;
    WindowsSystem& operator=(const WindowsSystem&) = delete;

    Info checkForUpdate(const std::string& requestUrl) noexcept override;
    // Also remembers the written download and its digest for launchScript.
    InstallOutcome installUpdate(const Info& info) noexcept override;
    // The download opened by its fixed name only as a plain file, with writes and deletion
    // denied, read whole from that handle and hashed again (a mismatch removes it: launchRefusal);
    // then update.cmd made under a new unique name beside `scriptPath` (a failure there is a
    // refusal too), kept open against writes,
    // and started as "cmd.exe /d /v:off /c .\<name>" from the script's folder, so no path text
    // passes through cmd's command line; the script goes to the system folder first.
    bool launchScript(const std::string& scriptPath) noexcept override;
    std::string launchRefusal() noexcept override;
    // HKLM\<policyKey> DWORD <policyValue> is not 0.
    bool selfUpdateDisabled() noexcept override;
    // A swap was started and the program should now end promptly.
    bool swapStarted() noexcept;

private:
    WindowsOptions options_;
    std::mutex mutex_; // the fields below
    std::wstring newPath_, exePath_;
    std::string digest_;
    std::string refusal_;
    std::unique_ptr<HeldSwapFiles> held_;
};

// This start is the script's restart of the old executable after a swap that did not happen
// (updateNotInstalledSwitch among the arguments).
bool startedAfterFailedSwap() noexcept;
// Removes a download left beside the running executable ("<exe>.new"), opened by its name only
// as a plain file (a link planted there is left alone). True when none is left.
bool removeLeftoverDownload() noexcept;

} // namespace updater
