// The end of the windowed program's process.
#pragma once

// Ends the process at once with `exitCode`. No static destructor, exit handler or library detach
// code runs after it, so nothing is torn down under a job that shutdown left behind (a latency
// probe waiting for its echo): such a job is simply stopped with the process. Call it once every
// job that writes has ended; what they wrote through the system is complete by then.
[[noreturn]] void endProcess(unsigned exitCode) noexcept;
