#include "tools/ntfs_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tools::ntfs {
namespace {

constexpr std::uint32_t attrStandardInformation = 0x10;
constexpr std::uint32_t attrAttributeList = 0x20;
constexpr std::uint32_t attrFileName = 0x30;
constexpr std::uint32_t attrData = 0x80;
constexpr std::uint32_t attrReparsePoint = 0xC0;
constexpr std::uint32_t attrEnd = 0xFFFFFFFF;

constexpr std::uint16_t flagCompressed = 0x0001;
constexpr std::uint16_t flagSparse = 0x8000;

constexpr std::uint64_t rootRecord = 5;
constexpr std::uint64_t extendRecord = 11;
constexpr std::uint64_t firstUserRecord = 16;
constexpr std::uint32_t fixupStride = 512;
constexpr std::uint64_t referenceMask = 0x0000FFFFFFFFFFFFull;
constexpr std::size_t chunkBytes = 4u << 20; // one sequential read of the table

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

bool powerOfTwo(std::uint64_t v) noexcept {
    return v != 0 && (v & (v - 1)) == 0;
}

// Whether [offset, offset + length) lies within `size`.
bool fits(std::size_t offset, std::size_t length, std::size_t size) noexcept {
    return offset <= size && length <= size - offset;
}

std::uint64_t recordOf(std::uint64_t reference) noexcept {
    return reference & referenceMask;
}
std::uint16_t sequenceOf(std::uint64_t reference) noexcept {
    return static_cast<std::uint16_t>(reference >> 48);
}

// Reads `length` bytes at VCN-relative byte `offset` of a non-resident stream laid out in `runs`
// (holes read as zeros).
bool readStream(VolumeSource& source, const std::vector<DataRun>& runs, std::uint32_t clusterBytes,
                std::uint64_t offset, std::uint8_t* out, std::size_t length) {
    std::uint64_t runStart = 0; // byte offset of the current run in the stream
    for (const DataRun& run : runs) {
        if (length == 0) break;
        const std::uint64_t runBytes = run.clusters * clusterBytes;
        if (offset < runStart + runBytes) {
            const std::uint64_t within = offset - runStart;
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(runBytes - within, length));
            if (run.sparse) {
                std::memset(out, 0, take);
            } else if (!source.readAt(run.lcn * clusterBytes + within, out, take)) {
                return false;
            }
            out += take;
            offset += take;
            length -= take;
        }
        runStart += runBytes;
    }
    return length == 0;
}

// The total clusters of `runs`, false when they overflow.
bool runClusters(const std::vector<DataRun>& runs, std::uint64_t& total) noexcept {
    total = 0;
    for (const DataRun& run : runs) {
        if (run.clusters > std::numeric_limits<std::uint64_t>::max() - total) return false;
        total += run.clusters;
    }
    return true;
}

// The table as the reader keeps it: one slot per record, filled in one sequential pass.
struct Slot {
    bool inUse = false;
    bool directory = false;
    bool reparsePoint = false;
    bool hasAttributeList = false;
    std::uint16_t sequence = 0;
    std::uint64_t baseRecord = 0;
    std::uint64_t bytes = 0;
    std::uint64_t allocated = 0;
    // The links worth keeping (see keepNames): a range of the table's name pool, then those
    // that extension records add.
    std::uint32_t nameStart = 0;
    std::uint32_t nameCount = 0;
    std::vector<FileName> extraNames;
    std::vector<std::uint64_t> extensions; // record numbers named by the attribute list
};

// A folder keeps its names; a file keeps its links' parents, and its name only for a link in
// the root. Of a DOS name that has a Win32 partner only the partner is a link.
void keepNames(bool directory, std::vector<FileName>& names) {
    const bool onlyDos =
        std::all_of(names.begin(), names.end(), [](const FileName& n) { return n.space == NameSpace::Dos; });
    if (!onlyDos)
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const FileName& n) { return n.space == NameSpace::Dos; }),
                    names.end());
    if (!directory)
        for (FileName& n : names)
            if (recordOf(n.parent) != rootRecord) n.name.clear();
}

// Calls `visit` for every kept name of `slot`.
template <class Visit> void eachName(const Slot& slot, const std::vector<FileName>& pool, Visit&& visit) {
    for (std::uint32_t i = 0; i < slot.nameCount; ++i) visit(pool[slot.nameStart + i]);
    for (const FileName& n : slot.extraNames) visit(n);
}

// The name of a folder: its first non-DOS name, else its first name.
const FileName* folderName(const Slot& slot, const std::vector<FileName>& pool) {
    const FileName* first = nullptr;
    const FileName* chosen = nullptr;
    eachName(slot, pool, [&](const FileName& n) {
        if (!first) first = &n;
        if (!chosen && n.space != NameSpace::Dos) chosen = &n;
    });
    return chosen ? chosen : first;
}

// Reads the table's chunks ahead on a thread of its own, into two buffers in turn, while the
// records of the chunk before are parsed; the source is read from that thread only. Without a
// thread (none could be started) the chunks are read when asked for.
class ChunkReader {
public:
    ChunkReader(VolumeSource& source, const std::vector<DataRun>& runs, std::uint32_t clusterBytes,
                std::size_t chunkBytes, std::uint64_t totalBytes)
        : source_(source), runs_(runs), clusterBytes_(clusterBytes), chunkBytes_(chunkBytes),
          totalBytes_(totalBytes), chunks_((totalBytes + chunkBytes - 1) / chunkBytes) {
        for (Buffer& b : buffers_) b.bytes.resize(chunkBytes);
        try {
            thread_ = std::thread([this] { readAll(); });
        } catch (...) {
            inline_ = true;
        }
    }
    ~ChunkReader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Chunk `c` (in order): its bytes, or null when it could not be read.
    std::uint8_t* take(std::uint64_t c) {
        Buffer& b = buffers_[c % 2];
        if (inline_) {
            b.ok = readChunk(c, b.bytes.data());
            return b.ok ? b.bytes.data() : nullptr;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return b.filled; });
        return b.ok ? b.bytes.data() : nullptr;
    }
    // Chunk `c` is parsed: its buffer may take the chunk after next.
    void done(std::uint64_t c) {
        if (inline_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            buffers_[c % 2].filled = false;
        }
        wake_.notify_all();
    }
    // Ends the thread; the source is free for the caller afterwards.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Buffer {
        std::vector<std::uint8_t> bytes;
        bool filled = false;
        bool ok = false;
    };

    bool readChunk(std::uint64_t c, std::uint8_t* out) {
        const std::uint64_t offset = c * chunkBytes_;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes_, totalBytes_ - offset));
        return readStream(source_, runs_, clusterBytes_, offset, out, length);
    }

    void readAll() {
        for (std::uint64_t c = 0; c < chunks_; ++c) {
            Buffer& b = buffers_[c % 2];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return !b.filled || cancelled_; });
                if (cancelled_) return;
            }
            bool ok = false;
            try {
                ok = readChunk(c, b.bytes.data());
            } catch (...) {}
            {
                std::lock_guard<std::mutex> lock(mutex_);
                b.ok = ok;
                b.filled = true;
            }
            wake_.notify_all();
            if (!ok) return;
        }
    }

    VolumeSource& source_;
    const std::vector<DataRun>& runs_;
    const std::uint32_t clusterBytes_;
    const std::size_t chunkBytes_;
    const std::uint64_t totalBytes_;
    const std::uint64_t chunks_;
    Buffer buffers_[2];
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    bool inline_ = false;
    std::thread thread_;
};

} // namespace

std::optional<Geometry> parseBootSector(std::span<const std::uint8_t> sector) {
    if (sector.size() < 512) return std::nullopt;
    if (std::memcmp(sector.data() + 3, "NTFS    ", 8) != 0) return std::nullopt;
    if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
    Geometry g;
    g.bytesPerSector = u16(sector, 0x0B);
    if (!powerOfTwo(g.bytesPerSector) || g.bytesPerSector < 256 || g.bytesPerSector > 4096)
        return std::nullopt;
    const std::uint8_t spc = sector[0x0D];
    std::uint64_t sectorsPerCluster = spc;
    if (spc > 0x80) {
        const unsigned shift = 256u - spc;
        if (shift > 20) return std::nullopt;
        sectorsPerCluster = 1ull << shift;
    }
    if (!powerOfTwo(sectorsPerCluster)) return std::nullopt;
    const std::uint64_t cluster = sectorsPerCluster * g.bytesPerSector;
    if (cluster > (2u << 20)) return std::nullopt;
    g.bytesPerCluster = static_cast<std::uint32_t>(cluster);
    const std::uint64_t sectors = u64(sector, 0x28);
    g.totalClusters = sectors / sectorsPerCluster;
    if (g.totalClusters == 0) return std::nullopt;
    g.mftCluster = u64(sector, 0x30);
    if (g.mftCluster >= g.totalClusters) return std::nullopt;
    const auto perRecord = static_cast<std::int8_t>(sector[0x40]);
    std::uint64_t record = 0;
    if (perRecord > 0) {
        record = static_cast<std::uint64_t>(perRecord) * cluster;
    } else {
        const int shift = -static_cast<int>(perRecord);
        if (shift > 31) return std::nullopt;
        record = 1ull << shift;
    }
    if (!powerOfTwo(record) || record < fixupStride || record > 65536) return std::nullopt;
    g.recordSize = static_cast<std::uint32_t>(record);
    return g;
}

bool decodeDataRuns(std::span<const std::uint8_t> pairs, std::uint64_t totalClusters,
                    std::vector<DataRun>& runs) {
    std::size_t at = 0;
    std::int64_t lcn = 0;
    while (at < pairs.size()) {
        const std::uint8_t header = pairs[at++];
        if (header == 0) return true;
        const unsigned lengthBytes = header & 0x0F;
        const unsigned offsetBytes = header >> 4;
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8) return false;
        if (!fits(at, lengthBytes + offsetBytes, pairs.size())) return false;
        std::uint64_t length = 0;
        for (unsigned i = 0; i < lengthBytes; ++i)
            length |= static_cast<std::uint64_t>(pairs[at + i]) << (8 * i);
        at += lengthBytes;
        if (length == 0 || length > totalClusters) return false;
        DataRun run;
        run.clusters = length;
        if (offsetBytes == 0) {
            run.sparse = true;
        } else {
            std::uint64_t raw = 0;
            for (unsigned i = 0; i < offsetBytes; ++i)
                raw |= static_cast<std::uint64_t>(pairs[at + i]) << (8 * i);
            at += offsetBytes;
            if (offsetBytes < 8 && (raw >> (8 * offsetBytes - 1)) & 1) raw |= ~0ull << (8 * offsetBytes);
            const auto delta = static_cast<std::int64_t>(raw);
            // lcn stays within 0..totalClusters, so the sum cannot overflow unless delta is huge.
            if (delta > 0 && delta > static_cast<std::int64_t>(totalClusters)) return false;
            if (delta < 0 && delta < -static_cast<std::int64_t>(totalClusters)) return false;
            lcn += delta;
            if (lcn < 0 || static_cast<std::uint64_t>(lcn) >= totalClusters ||
                length > totalClusters - static_cast<std::uint64_t>(lcn))
                return false;
            run.lcn = static_cast<std::uint64_t>(lcn);
        }
        runs.push_back(run);
    }
    return false; // no terminating zero
}

bool applyFixups(std::span<std::uint8_t> record) noexcept {
    if (record.size() < fixupStride || record.size() % fixupStride != 0) return false;
    const std::uint16_t offset = u16(record, 4);
    const std::uint16_t count = u16(record, 6);
    const std::size_t blocks = record.size() / fixupStride;
    if (count != blocks + 1 || offset % 2 != 0 || offset < 8) return false;
    if (!fits(offset, static_cast<std::size_t>(count) * 2, fixupStride - 2)) return false;
    const std::uint8_t usn0 = record[offset];
    const std::uint8_t usn1 = record[offset + 1];
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t end = (i + 1) * fixupStride - 2;
        if (record[end] != usn0 || record[end + 1] != usn1) return false;
    }
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t end = (i + 1) * fixupStride - 2;
        record[end] = record[offset + 2 + 2 * i];
        record[end + 1] = record[offset + 3 + 2 * i];
    }
    return true;
}

bool parseAttributeList(std::span<const std::uint8_t> value, std::vector<AttributeListEntry>& entries) {
    std::size_t at = 0;
    while (at < value.size()) {
        if (!fits(at, 0x1A, value.size())) return false;
        const std::uint16_t length = u16(value, at + 4);
        const std::uint8_t nameLength = value[at + 6];
        const std::uint8_t nameOffset = value[at + 7];
        if (length < 0x1A || !fits(at, length, value.size())) return false;
        if (nameLength > 0 && (nameOffset < 0x1A || nameOffset + 2u * nameLength > length)) return false;
        AttributeListEntry entry;
        entry.type = u32(value, at);
        entry.lowestVcn = u64(value, at + 8);
        entry.record = u64(value, at + 0x10);
        entries.push_back(entry);
        at += length;
    }
    return true;
}

namespace {

void reset(RecordInfo& info) noexcept {
    info.inUse = info.directory = info.reparsePoint = info.hasAttributeList = false;
    info.sequence = 0;
    info.baseRecord = info.bytes = info.allocated = info.listBytes = info.dataBytes = info.dataInitialized =
        0;
    info.namedStreams = 0;
    info.names.clear();
    info.attributeList.clear();
    info.listRuns.clear();
    info.dataRuns.clear();
}

// The parse of one record; with `allNames` false the text of a file's name is kept only for a
// name in the root folder or in an extension record (the tree needs no other file name), which
// spares a string per file.
bool parseInto(std::span<const std::uint8_t> record, std::uint64_t totalClusters, RecordInfo& info,
               bool allNames) {
    reset(info);
    if (record.size() < 0x30) return false;
    if (std::memcmp(record.data(), "FILE", 4) != 0) return true; // never used, or "BAAD": not in use
    const std::uint16_t flags = u16(record, 0x16);
    info.inUse = (flags & 0x01) != 0;
    if (!info.inUse) return true;
    info.directory = (flags & 0x02) != 0;
    info.sequence = u16(record, 0x10);
    info.baseRecord = u64(record, 0x20);
    const std::size_t used = u32(record, 0x18);
    if (used > record.size()) return false;
    std::size_t at = u16(record, 0x14);
    for (;;) {
        if (!fits(at, 4, used)) return false;
        const std::uint32_t type = u32(record, at);
        if (type == attrEnd) break;
        if (!fits(at, 0x10, used)) return false;
        const std::uint32_t length = u32(record, at + 4);
        if (length < 0x18 || length % 8 != 0 || !fits(at, length, used)) return false;
        const std::span<const std::uint8_t> attr = record.subspan(at, length);
        const bool nonResident = attr[8] != 0;
        const std::uint8_t nameLength = attr[9];
        const std::uint16_t nameOffset = u16(attr, 0x0A);
        const std::uint16_t attrFlags = u16(attr, 0x0C);
        if (nameLength > 0 && !fits(nameOffset, 2u * nameLength, length)) return false;
        std::span<const std::uint8_t> value;
        if (!nonResident) {
            const std::uint32_t valueLength = u32(attr, 0x10);
            const std::uint16_t valueOffset = u16(attr, 0x14);
            if (!fits(valueOffset, valueLength, length)) return false;
            value = attr.subspan(valueOffset, valueLength);
        } else if (length < 0x40) {
            return false;
        }
        switch (type) {
        case attrFileName: {
            if (nonResident || value.size() < 0x42) return false;
            const std::uint8_t chars = value[0x40];
            if (!fits(0x42, 2u * chars, value.size())) return false;
            FileName& name = info.names.emplace_back();
            name.parent = u64(value, 0);
            const std::uint8_t space = value[0x41];
            if (space > 3) return false;
            name.space = static_cast<NameSpace>(space);
            if (allNames || info.directory || info.baseRecord != 0 || recordOf(name.parent) == rootRecord) {
                name.name.resize(chars);
                for (std::size_t i = 0; i < chars; ++i)
                    name.name[i] = static_cast<char16_t>(u16(value, 0x42 + 2 * i));
            }
            break;
        }
        case attrData: {
            if (!nonResident) {
                info.bytes += value.size();
                if (nameLength == 0) {
                    info.dataBytes = value.size();
                    info.dataInitialized = value.size();
                }
                if (nameLength > 0) ++info.namedStreams;
                break;
            }
            const std::uint64_t lowestVcn = u64(attr, 0x10);
            const std::uint16_t pairsOffset = u16(attr, 0x20);
            if (pairsOffset < 0x40 || pairsOffset >= length) return false;
            std::vector<DataRun> runs;
            if (!decodeDataRuns(attr.subspan(pairsOffset), totalClusters, runs)) return false;
            if (nameLength == 0) info.dataRuns.insert(info.dataRuns.end(), runs.begin(), runs.end());
            if (lowestVcn != 0) break; // sizes are in the first extent only
            const std::uint64_t allocatedSize = u64(attr, 0x28);
            const std::uint64_t dataSize = u64(attr, 0x30);
            const std::uint64_t initialized = u64(attr, 0x38);
            if (dataSize > (1ull << 62) || allocatedSize > (1ull << 62)) return false;
            std::uint64_t onDisk = allocatedSize;
            if (attrFlags & (flagCompressed | flagSparse)) {
                if (length < 0x48 || pairsOffset < 0x48) return false;
                onDisk = u64(attr, 0x40);
                if (onDisk > (1ull << 62)) return false;
            }
            info.bytes += dataSize;
            info.allocated += onDisk;
            if (nameLength == 0) {
                info.dataBytes = dataSize;
                info.dataInitialized = initialized;
            } else {
                ++info.namedStreams;
            }
            break;
        }
        case attrAttributeList: {
            info.hasAttributeList = true;
            if (!nonResident) {
                if (!parseAttributeList(value, info.attributeList)) return false;
            } else {
                const std::uint16_t pairsOffset = u16(attr, 0x20);
                if (pairsOffset < 0x40 || pairsOffset >= length) return false;
                if (!decodeDataRuns(attr.subspan(pairsOffset), totalClusters, info.listRuns)) return false;
                info.listBytes = u64(attr, 0x30);
                if (info.listBytes > (1u << 24)) return false;
            }
            break;
        }
        case attrReparsePoint:
            info.reparsePoint = true;
            break;
        case attrStandardInformation:
        default:
            break;
        }
        at += length;
    }
    return true;
}

} // namespace

bool parseRecord(std::span<const std::uint8_t> record, std::uint64_t totalClusters, RecordInfo& info) {
    return parseInto(record, totalClusters, info, true);
}

std::wstring wideName(std::u16string_view name) {
    std::wstring out;
    out.reserve(name.size());
    if constexpr (sizeof(wchar_t) == 2) {
        for (char16_t c : name) out += static_cast<wchar_t>(c);
    } else {
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::uint32_t c = name[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                name[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(name[i + 1]) - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::optional<VolumeTree> readVolume(VolumeSource& source, const std::atomic<bool>& stop, ReadError& error) {
    error = ReadError::None;
    try {
        std::vector<std::uint8_t> boot(512);
        if (!source.readAt(0, boot.data(), boot.size())) {
            error = ReadError::Unreadable;
            return std::nullopt;
        }
        const std::optional<Geometry> geometry = parseBootSector(boot);
        if (!geometry) {
            error = ReadError::NotNtfs;
            return std::nullopt;
        }
        const Geometry& g = *geometry;
        const std::uint32_t recordSize = g.recordSize;

        // The table's own record, then its data runs.
        std::vector<std::uint8_t> first(recordSize);
        if (!source.readAt(g.mftCluster * g.bytesPerCluster, first.data(), first.size())) {
            error = ReadError::Unreadable;
            return std::nullopt;
        }
        RecordInfo mft;
        if (!applyFixups(first) || !parseRecord(first, g.totalClusters, mft) || !mft.inUse ||
            mft.dataRuns.empty() || mft.hasAttributeList) {
            // A table so fragmented that its own runs need extension records is left to the walker.
            error = ReadError::Malformed;
            return std::nullopt;
        }
        std::uint64_t tableClusters = 0;
        if (!runClusters(mft.dataRuns, tableClusters) || tableClusters > g.totalClusters ||
            mft.dataBytes > tableClusters * g.bytesPerCluster || mft.dataInitialized > mft.dataBytes) {
            error = ReadError::Malformed;
            return std::nullopt;
        }
        for (const DataRun& run : mft.dataRuns)
            if (run.sparse) {
                error = ReadError::Malformed;
                return std::nullopt;
            }
        const std::uint64_t recordCount = mft.dataInitialized / recordSize;
        if (recordCount <= rootRecord || recordCount > (1ull << 32)) {
            error = recordCount <= rootRecord ? ReadError::Malformed : ReadError::TooLarge;
            return std::nullopt;
        }

        VolumeTree tree;
        tree.stats.records = recordCount;
        tree.stats.tableRuns = mft.dataRuns.size();
        std::vector<Slot> slots(static_cast<std::size_t>(recordCount));
        std::vector<FileName> pool; // every kept name, in record order
        pool.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(recordCount, 1u << 24)));

        // One sequential pass over the table, in chunks of whole records read ahead.
        const std::size_t perChunk = std::max<std::size_t>(1, chunkBytes / recordSize);
        RecordInfo info;
        struct ListToRead {
            std::size_t slot;
            std::vector<DataRun> runs;
            std::uint64_t bytes;
        };
        std::vector<ListToRead> listsToRead; // non-resident attribute lists, read after the pass
        auto noteExtensions = [](Slot& slot, std::uint64_t self,
                                 const std::vector<AttributeListEntry>& list) {
            for (const AttributeListEntry& e : list) {
                const std::uint64_t other = recordOf(e.record);
                if (other != self &&
                    std::find(slot.extensions.begin(), slot.extensions.end(), other) == slot.extensions.end())
                    slot.extensions.push_back(other);
            }
        };
        {
            ChunkReader reader(source, mft.dataRuns, g.bytesPerCluster, perChunk * recordSize,
                               recordCount * recordSize);
            std::uint64_t chunkIndex = 0;
            for (std::uint64_t index = 0; index < recordCount; index += perChunk, ++chunkIndex) {
                if (stop.load(std::memory_order_relaxed)) {
                    error = ReadError::Stopped;
                    return std::nullopt;
                }
                const std::size_t count =
                    static_cast<std::size_t>(std::min<std::uint64_t>(perChunk, recordCount - index));
                std::uint8_t* chunk = reader.take(chunkIndex);
                if (!chunk) {
                    error = ReadError::Unreadable;
                    return std::nullopt;
                }
                for (std::size_t k = 0; k < count; ++k) {
                    const std::span<std::uint8_t> bytes(chunk + k * recordSize, recordSize);
                    // Records never used, or not in use now, are passed over before their fix-ups:
                    // the flags lie in the first block, which the fix-ups leave alone.
                    if (std::memcmp(bytes.data(), "FILE", 4) != 0 || (bytes[0x16] & 0x01) == 0) continue;
                    if (!applyFixups(bytes) || !parseInto(bytes, g.totalClusters, info, false)) {
                        error = ReadError::Malformed;
                        return std::nullopt;
                    }
                    if (!info.inUse) continue;
                    const std::size_t at = static_cast<std::size_t>(index + k);
                    Slot& slot = slots[at];
                    slot.inUse = true;
                    slot.directory = info.directory;
                    slot.reparsePoint = info.reparsePoint;
                    slot.sequence = info.sequence;
                    slot.baseRecord = info.baseRecord;
                    slot.bytes = info.bytes;
                    slot.allocated = info.allocated;
                    slot.hasAttributeList = info.hasAttributeList;
                    if (info.hasAttributeList && !info.listRuns.empty())
                        listsToRead.push_back({at, info.listRuns, info.listBytes});
                    noteExtensions(slot, index + k, info.attributeList);
                    // An extension record's names wait for its base, which says whether it is a folder.
                    if (info.baseRecord == 0) keepNames(info.directory, info.names);
                    if (pool.size() + info.names.size() > std::numeric_limits<std::uint32_t>::max()) {
                        error = ReadError::TooLarge;
                        return std::nullopt;
                    }
                    slot.nameStart = static_cast<std::uint32_t>(pool.size());
                    slot.nameCount = static_cast<std::uint32_t>(info.names.size());
                    for (FileName& n : info.names) pool.push_back(std::move(n));
                    ++tree.stats.recordsInUse;
                    if (info.hasAttributeList) ++tree.stats.attributeLists;
                }
                reader.done(chunkIndex);
            }
            reader.finish();
        }
        std::vector<std::uint8_t> listValue;
        std::vector<AttributeListEntry> list;
        for (const ListToRead& pending : listsToRead) {
            std::uint64_t listClusters = 0;
            if (!runClusters(pending.runs, listClusters) ||
                pending.bytes > listClusters * g.bytesPerCluster) {
                error = ReadError::Malformed;
                return std::nullopt;
            }
            listValue.resize(static_cast<std::size_t>(pending.bytes));
            if (!readStream(source, pending.runs, g.bytesPerCluster, 0, listValue.data(), listValue.size())) {
                error = ReadError::Unreadable;
                return std::nullopt;
            }
            list.clear();
            if (!parseAttributeList(listValue, list)) {
                error = ReadError::Malformed;
                return std::nullopt;
            }
            noteExtensions(slots[pending.slot], pending.slot, list);
        }

        // Extension records named by their base's attribute list join the base.
        for (std::uint64_t r = 0; r < recordCount; ++r) {
            Slot& base = slots[static_cast<std::size_t>(r)];
            if (!base.inUse || base.baseRecord != 0 || base.extensions.empty()) continue;
            for (const std::uint64_t e : base.extensions) {
                if (e >= recordCount) {
                    error = ReadError::Malformed;
                    return std::nullopt;
                }
                Slot& ext = slots[static_cast<std::size_t>(e)];
                if (!ext.inUse || recordOf(ext.baseRecord) != r || ext.baseRecord == 0) continue;
                if (sequenceOf(ext.baseRecord) != 0 && sequenceOf(ext.baseRecord) != base.sequence) continue;
                base.bytes += ext.bytes;
                base.allocated += ext.allocated;
                base.reparsePoint = base.reparsePoint || ext.reparsePoint;
                eachName(ext, pool, [&](const FileName& n) { base.extraNames.push_back(n); });
                ext.nameCount = 0;
                ext.extraNames.clear();
                ++tree.stats.extensionRecords;
            }
        }
        for (Slot& slot : slots)
            if (slot.inUse && slot.baseRecord == 0 && !slot.extraNames.empty()) {
                // Names from extension records: the DOS-name rule over all of them.
                std::vector<FileName> all;
                eachName(slot, pool, [&](const FileName& n) { all.push_back(n); });
                keepNames(slot.directory, all);
                slot.nameCount = 0;
                slot.extraNames = std::move(all);
            }

        // Which folders reach the root: each folder's chain of parents is followed once, marking
        // every folder on it; a chain that meets itself, a missing or reused parent, a system
        // record or a reparse point leaves the whole chain out.
        enum : std::uint8_t { unknown, visiting, reachable, excluded };
        std::vector<std::uint8_t> state(static_cast<std::size_t>(recordCount), unknown);
        std::vector<std::uint64_t> parentOf(static_cast<std::size_t>(recordCount), 0);
        const Slot& rootSlot = slots[rootRecord];
        if (!rootSlot.inUse || !rootSlot.directory) {
            error = ReadError::Malformed;
            return std::nullopt;
        }
        state[rootRecord] = reachable;
        // A parent reference holds when it names a folder in use (with its sequence number).
        auto parentHolds = [&](std::uint64_t reference) {
            const std::uint64_t p = recordOf(reference);
            if (p >= recordCount) return false;
            const Slot& s = slots[static_cast<std::size_t>(p)];
            return s.inUse && s.directory && s.baseRecord == 0 &&
                   (sequenceOf(reference) == 0 || sequenceOf(reference) == s.sequence);
        };
        std::vector<std::uint64_t> chain;
        for (std::uint64_t r = 0; r < recordCount; ++r) {
            if (state[static_cast<std::size_t>(r)] != unknown) continue;
            const Slot& s = slots[static_cast<std::size_t>(r)];
            if (!s.inUse || !s.directory || s.baseRecord != 0) continue;
            chain.clear();
            std::uint64_t at = r;
            std::uint8_t verdict = excluded;
            for (;;) {
                std::uint8_t& st = state[static_cast<std::size_t>(at)];
                if (st == reachable || st == excluded) {
                    verdict = st;
                    break;
                }
                if (st == visiting) break; // a loop
                st = visiting;
                chain.push_back(at);
                const Slot& cur = slots[static_cast<std::size_t>(at)];
                const FileName* name = folderName(cur, pool);
                if ((at < firstUserRecord && at != rootRecord) || cur.reparsePoint || !name ||
                    !parentHolds(name->parent)) {
                    break;
                }
                const std::uint64_t p = recordOf(name->parent);
                if (p == extendRecord) break;
                parentOf[static_cast<std::size_t>(at)] = p;
                at = p;
            }
            for (const std::uint64_t c : chain) state[static_cast<std::size_t>(c)] = verdict;
        }

        // The folder nodes: children in record order below each parent.
        std::vector<std::uint32_t> nodeOf(static_cast<std::size_t>(recordCount), 0); // index + 1
        std::vector<std::uint64_t> folders;                                          // node index -> record
        std::vector<std::vector<std::uint32_t>> childNodes;
        folders.push_back(rootRecord);
        childNodes.emplace_back();
        nodeOf[rootRecord] = 1;
        for (std::uint64_t r = 0; r < recordCount; ++r) {
            if (r == rootRecord || state[static_cast<std::size_t>(r)] != reachable) continue;
            nodeOf[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(folders.size() + 1);
            folders.push_back(r);
            childNodes.emplace_back();
        }
        std::vector<std::uint64_t> ownBytes(folders.size(), 0), ownAllocated(folders.size(), 0),
            ownFiles(folders.size(), 0);
        for (std::size_t i = 1; i < folders.size(); ++i) {
            const std::uint32_t parentNode =
                nodeOf[static_cast<std::size_t>(parentOf[static_cast<std::size_t>(folders[i])])];
            if (parentNode == 0) {
                error = ReadError::Malformed;
                return std::nullopt;
            }
            childNodes[parentNode - 1].push_back(static_cast<std::uint32_t>(i));
        }

        // Files: each counted once, in the reachable parent with the lowest record number.
        for (std::uint64_t r = firstUserRecord; r < recordCount; ++r) {
            const Slot& s = slots[static_cast<std::size_t>(r)];
            if (!s.inUse || s.directory || s.baseRecord != 0 || s.reparsePoint) continue;
            const FileName* chosen = nullptr;
            std::uint64_t chosenParent = 0;
            eachName(s, pool, [&](const FileName& n) {
                if (!parentHolds(n.parent)) return;
                const std::uint64_t p = recordOf(n.parent);
                if (state[static_cast<std::size_t>(p)] != reachable) return;
                if (!chosen || p < chosenParent) {
                    chosen = &n;
                    chosenParent = p;
                }
            });
            if (!chosen) continue;
            const std::uint32_t node = nodeOf[static_cast<std::size_t>(chosenParent)] - 1;
            ownBytes[node] += s.bytes;
            ownAllocated[node] += s.allocated;
            ++ownFiles[node];
            ++tree.stats.files;
            if (chosenParent == rootRecord)
                tree.rootFiles.push_back({wideName(chosen->name), s.bytes, s.allocated});
        }

        // Sums bottom-up; the nodes are built from the leaves, so no recursion is needed.
        std::vector<std::uint32_t> order; // parents before children
        order.reserve(folders.size());
        order.push_back(0);
        for (std::size_t i = 0; i < order.size(); ++i)
            for (const std::uint32_t c : childNodes[order[i]]) order.push_back(c);
        if (order.size() != folders.size()) {
            error = ReadError::Malformed;
            return std::nullopt;
        }
        std::vector<FolderNode> built(folders.size());
        for (std::size_t k = order.size(); k-- > 0;) {
            const std::uint32_t i = order[k];
            FolderNode& node = built[i];
            node.bytes = ownBytes[i];
            node.allocated = ownAllocated[i];
            node.files = ownFiles[i];
            if (i != 0)
                node.name = wideName(folderName(slots[static_cast<std::size_t>(folders[i])], pool)->name);
            node.children.reserve(childNodes[i].size());
            for (const std::uint32_t c : childNodes[i]) {
                node.bytes += built[c].bytes;
                node.allocated += built[c].allocated;
                node.files += built[c].files;
                node.children.push_back(std::move(built[c]));
            }
        }
        tree.root = std::move(built[0]);
        tree.stats.folders = folders.size();
        return tree;
    } catch (...) {
        error = ReadError::Malformed; // out of memory on a table that claims too much
        return std::nullopt;
    }
}

} // namespace tools::ntfs
