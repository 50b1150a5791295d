#include "support/utf16.h"

#include "support/utf8.h"

namespace utf16 {

namespace {

template <typename Char> std::string utf8Of(std::basic_string_view<Char> text) {
    std::string out;
    out.reserve(text.size());
    forEachCode(text, [&](char32_t code, std::size_t) { utf8::append(out, code); });
    return out;
}

} // namespace

std::string toUtf8(std::u16string_view text) {
    return utf8Of(text);
}

std::string toUtf8(std::wstring_view text) {
    return utf8Of(text);
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = replacement;
        std::size_t length = 1;
        if (byte < 0x80) {
            code = byte;
        } else {
            const std::size_t need = byte >= 0xF0 && byte < 0xF5 ? 4
                                     : byte >= 0xE0              ? 3
                                     : byte >= 0xC2              ? 2
                                                                 : 0;
            if (need != 0 && byte < 0xF5 && i + need <= text.size()) {
                std::uint32_t value = byte & (0x7Fu >> need);
                bool good = true;
                for (std::size_t k = 1; k < need && good; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    good = (next & 0xC0) == 0x80;
                    value = (value << 6) | (next & 0x3F);
                }
                const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (good && value >= least && value <= 0x10FFFF && !isSurrogate(value)) {
                    code = value;
                    length = need;
                }
            }
        }
        append(out, code);
        i += length;
    }
    return out;
}

} // namespace utf16
