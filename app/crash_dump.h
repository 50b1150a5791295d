// Unhandled-exception minidumps in <data folder>\crash. Windows-only.
#pragma once

#include <string>

struct _EXCEPTION_POINTERS;

// Makes writeCrashDump the process's unhandled-exception filter. Call once, early in start-up.
void installCrashHandler() noexcept;

// The filter: writes crash\crash_YYYYMMDD_hhmmss.dmp (local time, MiniDumpNormal with the
// exception of the crashing thread) and returns EXCEPTION_EXECUTE_HANDLER, so the process ends
// without the system's error dialog. The file is always a new one: when that name is taken (a
// crash earlier in the same second, or anything else put there), crash_YYYYMMDD_hhmmss_1.dmp to
// _9.dmp are tried, and what is already there is left as it was. Failures leave no file and
// change nothing else.
long writeCrashDump(_EXCEPTION_POINTERS* exceptionPointers) noexcept;

// Data folder + "\crash", created if needed.
std::wstring crashFolder();
