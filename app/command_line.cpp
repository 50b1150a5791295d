#include "app/command_line.h"

// No command-line actions exist yet: every command line starts the window.
bool runCommandLineMode(const char*, int&) noexcept { return false; }
