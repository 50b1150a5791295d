// The registry places Varnhold itself writes, so that a restore of originals puts back only what
// the program could have recorded: a line that another program added to backup.dat must never make
// an elevated restore create, change or delete anything else. Built once from the tweak rows
// (value writes, registry-file payloads of both states, network tweaks with the per-interface keys
// of the Nagle tweak), the RAM profile's payloads and the launch-at-startup value, so a new row
// needs no second list. Portable: names are UTF-16 code units, compared as the backup store
// compares them (each unit lower-cased).
#pragma once

#include "registry/backup_format.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace writtenplaces {

// One value the program writes. A level of the key that is exactly `interfaceLevel` stands for
// any braced GUID (the TCP/IP interface of whichever adapter is active at the time of the write).
// `anyValue`: every value of the key (a write whose off state deletes the key remembers every
// value the key holds first).
struct Place {
    backup::Root root = backup::Root::CurrentUser; // CurrentUser or LocalMachine
    std::u16string subKey;
    std::u16string valueName;
    bool anyValue = false;
    bool perUser = false; // written to other users' hives as well (--all-users): a tweak's value
};

inline constexpr std::u16string_view interfaceLevel = u"{interface}";

// Every place, in no particular order (a place may appear more than once).
const std::vector<Place>& places();

// True when a value record (root, subKey, valueName) names a place the program writes: the same
// root, key and value name as a place (letter case ignored), or, under Root::Users, a hive the
// program writes (a real user's SID or the default user hive's mount name) followed by the key
// of a per-user place.
bool isWrittenValue(backup::Root root, std::u16string_view subKey, std::u16string_view valueName);

// True when a created-key record names a key the program may create: the key of such a place or a
// level above it (not the root alone), under Root::Users inside a hive as above.
bool isWrittenKey(backup::Root root, std::u16string_view subKey);

// isWrittenKey for a created-key record, isWrittenValue otherwise.
bool isRestorable(const backup::LineRecord& record);

// Named as backup::recordName and backup::skippedLine name them (registry/backup_format.h).
using backup::recordName;
using backup::skippedLine;

} // namespace writtenplaces
