/*
 * Finds a font file in the override folder or the Windows one.
 */
#include "ui/font_files.h"

#include <windows.h>

std::string systemFontPath(const char* fileName) {
    if (!fontFolder().empty()) return fontInFolder(fileName);
    char dir[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    // A too small buffer yields the size needed, not a length.
    if (n == 0 || n >= MAX_PATH) return {};
    std::string path = std::string(dir, n) + "\\Fonts\\" + fileName;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    return path;
}
