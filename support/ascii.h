// ASCII letter case: folding A-Z and a-z only, the same in every locale, for names the program
// compares itself (process and package names, keys, switches, versions, search texts). Any other
// character is left as it is. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ascii {

template <typename Char> constexpr Char lower(Char c) noexcept {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char> constexpr Char upper(Char c) noexcept {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char> std::basic_string<Char> lowered(std::basic_string_view<Char> text) {
    std::basic_string<Char> out(text);
    for (Char& c : out) c = lower(c);
    return out;
}
inline std::string lowered(std::string_view text) {
    return lowered<char>(text);
}
inline std::wstring lowered(std::wstring_view text) {
    return lowered<wchar_t>(text);
}

// Same length and the same characters after folding.
template <typename Char>
constexpr bool equalNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
constexpr bool equalNoCase(std::string_view a, std::string_view b) noexcept {
    return equalNoCase<char>(a, b);
}
constexpr bool equalNoCase(std::wstring_view a, std::wstring_view b) noexcept {
    return equalNoCase<wchar_t>(a, b);
}

// True when `needle` occurs in `text` after folding both (an empty needle occurs everywhere).
template <typename Char>
constexpr bool containsNoCase(std::basic_string_view<Char> text,
                              std::basic_string_view<Char> needle) noexcept {
    if (needle.size() > text.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (equalNoCase(text.substr(at, needle.size()), needle)) return true;
    return false;
}
constexpr bool containsNoCase(std::string_view text, std::string_view needle) noexcept {
    return containsNoCase<char>(text, needle);
}

} // namespace ascii
