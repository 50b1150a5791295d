// Asks for the data folder and writes what it got to a file, one path per line (UTF-16).
//   data_folder_probe <output file>              one call on the main thread
//   data_folder_probe <output file> <threads>    that many threads released at once, one call each
// Exit code 0, or 2 for bad arguments and 3 when the output cannot be written.
#include "support/data_folder.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 2;
    if (argc < 2) return 2;
    const int threadCount = argc >= 3 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 0;
    if (threadCount < 0 || threadCount > 64) return 2;

    std::vector<std::wstring> results;
    if (threadCount == 0) {
        results.push_back(dataFolder());
    } else {
        results.resize(static_cast<std::size_t>(threadCount));
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                results[static_cast<std::size_t>(i)] = dataFolder();
            });
        }
        while (ready.load() < threadCount) std::this_thread::yield();
        go.store(true);
        for (std::thread& t : threads) t.join();
    }

    std::wstring text;
    for (const std::wstring& r : results) text += r + L"\n";
    const HANDLE out =
        CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const BOOL ok = WriteFile(out, text.data(), bytes, &written, nullptr);
    CloseHandle(out);
    return ok && written == bytes ? 0 : 3;
}
