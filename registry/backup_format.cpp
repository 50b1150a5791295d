// backup.dat lines, the hexadecimal codec and the store key.
#include "registry/backup_format.h"

#include "support/utf16.h"
#include "support/utf8.h"

#include <climits>
#include <cwctype>

namespace backup {

namespace {

// Turns backup records into text lines and back, and builds the lower-cased keys and readable
// names that identify them. Reading cuts the content at line feeds, splits each line at its bars
// and drops lines that are no record; writing lays out the same fields in the same order. No state
// is kept between calls. Nothing is escaped, so a name must pass fieldSafe before formatLine, or
// the line would split differently when read.
constexpr char kDigits[] = "0123456789abcdef";

// Value of a lower-case hexadecimal digit, or -1.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Spelled out rather than taken from isspace, so the result doesn't depend on the locale or on the
// sign of char.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void appendLowered(std::u16string& out, std::u16string_view text) {
    for (char16_t unit : text) {
        // wint_t is 16-bit on Windows and 32-bit elsewhere.
        const std::uint32_t lowered =
            static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(unit)));
        // One unit in gives one unit out, so the length stays the same; a result too wide for 16
        // bits leaves the original unit.
        out.push_back(lowered <= 0xFFFF ? static_cast<char16_t>(lowered) : unit);
    }
}

} // namespace

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0xAF becomes "af", the order hexDecode expects.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::vector<std::uint8_t> hexDecode(std::string_view digits) {
    std::vector<std::uint8_t> out;
    out.reserve(digits.size() / 2);
    // Comparing i + 1 with the size avoids a subtraction that would wrap on empty input, and drops
    // a last single digit: "0a7" gives just 0x0A.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = digitValue(digits[i]);
        const int low = digitValue(digits[i + 1]);
        // Bytes decoded before the bad pair are kept, so damaged data yields a shorter result, not
        // an error.
        if (high < 0 || low < 0) break;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

std::int32_t parseType(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && isCSpace(field[i])) ++i;
    bool negative = false;
    // The sign is consumed either way, but only '-' sets the flag.
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    // Accumulate the magnitude with a ceiling just above the 32-bit range.
    constexpr std::int64_t kCeiling = static_cast<std::int64_t>(INT32_MAX) + 1;
    std::int64_t magnitude = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (field[i] - '0');
        // Clamping after every digit keeps the next multiplication far inside 64 bits. The ceiling
        // is 2147483648 because INT32_MIN has that magnitude: "-99999999999" ends as -2147483648,
        // while the same digits without a sign are cut to 2147483647 below.
        if (magnitude > kCeiling) magnitude = kCeiling;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

std::optional<LineRecord> parseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        // The rest after the last bar is a field even when empty, so "M|a||-1|" gives five fields,
        // the third and fifth empty.
        if (bar == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    if (fields.size() < 4) return std::nullopt;
    // Names the program never records: no key at all (the root of a hive), or a NUL, where the
    // registry calls would end the name and so reach another key or value than the line names.
    if (fields[1].empty() || fields[1].find('\0') != std::string_view::npos ||
        fields[2].find('\0') != std::string_view::npos)
        return std::nullopt;

    LineRecord record;
    record.localMachine = fields[0] == "M";
    record.users = fields[0] == "H";
    record.subKey = std::string(fields[1]);
    record.valueName = std::string(fields[2]);
    record.type = parseType(fields[3]);
    // A missing or too short data field leaves the data empty and the record valid.
    if (fields.size() >= 5 && fields[4].size() >= 2) record.data = hexDecode(fields[4]);
    record.createdKey = fields.size() >= 6 && fields[5] == kCreatedKeyMarker;
    return record;
}

bool fieldSafe(std::string_view text) {
    return text.find_first_of("|\n") == std::string_view::npos;
}

std::string formatLine(const LineRecord& record) {
    std::string line;
    line.reserve(record.subKey.size() + record.valueName.size() + record.data.size() * 2 + 20);
    // The enum's values are the root letters themselves, so the cast yields the field.
    line += static_cast<char>(rootOf(record));
    line += '|';
    line += record.subKey;
    line += '|';
    line += record.valueName;
    line += '|';
    line += std::to_string(record.type);
    // This bar is written even when there is no data, which keeps the marker in sixth place: a
    // created key gives "U|Software\X||-1||key".
    line += '|';
    line += hexEncode(record.data);
    if (record.createdKey) {
        line += '|';
        line += kCreatedKeyMarker;
    }
    line += '\n';
    return line;
}

// The views point into the content, so the caller must keep it alive and unchanged while using
// them.
std::vector<std::string_view> completeLines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = content.find('\n', start);
        if (feed == std::string_view::npos) break;
        lines.push_back(content.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

std::size_t completeLength(std::string_view content) {
    const std::size_t feed = content.rfind('\n');
    // For "ab\ncd" the feed is at 2, so the length is 3 and "cd" is cut off.
    return feed == std::string_view::npos ? 0 : feed + 1;
}

std::vector<LineRecord> parseFile(std::string_view content) {
    std::vector<LineRecord> records;
    for (std::string_view line : completeLines(content)) {
        if (auto record = parseLine(line)) records.push_back(std::move(*record));
    }
    return records;
}

// The users flag is tested first and wins if both flags are set.
Root rootOf(const LineRecord& record) noexcept {
    if (record.users) return Root::Users;
    return record.localMachine ? Root::LocalMachine : Root::CurrentUser;
}

std::u16string backupKey(bool localMachine, std::u16string_view subKey, std::u16string_view valueName) {
    return backupKey(localMachine ? Root::LocalMachine : Root::CurrentUser, subKey, valueName);
}

std::u16string backupKey(Root root, std::u16string_view subKey, std::u16string_view valueName) {
    std::u16string key;
    // The 3 is the root letter and two bars.
    key.reserve(subKey.size() + valueName.size() + 3);
    // LocalMachine, "Software\A" and "B" give "M|software\a|b", so spellings that differ only in
    // case share one key.
    key += static_cast<char16_t>(root);
    key += u'|';
    appendLowered(key, subKey);
    key += u'|';
    appendLowered(key, valueName);
    return key;
}

namespace {

// The text as UTF-8 with control characters (and the line and paragraph separators) shown as '?'.
void appendShown(std::string& out, std::u16string_view text) {
    utf16::forEachCode(text, [&](char32_t code, std::size_t) {
        // Replaced before encoding, because a line break in a name would split the history line.
        if (code < 0x20 || code == 0x7F || code == 0x85 || code == 0x2028 || code == 0x2029) code = '?';
        utf8::append(out, code);
    });
}

} // namespace

std::string recordName(const LineRecord& record) {
    std::string out;
    switch (rootOf(record)) {
    case Root::LocalMachine:
        out = "HKLM\\";
        break;
    case Root::Users:
        out = "HKU\\";
        break;
    case Root::CurrentUser:
        out = "HKCU\\";
        break;
    }
    appendShown(out, utf16::fromUtf8(record.subKey));
    // A created key has no value, so it returns before the empty name could be shown as
    // "(default)".
    if (record.createdKey) return out + " (key)";
    out += " : ";
    if (record.valueName.empty()) return out + "(default)";
    appendShown(out, utf16::fromUtf8(record.valueName));
    return out;
}

std::string skippedLine(const std::vector<std::string>& names, std::size_t shown) {
    std::string out = "Restore skipped " + std::to_string(names.size()) +
                      (names.size() == 1 ? " record" : " records") + " not written by Varnhold: ";
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
        if (i > 0) out += "; ";
        out += names[i];
    }
    // The comparison keeps the unsigned subtraction from wrapping; 25 names with 20 shown end in
    // "; and 5 more".
    if (names.size() > shown) out += "; and " + std::to_string(names.size() - shown) + " more";
    return out;
}

} // namespace backup
