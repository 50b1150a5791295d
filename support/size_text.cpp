#include "support/size_text.h"

#include <cstdio>

namespace sizetext {

std::string formatMegabytes(double mb) {
    char text[64];
    if (mb >= 1024.0) {
        std::snprintf(text, sizeof(text), "%.2f GB", mb / 1024.0);
    } else {
        std::snprintf(text, sizeof(text), "%.0f MB", mb);
    }
    return text;
}

} // namespace sizetext
