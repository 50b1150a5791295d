// Reads a registry-file text ("Windows Registry Editor Version 5.00" format): the values it names,
// so that their originals can be recorded before anything changes, and the changes it makes, which
// the registry layer applies (registry.h). Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regtext {

// A value the text sets or deletes. Names are UTF-8; an empty valueName is the key's default
// value ("@=").
struct NamedValue {
    bool localMachine = false; // HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
    std::string subKey;
    std::string valueName;

    bool operator==(const NamedValue&) const = default;
};

// Every value named under a [HKEY_LOCAL_MACHINE\...] or [HKEY_CURRENT_USER\...] section, in
// text order: "name"=... lines (deletions "name"=- included) and @=... lines. Key deletions
// ([-...]), other roots and lines outside such a section name nothing. Lines end with a line
// feed, optionally preceded by a carriage return. In quoted names a backslash before a double
// quote or a backslash escapes it (as reg.exe reads them); any other backslash is kept as
// written. A name without its closing quote is skipped.
std::vector<NamedValue> namedValues(std::string_view text);

// True when `text` starts with `upperPrefix` (upper-case ASCII), ASCII letters in any case: how
// registry files name their roots.
bool startsWithNoCase(std::string_view text, std::string_view upperPrefix);

// One change a registry-file text makes, in text order. Names and texts are UTF-8; an empty
// valueName is the key's default value.
enum class EditKind : std::uint8_t {
    CreateKey,   // a section: its key (and the levels above it) is created when missing
    SetDword,    // "name"=dword:x
    SetString,   // "name"="text" (REG_SZ)
    DeleteValue, // "name"=- (a value that is not there is no failure)
};

struct Edit {
    EditKind kind = EditKind::CreateKey;
    bool localMachine = false; // HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
    std::string subKey;
    std::string valueName;   // unused for CreateKey
    std::uint32_t dword = 0; // SetDword
    std::string text;        // SetString, unescaped

    bool operator==(const Edit&) const = default;
};

// The changes of a whole text, or none when any part of it is not understood, so that a text is
// applied completely or not at all. Understood: the first line "Windows Registry Editor Version
// 5.00"; empty lines and ";" comments; "[HKEY_LOCAL_MACHINE\key]" and "[HKEY_CURRENT_USER\key]"
// sections (roots in any letter case, no empty key level); in a section, "name"= or @= followed
// by dword: with one to eight hexadecimal digits, a double-quoted text, or - . Quoted names and
// texts unescape as namedValues reads names. Not understood, among others: key deletions
// ([-...]), other roots, other value types (hex:, hex(n):), values outside a section, anything
// after a value.
std::optional<std::vector<Edit>> parseEdits(std::string_view text);

} // namespace regtext
