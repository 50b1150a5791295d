#include "monitor/smbios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using monitor::SmbiosMemory;
using monitor::smbiosMemory;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// One structure: header (type, formatted length, handle), the rest of the formatted part zeroed
// unless filled, then the string set ("\0\0" when there are no strings).
struct Structure {
    Bytes formatted;
    std::vector<std::string> strings;

    Structure(std::uint8_t type, std::uint8_t length) : formatted(length < 4 ? 4 : length, 0) {
        formatted[0] = type;
        formatted[1] = length;
    }
    Bytes bytes() const {
        Bytes out = formatted;
        for (const std::string& s : strings) {
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
        if (strings.empty()) out.push_back(0);
        out.push_back(0);
        return out;
    }
};

// A memory device (type 17) with a module of sizeMB (0: empty slot), its rated speed and its
// configured speed (read only from a formatted length of 34 on).
Structure memoryDevice(std::uint16_t sizeMB, std::uint16_t speed, std::uint16_t configured = 0,
                       std::uint8_t length = 40) {
    Structure s(17, length);
    if (length >= 14) put16(s.formatted, 12, sizeMB);
    if (length >= 23) put16(s.formatted, 21, speed);
    if (length >= 34) put16(s.formatted, 32, configured);
    s.strings = {"DIMM_A1", "BANK 0", "Maker"};
    return s;
}

Structure endOfTable() {
    return Structure(127, 4);
}

Structure bios() {
    Structure s(0, 24);
    s.strings = {"Vendor", "1.2.3", "01/01/2024"};
    return s;
}

// The raw table: 8-byte header whose length field covers the structures (or `declared`).
Bytes table(std::initializer_list<Structure> structures, std::int64_t declared = -1) {
    Bytes body;
    for (const Structure& s : structures) {
        const Bytes b = s.bytes();
        body.insert(body.end(), b.begin(), b.end());
    }
    const std::uint32_t length =
        declared < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(declared);
    Bytes out(8 + body.size(), 0);
    out[1] = 3; // SMBIOS 3.4
    out[2] = 4;
    for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
    std::copy(body.begin(), body.end(), out.begin() + 8);
    return out;
}

// Sets the header's length field to cover everything after the header.
void setDeclaredLength(Bytes& t) {
    const auto length = static_cast<std::uint32_t>(t.size() - 8);
    for (int k = 0; k < 4; ++k) t[4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
}

SmbiosMemory walk(const Bytes& t) {
    return smbiosMemory(t);
}

void expectCounts(const SmbiosMemory& m, int slots, int populated, int speed) {
    EXPECT_EQ(m.slots, slots);
    EXPECT_EQ(m.populated, populated);
    EXPECT_EQ(m.maxSpeed, speed);
}

TEST(Smbios, TwoOfFourSlotsPopulatedWithTheFastestSpeed) {
    const SmbiosMemory m = walk(table({bios(), memoryDevice(8192, 2666, 2666), memoryDevice(0, 0),
                                       memoryDevice(8192, 3200, 3200), memoryDevice(0, 0), endOfTable()}));
    expectCounts(m, 4, 2, 3200);
    EXPECT_EQ(m.ramSlots, "2 / 4");
    EXPECT_EQ(m.ramSpeed, "3200 MT/s");
}

TEST(Smbios, ConfiguredSpeedWinsOverRatedSpeedWhenPresent) {
    struct Case {
        Structure device;
        int speed;
    };
    const Case cases[] = {
        {memoryDevice(16384, 3600, 3200), 3200},  // configured below rated
        {memoryDevice(16384, 3600, 0), 3600},     // configured not reported
        {memoryDevice(16384, 2400, 0, 34), 2400}, // shortest length holding the configured field
        {memoryDevice(16384, 2400, 2133, 34), 2133},
        {memoryDevice(16384, 2133, 0, 27), 2133}, // SMBIOS 2.3 layout: no configured field
        {memoryDevice(16384, 0, 0), 0},           // no speed at all
        {memoryDevice(0, 3600, 3200), 0},         // empty slot: its speed does not count
    };
    for (const Case& c : cases) {
        const SmbiosMemory m = walk(table({c.device, endOfTable()}));
        EXPECT_EQ(m.maxSpeed, c.speed);
        EXPECT_EQ(m.ramSpeed, c.speed > 0 ? std::to_string(c.speed) + " MT/s" : "N/A");
        EXPECT_EQ(m.slots, 1);
    }
}

TEST(Smbios, WithoutMemoryDevicesBothTextsStayNA) {
    Structure processor(4, 48);
    processor.strings = {"CPU0"};
    const SmbiosMemory m = walk(table({bios(), processor, Structure(16, 23), endOfTable()}));
    expectCounts(m, 0, 0, 0);
    EXPECT_EQ(m.ramSlots, "N/A");
    EXPECT_EQ(m.ramSpeed, "N/A");

    // A type-17 structure of 21 bytes or less is too short to be a memory device.
    expectCounts(walk(table({memoryDevice(8192, 3200, 0, 21), endOfTable()})), 0, 0, 0);
    expectCounts(walk(table({memoryDevice(8192, 3200, 0, 22), endOfTable()})), 1, 1, 0);
}

TEST(Smbios, EndOfTableStopsTheWalk) {
    expectCounts(
        walk(table({memoryDevice(4096, 2400), endOfTable(), memoryDevice(4096, 3200), endOfTable()})), 1, 1,
        2400);
}

TEST(Smbios, MalformedTablesStopCleanlyKeepingWhatWasCounted) {
    const Structure good = memoryDevice(8192, 2400);
    const Structure later = memoryDevice(8192, 3200);

    // A formatted length of 3 or less. Each bad structure is followed by a string set so that a
    // walk taking its length at face value would land on `later` and count it.
    for (const std::uint8_t length : {0, 1, 2, 3}) {
        Bytes t = table({good});
        Bytes bad = {1, length};
        bad.resize(std::max<std::size_t>(length, 2) + 2, 0);
        t.insert(t.end(), bad.begin(), bad.end());
        for (const Structure& s : {later, endOfTable()}) {
            const Bytes b = s.bytes();
            t.insert(t.end(), b.begin(), b.end());
        }
        setDeclaredLength(t);
        expectCounts(walk(t), 1, 1, 2400);
    }

    // A structure whose formatted part runs past the end of the buffer.
    {
        Bytes t = table({good, later});
        t.resize(8 + good.bytes().size() + 30); // `later` has 40 formatted bytes
        expectCounts(walk(t), 1, 1, 2400);
    }

    // The same, cut by the header's length field instead of the buffer.
    {
        const Bytes t =
            table({good, later, endOfTable()}, static_cast<std::int64_t>(good.bytes().size() + 30));
        expectCounts(walk(t), 1, 1, 2400);
    }

    // A string set without its closing pair of zero bytes: the structure counts, the walk ends.
    {
        Bytes t = table({good});
        t.pop_back(); // the last zero of the pair
        t.back() = 'x';
        expectCounts(walk(t), 1, 1, 2400);
        Bytes two = table({good, later});
        two.pop_back();
        expectCounts(walk(two), 2, 2, 3200); // the last one has no terminator
    }

    // A fragment shorter than a structure after the last string set.
    {
        Bytes t = table({good});
        for (const std::uint8_t b : {17, 40, 0, 0, 0}) t.push_back(b);
        setDeclaredLength(t);
        expectCounts(walk(t), 1, 1, 2400);
    }

    // A length field larger than the buffer: the buffer's end counts.
    {
        const Bytes t = table({good, later, endOfTable()}, 0x7FFFFFFF);
        expectCounts(walk(t), 2, 2, 3200);
        const Bytes huge = table({good, later, endOfTable()}, 0xFFFFFFFFll);
        expectCounts(walk(huge), 2, 2, 3200);
    }
}

TEST(Smbios, TruncatedHeadersGiveNothing) {
    EXPECT_EQ(walk({}).ramSlots, "N/A");
    const Bytes full = table({memoryDevice(8192, 2400), endOfTable()});
    for (std::size_t size = 0; size < 12; ++size) {
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(size));
        const SmbiosMemory m = walk(cut);
        expectCounts(m, 0, 0, 0);
        EXPECT_EQ(m.ramSlots, "N/A");
        EXPECT_EQ(m.ramSpeed, "N/A");
    }
    // A table length of 3 leaves fewer than 12 bytes to walk.
    expectCounts(walk(table({memoryDevice(8192, 2400), endOfTable()}, 3)), 0, 0, 0);
}

} // namespace
