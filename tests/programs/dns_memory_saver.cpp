// Saves the remembered DNS configuration over and over, alternating between the two memories of
// dns_memory_sets.h, until it is killed:
//   dns_memory_saver <file> <ready event handle>
// The event (inherited, its handle value in decimal) is set once the first save is done, so the
// test kills it in the middle of its saves and not while it starts. Exit code 2 for bad
// arguments, 3 when a save fails.
#include "tests/programs/dns_memory_sets.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) return 2;
    const std::wstring path = argv[1];
    const auto ready =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
    for (unsigned i = 0;; ++i) {
        if (!network::saveDnsMemory(path, dnsmemorysets::memorySet(static_cast<int>(i % 2)))) return 3;
        if (i == 0) SetEvent(ready);
    }
}
