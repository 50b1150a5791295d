// The updater's side on the machine: WinHTTP through support/https.h, CNG for the signed
// manifest, the ".new" file beside the executable, update.cmd in the data folder and its start
// through cmd.exe from the system folder. Windows-only (updater_win32.cpp); the header is portable.
#pragma once

#include "updater/updater_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace updater {

// What tests change; the program uses the defaults.
struct WindowsOptions {
    std::wstring executablePath;          // empty: the running executable (GetModuleFileNameW)
    std::wstring dataFolder;              // empty: the data folder (storage/data_folder.h)
    std::optional<std::string> publicKey; // nothing: the build's (update_config.h)
    std::int32_t timeoutMs = 0;           // not 0: replaces the check's and the download's timeouts
};

class WindowsSystem final : public System {
public:
    WindowsSystem() = default;
    explicit WindowsSystem(WindowsOptions options) : options_(std::move(options)) {}

    Info checkForUpdate(const std::string& requestUrl) noexcept override;
    InstallOutcome installUpdate(const Info& info) noexcept override;
    bool launchScript(const std::string& scriptPath) noexcept override;

private:
    WindowsOptions options_;
};

} // namespace updater
