// Sizes as the pages show them. Portable.
#pragma once

#include <string>

namespace sizetext {

// "%.2f GB" of mb / 1024 from 1024 MB up, else "%.0f MB".
std::string formatMegabytes(double mb);

} // namespace sizetext
