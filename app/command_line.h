// Command-line mode: runs without a window when the command line asks for it.
#pragma once

// True when the command line was handled; `exitCode` is then the process exit code.
bool runCommandLineMode(const char* commandLine, int& exitCode) noexcept;
