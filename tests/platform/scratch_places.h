// The backup store restores only places the program writes. The platform tests and the programs
// they start also record and restore scratch keys of their own, under Software\VarnholdTest (in
// HKCU, HKLM and other users' hives): their stores take this wider check, and every platform test
// process puts it on the process-wide store before its first test.
#pragma once

#include "registry/backup_format.h"
#include "tweaks/written_places.h"

#include <cctype>
#include <string>
#include <string_view>

namespace scratchplaces {

inline bool isScratchOrWritten(const backup::LineRecord& record) {
    if (writtenplaces::isRestorable(record)) return true;
    std::string key;
    for (char c : record.subKey)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (record.users) {
        const std::size_t slash = key.find('\\');
        if (slash == std::string::npos) return false;
        key.erase(0, slash + 1);
    }
    constexpr std::string_view base = "software\\varnholdtest";
    return key == base || (key.size() > base.size() && key.starts_with(base) && key[base.size()] == '\\');
}

} // namespace scratchplaces
