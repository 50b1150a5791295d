// Unhandled-exception minidumps in <data folder>\crash. Windows-only.
#pragma once

#include <string>

struct _EXCEPTION_POINTERS;

// The local time a dump's name is stamped with: year, month, day, hour, minute, second.
struct CrashTime {
    unsigned year, month, day, hour, minute, second;
};
using CrashClock = CrashTime (*)() noexcept;

// The machine's local time (GetLocalTime).
CrashTime localCrashTime() noexcept;

// Makes writeCrashDump the process's unhandled-exception filter, naming dumps with `clock`'s time
// (tests hand in a fixed one). Call once, early in start-up.
void installCrashHandler(CrashClock clock = localCrashTime) noexcept;

// The filter: writes crash\crash_YYYYMMDD_hhmmss.dmp (local time, MiniDumpNormal with the
// exception of the crashing thread) and returns EXCEPTION_EXECUTE_HANDLER, so the process ends
// without the system's error dialog. The file is always a new one: when that name is taken (a
// crash earlier in the same second, or anything else put there), crash_YYYYMMDD_hhmmss_1.dmp to
// _9.dmp are tried, and what is already there is left as it was. Failures leave no file and
// change nothing else.
long writeCrashDump(_EXCEPTION_POINTERS* exceptionPointers) noexcept;

// Data folder + "\crash", created if needed.
std::wstring crashFolder();
