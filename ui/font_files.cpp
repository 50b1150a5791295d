/*
 * Holds the system-font switch and the override folder as plain globals, and looks up font files
 * in that folder.
 */
#include "ui/font_files.h"

#include <filesystem>
#include <system_error>

namespace {
bool gSystemFonts = true;
std::string gFontFolder;
} // namespace

void setSystemFontsEnabled(bool enabled) {
    gSystemFonts = enabled;
}

bool systemFontsEnabled() {
    return gSystemFonts;
}

void setFontFolder(const std::string& folder) {
    gFontFolder = folder;
}

const std::string& fontFolder() {
    return gFontFolder;
}

std::string fontInFolder(const char* fileName) {
    if (gFontFolder.empty()) return {};
    const std::filesystem::path path = std::filesystem::path(gFontFolder) / fileName;
    std::error_code error;
    // The error_code overload makes a missing or unreadable path come back as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error)) return {};
    return path.string();
}
