#include "ui/font_files.h"

// The native build has no Windows fonts folder: the interface uses the library's font unless a
// font folder is set.
std::string systemFontPath(const char* fileName) {
    return fontInFolder(fileName);
}
