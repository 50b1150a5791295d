#include "ui/font_files.h"

namespace {
bool gSystemFonts = true;
}

void setSystemFontsEnabled(bool enabled) {
    gSystemFonts = enabled;
}

bool systemFontsEnabled() {
    return gSystemFonts;
}
