// The memory modules from the raw SMBIOS table: how many slots the board has, how many hold a
// module, and the fastest module's speed. The system side reads the table with
// GetSystemFirmwareTable('RSMB'); the walk here trusts none of its lengths. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace monitor {

// Bytes of the raw SMBIOS header in front of the structure table; its 32-bit field at byte 4 is
// the length of the table.
inline constexpr std::size_t smbiosHeaderSize = 8;

struct SmbiosMemory {
    int slots = 0;                // memory device structures (type 17)
    int populated = 0;            // of those, the ones with a module (Size not 0)
    int maxSpeed = 0;             // MT/s, the largest configured (or else rated) speed of a module
    std::string ramSpeed = "N/A"; // "%d MT/s" when a speed was seen
    std::string ramSlots = "N/A"; // "%d / %d" (populated / slots) when a slot was seen
};

// Walks the structures of a raw SMBIOS table (header included). A structure whose formatted part
// is 3 bytes or less or runs past the end, a string set without its closing pair of zero bytes,
// fewer than 6 bytes after a string set and the end-of-table structure (type 127) end the walk;
// what was counted until then stays.
SmbiosMemory smbiosMemory(std::span<const std::uint8_t> table);

} // namespace monitor
