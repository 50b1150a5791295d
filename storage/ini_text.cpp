#include "storage/ini_text.h"

#include "support/utf16.h"

#include <cstddef>
#include <cstdint>

namespace ini {
namespace {

bool isBlank(char16_t c) noexcept {
    return c == u' ' || c == u'\t';
}

std::u16string_view trimmed(std::u16string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char16_t folded(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

// The name of a section line ("[name]" after optional blanks), or false for any other line.
bool sectionName(std::u16string_view line, std::u16string_view& name) noexcept {
    line = trimmed(line);
    if (line.empty() || line.front() != u'[') return false;
    const std::size_t close = line.find(u']');
    if (close == std::u16string_view::npos) return false;
    name = trimmed(line.substr(1, close - 1));
    return true;
}

// The key of an entry line (the text before its first '=', trimmed), or false when it has none.
bool keyOf(std::u16string_view line, std::u16string_view& key) noexcept {
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) return false;
    key = trimmed(line.substr(0, equals));
    return true;
}

// A key or value on one line: line breaks become spaces.
std::u16string oneLine(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c == u'\r' || c == u'\n') c = u' ';
    return out;
}

std::u16string entryLine(const Entry& entry) {
    return oneLine(entry.key) + u'=' + oneLine(entry.value);
}

std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(u'\n');
        std::u16string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::u16string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::u16string decodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t at = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++at) {
            if (at >= bytes.size() || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(bytes[at]) & 0x3F);
        }
        if (!valid || code < least || code > 0x10FFFF || utf16::isSurrogate(code)) {
            // Go on after what was looked at: a broken sequence ends at the byte that broke it.
            out += u'\uFFFD';
            i = at;
            continue;
        }
        utf16::append(out, code);
        i = at;
    }
    return out;
}

} // namespace

Encoding encodingOf(std::string_view bytes) noexcept {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Encoding::Utf8;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Encoding::Utf16Le;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Encoding::Utf16Be;
    return Encoding::Narrow;
}

std::u16string decodeText(std::string_view bytes, Encoding encoding) {
    std::u16string out;
    switch (encoding) {
    case Encoding::Narrow:
        out.reserve(bytes.size());
        for (const char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
        return out;
    case Encoding::Utf8:
        return decodeUtf8(bytes.substr(3));
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool little = encoding == Encoding::Utf16Le;
        out.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            out += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        }
        return out;
    }
    }
    return out;
}

std::u16string setValues(std::u16string_view text, std::u16string_view section, const Entries& entries) {
    const std::vector<std::u16string_view> lines = splitLines(text);

    // The first section of the name: its header line and the line after its last non-empty one.
    std::size_t header = lines.size();
    std::size_t sectionEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::u16string_view name;
        if (!sectionName(lines[i], name)) continue;
        if (header == lines.size()) {
            if (sameName(name, section)) header = i;
        } else {
            sectionEnd = i;
            break;
        }
    }
    std::size_t insertAt = sectionEnd;
    if (header != lines.size()) {
        insertAt = header + 1;
        for (std::size_t i = header + 1; i < sectionEnd; ++i)
            if (!trimmed(lines[i]).empty()) insertAt = i + 1;
    }

    // Which line each entry replaces (the first with its key), or none.
    std::vector<std::size_t> replaces(entries.size(), lines.size());
    if (header != lines.size()) {
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::u16string key = oneLine(trimmed(entries[e].key));
            for (std::size_t i = header + 1; i < sectionEnd; ++i) {
                std::u16string_view lineKey;
                if (keyOf(lines[i], lineKey) && sameName(lineKey, key)) {
                    replaces[e] = i;
                    break;
                }
            }
        }
    }

    std::u16string out;
    out.reserve(text.size() + 64 * entries.size());
    const auto addLine = [&out](std::u16string_view line) {
        out += line;
        out += u"\r\n";
    };
    const auto addNewEntries = [&] {
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (replaces[e] == lines.size()) addLine(entryLine(entries[e]));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (header != lines.size() && i == insertAt) addNewEntries();
        std::size_t replacedBy = entries.size();
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (replaces[e] == i) replacedBy = e;
        if (replacedBy != entries.size()) {
            addLine(entryLine(entries[replacedBy]));
        } else {
            addLine(lines[i]);
        }
    }
    if (header == lines.size()) {
        addLine(u"[" + oneLine(section) + u"]");
        addNewEntries();
    } else if (insertAt == lines.size()) {
        addNewEntries();
    }
    return out;
}

bool isAscii(std::u16string_view text) noexcept {
    for (const char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string narrowBytes(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (const char16_t c : units) out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
}

std::string utf16Bytes(std::u16string_view text) {
    std::string out;
    out.reserve(2 + 2 * text.size());
    out += "\xFF\xFE";
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

} // namespace ini
