// Reads a registry-file text ("Windows Registry Editor Version 5.00" format) for the values it
// names, so that their originals can be recorded before reg.exe imports it. Portable.
#pragma once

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

} // namespace regtext
