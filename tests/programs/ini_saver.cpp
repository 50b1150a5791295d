// Saves one of the program's INI files over and over, alternating between the two sets of
// ini_saver_sets.h, until it is killed:
//   ini_saver settings|report|tools|services <file> <ready event handle>
// The event (inherited, its handle value in decimal) is set once the first save is done, so the
// test kills it in the middle of its saves and not while it starts. Exit code 2 for bad
// arguments, 3 when a save fails.
#include "tests/programs/ini_saver_sets.h"

#include "storage/settings.h"
#include "tools/processes.h"
#include "tools/services.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

namespace {

template <class Save> int saveForever(HANDLE ready, Save&& save) {
    for (unsigned i = 0;; ++i) {
        if (!save(static_cast<int>(i % 2))) return 3;
        if (i == 0) SetEvent(ready);
    }
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4) return 2;
    const std::wstring kind = argv[1];
    const std::wstring path = argv[2];
    const auto ready =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[3], nullptr, 10)));

    if (kind == L"settings") {
        return saveForever(ready, [&](int which) {
            const SettingsFile file = inisaver::settingsSet(which);
            settings() = file.values;
            return saveSettingsTo(path, file.language, file.accent);
        });
    }
    if (kind == L"report") {
        return saveForever(
            ready, [&](int which) { return reportSetLastRamGainMB(path, inisaver::ramGainSetMb(which)); });
    }
    if (kind == L"tools") {
        const std::unique_ptr<tools::ProcessesSystem> system = tools::makeProcessesSystem(path);
        return saveForever(
            ready, [&](int which) { return system->saveGameModeSettings(inisaver::gameModeSet(which)); });
    }
    if (kind == L"services") {
        const std::unique_ptr<tools::ServicesSystem> system = tools::makeServicesSystem(path);
        return saveForever(ready, [&](int which) {
            system->rememberStartType(inisaver::rememberedService, inisaver::startTypeSet(which));
            return true;
        });
    }
    return 2;
}
