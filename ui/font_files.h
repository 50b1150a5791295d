// Where the system's fonts live.
#pragma once

#include <string>

// Full path of a file in the Windows fonts folder, or empty when the file is missing. With a
// font folder set (setFontFolder) the file is looked for there instead.
std::string systemFontPath(const char* fileName);

// Headless UI tests draw with the library's own font whatever the machine has installed, so that
// their layouts do not depend on it. On by default.
void setSystemFontsEnabled(bool enabled);
bool systemFontsEnabled();

// Tests and demos that need real glyphs without a Windows fonts folder read the font files from
// `folder` instead (empty: the system's folder again).
void setFontFolder(const std::string& folder);
const std::string& fontFolder();
// Full path of `fileName` in the font folder, or empty when no folder is set or the file is
// missing there.
std::string fontInFolder(const char* fileName);
