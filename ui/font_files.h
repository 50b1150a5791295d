// Where the system's fonts live.
#pragma once

#include <string>

// Full path of a file in the Windows fonts folder, or empty when the file is missing.
std::string systemFontPath(const char* fileName);
