// What the result of creating the single-instance mutex means for this process. Portable: the
// Windows error codes that matter are given by value.
#pragma once

namespace instance {

inline constexpr unsigned long kErrorAccessDenied = 5;    // ERROR_ACCESS_DENIED
inline constexpr unsigned long kErrorAlreadyExists = 183; // ERROR_ALREADY_EXISTS

enum class Claim {
    First,     // this process created the mutex: it is the instance that runs
    Another,   // another instance holds the mutex (whether or not this process may open it)
    Unguarded, // the mutex could not be created for another reason: run without the guard
};

// gotHandle: CreateMutexW returned a handle; lastError: GetLastError() right after it.
// A mutex made by an elevated instance cannot be opened by an unelevated start, which then gets
// no handle and ERROR_ACCESS_DENIED: that is another instance too.
Claim classifyMutexCreate(bool gotHandle, unsigned long lastError) noexcept;

} // namespace instance
