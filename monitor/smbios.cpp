#include "monitor/smbios.h"

#include <algorithm>
#include <cstdio>

namespace monitor {
namespace {

constexpr std::uint8_t memoryDeviceType = 17;
constexpr std::uint8_t endOfTableType = 127;
// Offsets inside a memory device structure.
constexpr std::size_t sizeOffset = 12;
constexpr std::size_t speedOffset = 21;
constexpr std::size_t configuredSpeedOffset = 32;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The speed a populated memory device contributes: the configured speed when the structure is
// long enough to hold it and it is not 0, else the rated speed. A field is read only when it lies
// wholly inside the formatted part.
int moduleSpeed(std::span<const std::uint8_t> formatted) noexcept {
    const std::size_t length = formatted.size();
    if (length >= configuredSpeedOffset + 2) {
        const std::uint16_t configured = read16(formatted, configuredSpeedOffset);
        if (configured != 0) return configured;
    }
    if (length >= speedOffset + 2) return read16(formatted, speedOffset);
    return 0;
}

} // namespace

SmbiosMemory smbiosMemory(std::span<const std::uint8_t> table) {
    SmbiosMemory memory;
    if (table.size() < smbiosHeaderSize) return memory;
    const std::uint64_t declaredEnd = smbiosHeaderSize + static_cast<std::uint64_t>(read32(table, 4));
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(table.size(), declaredEnd));
    if (end < 12) return memory;
    const std::span<const std::uint8_t> bytes = table.first(end);

    std::size_t at = smbiosHeaderSize;
    // Every structure has a 4-byte header: type, formatted length, 16-bit handle.
    while (end - at >= 4) {
        const std::uint8_t type = bytes[at];
        const std::size_t length = bytes[at + 1];
        if (length <= 3 || length > end - at) break;
        const std::span<const std::uint8_t> formatted = bytes.subspan(at, length);
        if (type == memoryDeviceType && length > 21) {
            ++memory.slots;
            if (read16(formatted, sizeOffset) != 0) {
                ++memory.populated;
                memory.maxSpeed = std::max(memory.maxSpeed, moduleSpeed(formatted));
            }
        }
        if (type == endOfTableType) break;

        // The string set ends at the first pair of zero bytes after the formatted part.
        std::size_t pair = at + length;
        while (pair + 1 < end && !(bytes[pair] == 0 && bytes[pair + 1] == 0)) ++pair;
        if (pair + 1 >= end) break;
        const std::size_t next = pair + 2;
        if (end - next < 6) break;
        at = next;
    }

    char text[48];
    if (memory.slots > 0) {
        std::snprintf(text, sizeof text, "%d / %d", memory.populated, memory.slots);
        memory.ramSlots = text;
    }
    if (memory.maxSpeed > 0) {
        std::snprintf(text, sizeof text, "%d MT/s", memory.maxSpeed);
        memory.ramSpeed = text;
    }
    return memory;
}

} // namespace monitor
