#include "app/process_end.h"

#include <windows.h>

void endProcess(unsigned exitCode) noexcept {
    // Not ExitProcess: it runs the static destructors and every library's detach code, and under
    // Wine the other threads may still run meanwhile (their end is signalled, not awaited): a job
    // left behind then runs into freed objects, or is ended holding the heap's lock that the detach
    // code waits for, and the process crashes or never ends.
    TerminateProcess(GetCurrentProcess(), exitCode);
    ExitProcess(exitCode); // only when the system refused to end this process
}
