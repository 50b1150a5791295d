// What the fuzz targets share: the check that ends the run when an invariant fails (libFuzzer
// keeps the input as a crash), and the reading of input bytes as UTF-16 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzzsupport {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Each byte is one unit, except that 0xFE takes the next two bytes as one unit (low byte first),
// so short inputs reach every UTF-16 unit.
inline std::wstring wideOf(std::string_view bytes) {
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFE && i + 2 < bytes.size()) {
            out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                        (static_cast<unsigned char>(bytes[i + 2]) << 8));
            i += 2;
        } else {
            out += static_cast<wchar_t>(b);
        }
    }
    return out;
}

} // namespace fuzzsupport
