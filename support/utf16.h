// UTF-16 code units in portable code: decoding them into code points, building them from UTF-8
// and widening the tables' char16_t texts into wchar_t for the Windows side. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf16 {

inline constexpr char32_t replacement = 0xFFFD;

constexpr bool isHighSurrogate(std::uint32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(std::uint32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool isSurrogate(std::uint32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// One decoded code point and the number of code units it took (1 or 2).
struct Decoded {
    char32_t code;
    std::size_t length;
};

// The code point that starts at text[at] (at < text.size()). Units of 16 bits (char16_t, wchar_t
// on Windows) are UTF-16: a high surrogate followed by a low one makes one code point of two
// units, a surrogate standing alone is U+FFFD of one unit. Units of 32 bits (wchar_t elsewhere,
// char32_t) are code points: a surrogate or a unit above 0x10FFFF is U+FFFD.
template <typename Char>
constexpr Decoded decodeAt(std::basic_string_view<Char> text, std::size_t at) noexcept {
    const auto unit = static_cast<std::uint32_t>(text[at]);
    if (sizeof(Char) == 2 && isHighSurrogate(unit) && at + 1 < text.size()) {
        const auto next = static_cast<std::uint32_t>(text[at + 1]);
        if (isLowSurrogate(next))
            return {static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)), 2};
    }
    if (isSurrogate(unit) || unit > 0x10FFFF) return {replacement, 1};
    return {static_cast<char32_t>(unit), 1};
}

// Calls visit(code, length) for each code point of the text in order (decodeAt's rules).
template <typename Char, typename Visit>
constexpr void forEachCode(std::basic_string_view<Char> text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        visit(d.code, d.length);
        i += d.length;
    }
}

// UTF-8 of the text, decoded by decodeAt's rules (so never a surrogate in the output).
std::string toUtf8(std::u16string_view text);
std::string toUtf8(std::wstring_view text);

// Appends one code point (at most 0x10FFFF) as one or two units.
inline void append(std::u16string& out, std::uint32_t code) {
    if (code >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

// UTF-16 of UTF-8 text; a byte that starts no well-formed sequence (overlong forms, surrogates
// and code points above 0x10FFFF included) becomes one U+FFFD and decoding goes on at the next byte.
std::u16string fromUtf8(std::string_view text);

// A table text as a std::wstring (each UTF-16 unit copied into one wchar_t).
inline std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace utf16
