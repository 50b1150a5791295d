// Small NTFS volumes built in memory for the file-table reader's tests and fuzz seeds: a boot
// sector, a table of 1,024-byte records at cluster 4 (4,096-byte clusters) and records made
// attribute by attribute, protected with update-sequence fix-ups as on a disk.
#pragma once

#include "tools/ntfs_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace ntfsimage {

// Builds a volume from the inside out. Calls on a Record append finished attributes to one byte
// buffer; bytes() wraps them in a record header, adds the end marker and applies the fix-ups;
// volume() places the records in the table and puts a boot sector in front; MemorySource then
// serves the image to the reader. The layout constants tie these steps together: the boot sector,
// the table's own run and the copy loop must agree on where the table lies and how large a record
// is.
constexpr std::uint32_t recordSize = 1024;
constexpr std::uint32_t clusterSize = 4096;
constexpr std::uint64_t tableCluster = 4;

// Stores the low byte first, as NTFS does, whatever the host's byte order. The caller sizes the
// buffer beforehand; nothing grows here.
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The record number fills the low 48 bits and the sequence number the top 16, so ref(5, 5) is
// 0x0005000000000005.
inline std::uint64_t ref(std::uint64_t record, std::uint16_t sequence = 1) {
    return record | (static_cast<std::uint64_t>(sequence) << 48);
}

// The mapping pairs of runs given as (length, absolute lcn); lcn 0 with `sparse` makes a hole.
struct Run {
    std::uint64_t clusters;
    std::uint64_t lcn;
    bool sparse = false;
};
// Encodes each run as a header byte, the length and the distance from the previous run. Four
// clusters at lcn 4 become 11 04 04, and the closing zero ends the list.
inline std::vector<std::uint8_t> pairsOf(const std::vector<Run>& runs) {
    std::vector<std::uint8_t> out;
    // Start of the last run that has clusters. A hole leaves it unchanged, so the next distance is
    // measured across the hole.
    std::int64_t last = 0;
    for (const Run& r : runs) {
        std::uint8_t lenBytes = 0;
        for (std::uint64_t v = r.clusters; v; v >>= 8) ++lenBytes;
        std::vector<std::uint8_t> len;
        for (int i = 0; i < lenBytes; ++i) len.push_back(static_cast<std::uint8_t>(r.clusters >> (8 * i)));
        std::vector<std::uint8_t> off;
        if (!r.sparse) {
            std::int64_t delta = static_cast<std::int64_t>(r.lcn) - last;
            last = static_cast<std::int64_t>(r.lcn);
            // Emits low bytes until the rest merely repeats the sign of the last one. A distance
            // of 128 needs 80 00, because 80 alone would read back as -128, while -1 fits in FF.
            do {
                off.push_back(static_cast<std::uint8_t>(delta));
                delta >>= 8;
            } while (!((delta == 0 && !(off.back() & 0x80)) || (delta == -1 && (off.back() & 0x80))));
        }
        // Low four bits count the length bytes, high four the distance bytes. For a hole the high
        // part is 0, which is how a reader recognises it.
        out.push_back(static_cast<std::uint8_t>(lenBytes | (off.size() << 4)));
        out.insert(out.end(), len.begin(), len.end());
        out.insert(out.end(), off.begin(), off.end());
    }
    out.push_back(0);
    return out;
}

class Record {
public:
    // A non-zero base makes this an extension record that belongs to the record it refers to.
    Record(bool inUse = true, bool directory = false, std::uint16_t sequence = 1, std::uint64_t base = 0)
        : flags_(static_cast<std::uint16_t>((inUse ? 1 : 0) | (directory ? 2 : 0))), sequence_(sequence),
          base_(base) {}

    // The name follows a fixed part of 0x42 bytes whose times and sizes stay zero. Its length is
    // kept in one byte, counted in UTF-16 units, so 255 is the longest.
    Record& fileName(std::uint64_t parent, const std::u16string& name, std::uint8_t space = 1) {
        std::vector<std::uint8_t> v(0x42 + 2 * name.size(), 0);
        put64(v, 0, parent);
        v[0x40] = static_cast<std::uint8_t>(name.size());
        v[0x41] = space;
        for (std::size_t i = 0; i < name.size(); ++i)
            put16(v, 0x42 + 2 * i, static_cast<std::uint16_t>(name[i]));
        return resident(0x30, v);
    }
    // The content sits inside the record, so the size is bounded by the room left there. Giving a
    // name makes it an alternate stream.
    Record& residentData(std::size_t bytes, const std::u16string& stream = {}) {
        return resident(0x80, std::vector<std::uint8_t>(bytes, 0x61), stream);
    }
    Record& nonResidentData(std::uint64_t size, std::uint64_t allocated, const std::vector<Run>& runs,
                            std::uint16_t flags = 0, std::uint64_t compressed = 0,
                            std::uint64_t lowestVcn = 0, const std::u16string& stream = {}) {
        return nonResident(0x80, size, allocated, pairsOf(runs), flags, compressed, lowestVcn, stream);
    }
    // Entries have a fixed length of 0x20 bytes and no name, and are written in the caller's
    // order.
    Record& attributeList(const std::vector<tools::ntfs::AttributeListEntry>& entries) {
        std::vector<std::uint8_t> v;
        for (const auto& e : entries) {
            std::vector<std::uint8_t> one(0x20, 0);
            put32(one, 0, e.type);
            put16(one, 4, 0x20);
            one[7] = 0x1A;
            put64(one, 8, e.lowestVcn);
            put64(one, 0x10, e.record);
            v.insert(v.end(), one.begin(), one.end());
        }
        return resident(0x20, v);
    }
    Record& reparsePoint() { return resident(0xC0, std::vector<std::uint8_t>(16, 0)); }

    // The record as written on the volume, fix-ups applied for writing.
    std::vector<std::uint8_t> bytes(std::uint16_t usn = 7) const {
        std::vector<std::uint8_t> r(recordSize, 0);
        std::memcpy(r.data(), "FILE", 4);
        put16(r, 4, 0x30); // update sequence array
        // Three words for a 1,024-byte record: the update sequence number and one saved word for
        // each of its two sectors.
        put16(r, 6, recordSize / 512 + 1);
        put16(r, 0x10, sequence_);
        put16(r, 0x12, 1);
        put16(r, 0x14, 0x38); // first attribute
        put16(r, 0x16, flags_);
        put64(r, 0x20, base_);
        // The 8 bytes are for the end marker, so at most 1024 - 56 - 8 = 960 bytes of attributes
        // fit.
        if (0x38 + attrs_.size() + 8 > recordSize)
            throw std::length_error("attributes do not fit one record: " + std::to_string(attrs_.size()));
        std::size_t at = 0x38;
        for (std::uint8_t b : attrs_) r[at++] = b;
        put32(r, at, 0xFFFFFFFF);
        // The marker is four bytes, but eight are counted, so the used size stored next remains a
        // multiple of eight.
        at += 8;
        put32(r, 0x18, static_cast<std::uint32_t>(at));
        put32(r, 0x1C, recordSize);
        put16(r, 0x30, usn);
        // Saves the last two bytes of each sector, at 510 and 1022, into the array at 0x32 and
        // 0x34 and puts the sequence number in their place. It has to come last, as a later write
        // to those bytes would undo it.
        for (std::size_t i = 0; i < recordSize / 512; ++i) {
            const std::size_t end = (i + 1) * 512 - 2;
            r[0x32 + 2 * i] = r[end];
            r[0x33 + 2 * i] = r[end + 1];
            put16(r, end, usn);
        }
        return r;
    }

private:
    static std::vector<std::uint8_t> nameBytes(const std::u16string& name) {
        std::vector<std::uint8_t> out(2 * name.size());
        for (std::size_t i = 0; i < name.size(); ++i) put16(out, 2 * i, static_cast<std::uint16_t>(name[i]));
        return out;
    }
    Record& resident(std::uint32_t type, const std::vector<std::uint8_t>& value,
                     const std::u16string& name = {}) {
        const std::size_t nameAt = 0x18;
        // Rounds up to a multiple of eight: a three-character name ends at 0x18 + 6 = 30, so the
        // value starts at 32.
        const std::size_t valueAt = (nameAt + 2 * name.size() + 7) & ~std::size_t{7};
        const std::size_t length = (valueAt + value.size() + 7) & ~std::size_t{7};
        std::vector<std::uint8_t> a(length, 0);
        put32(a, 0, type);
        put32(a, 4, static_cast<std::uint32_t>(length));
        a[9] = static_cast<std::uint8_t>(name.size());
        put16(a, 0x0A, static_cast<std::uint16_t>(nameAt));
        put32(a, 0x10, static_cast<std::uint32_t>(value.size()));
        put16(a, 0x14, static_cast<std::uint16_t>(valueAt));
        const auto n = nameBytes(name);
        std::copy(n.begin(), n.end(), a.begin() + static_cast<std::ptrdiff_t>(nameAt));
        std::copy(value.begin(), value.end(), a.begin() + static_cast<std::ptrdiff_t>(valueAt));
        attrs_.insert(attrs_.end(), a.begin(), a.end());
        return *this;
    }
    Record& nonResident(std::uint32_t type, std::uint64_t size, std::uint64_t allocated,
                        const std::vector<std::uint8_t>& pairs, std::uint16_t flags, std::uint64_t compressed,
                        std::uint64_t lowestVcn, const std::u16string& name) {
        // Either of these flag bits adds the eight-byte field at 0x40, which moves the name and
        // the pairs back by as much.
        const std::size_t header = (flags & 0x8001) ? 0x48 : 0x40;
        const std::size_t nameAt = header;
        const std::size_t pairsAt = (nameAt + 2 * name.size() + 7) & ~std::size_t{7};
        const std::size_t length = (pairsAt + pairs.size() + 7) & ~std::size_t{7};
        std::vector<std::uint8_t> a(length, 0);
        put32(a, 0, type);
        put32(a, 4, static_cast<std::uint32_t>(length));
        a[8] = 1;
        a[9] = static_cast<std::uint8_t>(name.size());
        put16(a, 0x0A, static_cast<std::uint16_t>(nameAt));
        put16(a, 0x0C, flags);
        put64(a, 0x10, lowestVcn);
        put16(a, 0x20, static_cast<std::uint16_t>(pairsAt));
        put64(a, 0x28, allocated);
        put64(a, 0x30, size);
        // The initialised size equals the real size, so the whole stream counts as written.
        put64(a, 0x38, size);
        if (header == 0x48) put64(a, 0x40, compressed);
        const auto n = nameBytes(name);
        std::copy(n.begin(), n.end(), a.begin() + static_cast<std::ptrdiff_t>(nameAt));
        std::copy(pairs.begin(), pairs.end(), a.begin() + static_cast<std::ptrdiff_t>(pairsAt));
        attrs_.insert(attrs_.end(), a.begin(), a.end());
        return *this;
    }

    std::uint16_t flags_;
    std::uint16_t sequence_;
    std::uint64_t base_;
    // Attributes back to back in the order of the calls, each padded to eight bytes. They are not
    // sorted by type.
    std::vector<std::uint8_t> attrs_;
};

inline std::vector<std::uint8_t> bootSector(std::uint64_t totalSectors = 64 * 8,
                                            std::uint64_t mftCluster = tableCluster,
                                            std::int8_t recordClusters = -10) {
    std::vector<std::uint8_t> b(512, 0);
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    put16(b, 0x0B, 512);
    b[0x0D] = 8;
    put64(b, 0x28, totalSectors);
    put64(b, 0x30, mftCluster);
    // A negative count is a power of two in bytes: -10 gives 2^10 = 1,024. A record smaller than a
    // cluster cannot be given as a number of clusters.
    b[0x40] = static_cast<std::uint8_t>(recordClusters);
    b[0x44] = 1;
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// A volume of 64 clusters (or `volumeClusters`) whose table holds `records` (record i at index i; missing
// ones stay zero). Record 0 describes the table itself, record 5 is the root folder; both are added here
// unless the caller gives them.
inline std::vector<std::uint8_t> volume(std::vector<std::vector<std::uint8_t>> records,
                                        std::uint64_t volumeClusters = 64) {
    // At least 16 records, so that index 5 exists below; they fill exactly four clusters.
    const std::size_t count = std::max<std::size_t>(records.size(), 16);
    records.resize(count);
    const std::uint64_t tableBytes = count * recordSize;
    // Rounded up to whole clusters: 17 records are 17,408 bytes and take five.
    const std::uint64_t clusters = (tableBytes + clusterSize - 1) / clusterSize;
    // The run given here must match where the loop below copies the records, because a reader
    // finds the rest of the table through it.
    if (records[0].empty())
        records[0] = Record()
                         .fileName(ref(5, 5), u"$MFT", 3)
                         .nonResidentData(tableBytes, clusters * clusterSize, {{clusters, tableCluster}})
                         .bytes();
    if (records[5].empty()) records[5] = Record(true, true, 5).fileName(ref(5, 5), u".", 3).bytes();
    std::vector<std::uint8_t> image(volumeClusters * clusterSize, 0);
    const std::vector<std::uint8_t> boot = bootSector(volumeClusters * 8);
    std::copy(boot.begin(), boot.end(), image.begin());
    // The image must reach past the table: 64 clusters leave 60 after the table's start, room for
    // 240 records.
    for (std::size_t i = 0; i < count; ++i)
        if (!records[i].empty())
            std::copy(records[i].begin(), records[i].end(),
                      image.begin() +
                          static_cast<std::ptrdiff_t>(tableCluster * clusterSize + i * recordSize));
    return image;
}

class MemorySource final : public tools::ntfs::VolumeSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t length) noexcept override {
        // Subtracting after the first test keeps a huge offset from wrapping round, as offset +
        // length could. A range that runs over the end is refused whole.
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace ntfsimage
