// Ends the way the windowed program does, with a job that shutdown left behind still running:
//   exit_victim end <file>      shuts the jobs down, then ends through endProcess
//   exit_victim return <file>   the same, then returns from main instead (the C runtime's exit)
// A job that finishes appends "stopped\n" to <file> once it is asked to stop, and shutdown waits
// for it. The job left behind (like a latency probe, it does not look at its stop flag) keeps using
// an object that has a static destructor; when it finds that destructor has run under it, it ends
// the process with 3. Exit codes: 0 ended with nothing torn down under the job, 3 torn down under
// it, 4 shutdown did not see the finishing job end, 2 bad arguments.
#include "app/process_end.h"
#include "support/jobs.h"
#include "support/safe_file_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <string>

namespace {

// What the job left behind uses. Its destructor runs with the static destructors at the C
// runtime's exit and waits a moment for the job to come by, as a thread that was using a freed
// object would.
struct Watched {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> noticed{false};
    ~Watched() {
        destroyed = true;
        for (int i = 0; i < 2000 && !noticed; ++i) Sleep(1);
    }
};
Watched watched;

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) return 2;
    const bool end = std::wcscmp(argv[1], L"end") == 0;
    if (!end && std::wcscmp(argv[1], L"return") != 0) return 2;
    const std::wstring file = argv[2];

    // Never destroyed, as the program's own service.
    jobs::JobService& service = *new jobs::JobService;
    std::atomic<bool> leftRunning{false};
    jobs::Job<int> left = service.start<int>(
        [&leftRunning](const jobs::StopToken&) {
            leftRunning = true;
            for (;;) {
                if (watched.destroyed) {
                    watched.noticed = true;
                    TerminateProcess(GetCurrentProcess(), 3);
                }
                Sleep(1);
            }
            return 0;
        },
        jobs::AtExit::Abandon);
    std::atomic<bool> writerRunning{false};
    jobs::Job<bool> writer = service.start<bool>([&writerRunning, file](const jobs::StopToken& stop) {
        writerRunning = true;
        while (!stop.stopRequested()) Sleep(1);
        safefile::Handle out = safefile::openChecked(file, FILE_APPEND_DATA, 0, OPEN_ALWAYS);
        return out.valid() && safefile::writeAll(out.get(), "stopped\n");
    });
    while (!leftRunning || !writerRunning) Sleep(1);

    if (!service.shutdown(std::chrono::milliseconds(10000)) || !writer.ready()) return 4;
    if (end) endProcess(0);
    return 0;
}
