// Where the system's fonts live.
#pragma once

#include <string>

// Full path of a file in the Windows fonts folder, or empty when the file is missing.
std::string systemFontPath(const char* fileName);

// Headless UI tests draw with the library's own font whatever the machine has installed, so that
// their layouts do not depend on it. On by default.
void setSystemFontsEnabled(bool enabled);
bool systemFontsEnabled();
