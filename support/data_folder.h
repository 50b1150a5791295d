// The per-user data folder: %APPDATA%\Varnhold (or .\Varnhold when APPDATA is missing or too
// long). Windows-only.
#pragma once

#include <string>

// Computed and created once (thread-safe); every call returns a copy. No trailing backslash.
std::wstring dataFolder();
