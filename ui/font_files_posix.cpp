#include "ui/font_files.h"

// The native build has no Windows fonts folder: the interface uses the library's font.
std::string systemFontPath(const char*) {
    return {};
}
