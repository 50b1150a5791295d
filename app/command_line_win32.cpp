// The command-line mode on Windows: the process's arguments, and the tweak engine's real system
// side for the job.
#include <windows.h>

#include <shellapi.h>

#include "app/command_line.h"
#include "tweaks/tweaks_system.h"

#include <string>
#include <vector>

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
        tweaks::WindowsSystem system;
        return cli::runRequest(cli::parseArguments(arguments), system, exitCode);
    } catch (...) {
        return false;
    }
}
