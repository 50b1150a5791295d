// A seam for the crash-safety tests: every change the program makes to the registry, to its own
// files (backup.dat, history.log, the ini files) and every system command a tweak runs
// reports itself here once it is done. The tests install a hook that ends the process after the
// k-th change, for every k of a run. Nothing is installed in the shipped program, where a change
// costs one atomic load.
//
// Portable; built for Windows and natively.
#pragma once

namespace writehook {

// What was changed, for the hook's log: "registry", "backup", "history", "file" or "command".
using Hook = void (*)(const char* what) noexcept;

// Installs `hook` for the whole process (nullptr removes it). Returns the previous one.
Hook install(Hook hook) noexcept;

// Called by the writers after each completed change.
void noteWrite(const char* what) noexcept;

} // namespace writehook
