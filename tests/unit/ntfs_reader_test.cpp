/*
 * Checks the NTFS reader at two levels. The lower tests feed hand-built bytes to the parsers for
 * the boot sector, data runs, fix-ups and attribute lists, then damage one field at a time to
 * reach each limit. The upper tests build a whole volume in memory from a table of file records,
 * read it through a MemorySource, and flatten the folder tree into a map from path to bytes and
 * file count for comparison with expected totals. Good and damaged volumes share the records of
 * sampleRecords(), so a change to one record there can upset both.
 */
#include "ntfs_image.h"
#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tools::ntfs;
using ntfsimage::MemorySource;
using ntfsimage::Record;
using ntfsimage::ref;

// What one folder is compared by. The totals are cumulative: a folder's figures include those of
// the folders below it.
struct Measured {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool operator==(const Measured&) const = default;
};
using FolderMap = std::map<std::string, Measured>;

// Lets a failed map comparison print readable totals; it has to stay in the same namespace as
// Measured for the test library to find it.
std::ostream& operator<<(std::ostream& os, const Measured& m) {
    return os << "{" << m.bytes << " bytes, " << m.files << " files}";
}

// Every folder of a tree by its path below the root ("" for the root, "a/b" below).
void flatten(const tools::FolderNode& node, const std::string& path, FolderMap& out) {
    // Keyed by path, so two sibling folders of the same name would overwrite each other here; the
    // sample trees give siblings distinct names.
    out[path] = {node.bytes, node.files};
    for (const tools::FolderNode& child : node.children)
        flatten(child,
                path.empty() ? tools::diskTextUtf8(child.name) : path + "/" + tools::diskTextUtf8(child.name),
                out);
}

// The source lives only for this call, so the returned tree is used after the image is gone and
// has to own what it holds. On failure the result is empty and `error` carries the reason.
std::optional<VolumeTree> readImage(std::vector<std::uint8_t> image, ReadError& error) {
    MemorySource source(std::move(image));
    const std::atomic<bool> stop{false};
    return readVolume(source, stop, error);
}

// ---------------------------------------------------------------------------------------------
// Boot sector, runs, fix-ups, attribute lists

TEST(NtfsBootSector, GeometryAndItsLimits) {
    using ntfsimage::bootSector;
    // Each case edits a fresh copy of a valid boot sector; cluster and record are the expected
    // sizes in bytes and go unread when `valid` is false.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> edit;
        bool valid;
        std::uint32_t cluster, record;
    };
    // Byte 0x0D counts sectors per cluster, or as a value n above 0x80 means 2^(256-n): 0xF4 is
    // 244, so 2^12 sectors of 512 bytes make 2 MiB, while 0xF3 gives 4 MiB and is refused. Byte
    // 0x40 is signed: positive counts clusters, negative is a power of two in bytes, so 0xFB (-5)
    // is 32 bytes and 0x80 (-128) an impossible shift.
    const Case cases[] = {
        {"record size as 2^-10 bytes", [](auto&) {}, true, 4096, 1024},
        {"record size in clusters",
         [](auto& b) {
             // One sector of 512 bytes per cluster and two clusters per record, giving 512 and
             // 1024.
             b[0x0D] = 1;
             b[0x40] = 2;
         },
         true, 512, 1024},
        {"sectors per cluster as 2^(256-n)",
         [](auto& b) {
             b[0x0D] = 0xF4;
             b[0x40] = 0xF4;
             // The sector count has to grow along with the cluster: the usual 64 clusters of 4096
             // bytes are 256 KiB, less than a single 2 MiB cluster. 2^20 sectors make 256 of them.
             ntfsimage::put64(b, 0x28, 1u << 20);
         },
         true, 2u << 20, 4096},
        {"4,096-byte sectors",
         [](auto& b) {
             // Little-endian 0x1000, a sector of 4096 bytes; with one sector per cluster the
             // cluster is the same size.
             b[0x0B] = 0;
             b[0x0C] = 0x10;
             b[0x0D] = 1;
             b[0x40] = 0xF4;
         },
         true, 4096, 4096},
        {"not NTFS", [](auto& b) { std::memcpy(b.data() + 3, "MSDOS5.0", 8); }, false, 0, 0},
        {"no boot signature", [](auto& b) { b[511] = 0; }, false, 0, 0},
        {"sector of 300 bytes",
         [](auto& b) {
             // 0x012C is 300, which is not a power of two.
             b[0x0B] = 0x2C;
             b[0x0C] = 1;
         },
         false, 0, 0},
        {"zero sectors per cluster", [](auto& b) { b[0x0D] = 0; }, false, 0, 0},
        {"cluster of 4 MiB", [](auto& b) { b[0x0D] = 0xF3; }, false, 0, 0},
        {"record of 32 bytes", [](auto& b) { b[0x40] = 0xFB; }, false, 0, 0},
        {"record size shift beyond 31", [](auto& b) { b[0x40] = 0x80; }, false, 0, 0},
        {"table past the volume", [](auto& b) { ntfsimage::put64(b, 0x30, 64); }, false, 0, 0},
        {"volume of no cluster", [](auto& b) { ntfsimage::put64(b, 0x28, 7); }, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = bootSector();
        c.edit(b);
        const std::optional<Geometry> g = parseBootSector(b);
        // Stops the test on a mismatch, since the lines below read through `g`.
        ASSERT_EQ(g.has_value(), c.valid) << c.what;
        if (!g) continue;
        EXPECT_EQ(g->bytesPerCluster, c.cluster) << c.what;
        EXPECT_EQ(g->recordSize, c.record) << c.what;
    }
    const std::vector<std::uint8_t> good = bootSector();
    // One byte short of a sector, which cuts off the second byte of the boot signature.
    EXPECT_FALSE(parseBootSector(std::span<const std::uint8_t>(good).first(511)));
    const std::optional<Geometry> g = parseBootSector(good);
    ASSERT_TRUE(g);
    // The table-past-the-volume case leans on this count: clusters run from 0 to 63, so a table at
    // cluster 64 is the first one outside. Likewise 7 sectors, at 8 to a cluster, hold no whole
    // cluster.
    EXPECT_EQ(g->totalClusters, 64u);
    EXPECT_EQ(g->mftCluster, 4u);
}

// A run starts with a header byte whose low half is the size of the length field and whose high
// half is the size of the offset field. The offset is signed and relative to the previous run's
// start, and a zero byte ends the list.
TEST(NtfsDataRuns, DecodesAndRejects) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pairs;
        bool valid;
        std::vector<DataRun> runs;
    };
    // Backwards: 0xF0 is -16, so the second run starts at 0x20 - 0x10 = 0x10. Hole: header 0x01
    // has no offset field, and the hole leaves the base alone, so the next run is at 8 + 2 = 10.
    // Past the end: 0x03E0 is 992, and 992 + 16 = 1008 exceeds the 1000 clusters passed below; a
    // run of 1000 clusters starting at 1 also misses by one.
    const Case cases[] = {
        {"one run", {0x11, 0x05, 0x10, 0x00}, true, {{0x10, 5, false}}},
        {"second run backwards",
         {0x11, 0x04, 0x20, 0x11, 0x02, 0xF0, 0x00},
         true,
         {{0x20, 4, false}, {0x10, 2, false}}},
        {"a hole between",
         {0x11, 0x02, 0x08, 0x01, 0x03, 0x11, 0x01, 0x02, 0x00},
         true,
         {{8, 2, false}, {0, 3, true}, {10, 1, false}}},
        {"two-byte length", {0x12, 0x00, 0x01, 0x01, 0x00}, true, {{1, 256, false}}},
        {"run past the volume's end", {0x12, 0xE8, 0x03, 0x01, 0x00}, false, {}},
        {"no end marker", {0x11, 0x01, 0x01}, false, {}},
        {"length field cut off", {0x12, 0x01}, false, {}},
        {"offset field cut off", {0x21, 0x01, 0x01}, false, {}},
        {"zero-length run", {0x11, 0x00, 0x01, 0x00}, false, {}},
        {"no length bytes", {0x10, 0x01, 0x00}, false, {}},
        {"nine offset bytes", {0x91, 0x01, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x00}, false, {}},
        {"cluster below zero", {0x11, 0x01, 0xFF, 0x00}, false, {}},
        {"run past the volume", {0x21, 0x10, 0xE0, 0x03, 0x00}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<DataRun> runs;
        const bool ok = decodeDataRuns(c.pairs, 1000, runs);
        EXPECT_EQ(ok, c.valid) << c.what;
        // The run list is compared only after a success that was expected; a wrong verdict has
        // been reported already.
        if (!ok || !c.valid) continue;
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].lcn, c.runs[i].lcn) << c.what << " run " << i;
            EXPECT_EQ(runs[i].clusters, c.runs[i].clusters) << c.what << " run " << i;
            EXPECT_EQ(runs[i].sparse, c.runs[i].sparse) << c.what << " run " << i;
        }
    }
}

// A record is stored with the last two bytes of each 512-byte block replaced by a sequence number,
// and the real bytes kept in an array near its start. Undoing this also shows whether each block
// was written completely.
TEST(NtfsFixups, RestoresTheSavedBytesAndChecksEveryBlock) {
    const std::vector<std::uint8_t> original =
        Record().fileName(ref(5, 5), u"a").residentData(800).bytes(0x1234);
    // As written, each block ends with the sequence number.
    EXPECT_EQ(original[510], 0x34);
    // The number 0x1234 is stored low byte first, so each block ends in 0x34, 0x12.
    EXPECT_EQ(original[1023], 0x12);
    std::vector<std::uint8_t> r = original;
    ASSERT_TRUE(applyFixups(r));
    EXPECT_EQ(r[510], 0x61); // the data bytes under the tails are back
    EXPECT_EQ(r[1022], 0x00);

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    };
    // A 1024-byte record has two blocks, so the array count is 3: the sequence number plus one
    // saved pair per block. An array at 508 would need 508 + 3 * 2 = 514 bytes and so run into the
    // first block's own tail.
    const Case broken[] = {
        {"second block torn", [](auto& b) { b[1022] ^= 1; }},
        {"first block torn", [](auto& b) { b[511] ^= 1; }},
        {"array count off by one", [](auto& b) { ntfsimage::put16(b, 6, 2); }},
        {"array past the first block", [](auto& b) { ntfsimage::put16(b, 4, 508); }},
        {"odd array offset", [](auto& b) { ntfsimage::put16(b, 4, 0x31); }},
    };
    for (const Case& c : broken) {
        // Starts from the stored form, not from `r`, whose tails have already been restored and
        // would fail the check for that reason alone.
        std::vector<std::uint8_t> b = original;
        c.edit(b);
        EXPECT_FALSE(applyFixups(b)) << c.what;
    }
    // Shorter than one block, so there is no tail to check.
    std::vector<std::uint8_t> small(500, 0);
    EXPECT_FALSE(applyFixups(small));
}

TEST(NtfsAttributeList, EntriesAndBounds) {
    // Two entries of 0x20 bytes each. Within an entry the type is at 0, the entry length at 4, the
    // name length at 6, the name offset at 7, the lowest cluster number at 8 and the record
    // reference at 0x10.
    std::vector<std::uint8_t> value(0x40, 0);
    for (int i = 0; i < 2; ++i) {
        ntfsimage::put32(value, i * 0x20, i == 0 ? 0x30 : 0x80);
        ntfsimage::put16(value, i * 0x20 + 4, 0x20);
        value[i * 0x20 + 7] = 0x1A;
        ntfsimage::put64(value, i * 0x20 + 8, i * 7);
        ntfsimage::put64(value, i * 0x20 + 0x10, ref(40 + i, 3));
    }
    std::vector<AttributeListEntry> entries;
    ASSERT_TRUE(parseAttributeList(value, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].type, 0x80u);
    EXPECT_EQ(entries[1].lowestVcn, 7u);
    // The reference is compared whole, record number and sequence number together.
    EXPECT_EQ(entries[1].record, ref(41, 3));

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    };
    // All but the last edit hit the second entry, at 0x20, so the parser has to get past a good
    // one first. A length of 0x28 there ends at 0x48, beyond the 0x40 bytes of the list. A name of
    // 4 units needs 0x1A + 8 = 0x22 bytes in an entry of 0x20.
    const Case broken[] = {
        {"entry of length 0 (would never advance)", [](auto& b) { ntfsimage::put16(b, 0x24, 0); }},
        {"entry longer than the list", [](auto& b) { ntfsimage::put16(b, 0x24, 0x28); }},
        {"name past its entry", [](auto& b) { b[0x26] = 4; }},
        {"a stray byte after the last entry", [](auto& b) { b.push_back(0); }},
    };
    for (const Case& c : broken) {
        std::vector<std::uint8_t> b = value;
        c.edit(b);
        std::vector<AttributeListEntry> out;
        EXPECT_FALSE(parseAttributeList(b, out)) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// A whole volume built in memory

constexpr std::uint16_t compressedFlag = 0x0001;
// With either flag set, the attribute carries a compressed size besides its allocated size; the
// last argument of nonResidentData gives it in the sample files below.
constexpr std::uint16_t sparseFlag = 0x8000;

// root(5): docs(16) { deep(17) { notes(18) } }, links(19), loop1(20) <-> loop2(21), stale(22)
std::vector<std::vector<std::uint8_t>> sampleRecords() {
    // The index is the record number, which the references below rely on. A reference pairs that
    // number with a sequence number and counts only while the target still has the same one. Slots
    // without an assignment stay empty.
    std::vector<std::vector<std::uint8_t>> r(40);
    // The short DOS name (2) comes first, to show that the Win32 name (1) is the one that ends up
    // in the path.
    r[16] = Record(true, true, 1)
                .fileName(ref(5, 5), u"DOCS~1", 2)
                .fileName(ref(5, 5), u"Documents é", 1)
                .bytes();
    r[17] = Record(true, true, 1).fileName(ref(16, 1), u"deep", 0).bytes();
    r[18] = Record(true, true, 3).fileName(ref(17, 1), u"notes", 3).bytes();
    r[19] = Record(true, true, 1).fileName(ref(5, 5), u"links", 3).bytes();
    r[20] = Record(true, true, 1).fileName(ref(21, 1), u"loop1").bytes();
    r[21] = Record(true, true, 1).fileName(ref(20, 1), u"loop2").bytes();
    r[22] = Record(true, true, 1).fileName(ref(16, 9), u"stale").bytes(); // docs reused since
    // docs: a resident file with a named stream, a compressed and a sparse one.
    r[23] = Record()
                .fileName(ref(16, 1), u"a.txt")
                .residentData(100)
                .residentData(30, u"Zone.Identifier")
                .bytes();
    // The real size is 40000 and the ten clusters allocate 40960 bytes, but the compressed size of
    // 8192 is what counts as allocated.
    r[24] = Record()
                .fileName(ref(16, 1), u"big.bin")
                .nonResidentData(40000, 40960, {{10, 30}}, compressedFlag, 8192)
                .bytes();
    // 1 + 11 + 1 clusters give 13 * 4096 = 53248, and only the two outside the hole take space:
    // 8192.
    r[25] = Record()
                .fileName(ref(16, 1), u"holes")
                .nonResidentData(50000, 53248, {{1, 40}, {11, 0, true}, {1, 41}}, sparseFlag, 8192)
                .bytes();
    // notes: a file linked from notes(18) and links(19): counted once, in notes (lower record).
    r[26] = Record().fileName(ref(19, 1), u"shared").fileName(ref(18, 3), u"shared").residentData(7).bytes();
    // a file named DOS-only plus a Win32 name: one link.
    r[27] = Record()
                .fileName(ref(17, 1), u"LONGNA~1.TXT", 2)
                .fileName(ref(17, 1), u"long name.txt", 1)
                .residentData(11)
                .bytes();
    // not counted: inside the loop, under the stale folder, a reparse point, a deleted file.
    r[28] = Record().fileName(ref(20, 1), u"lost").residentData(600).bytes();
    // Its parent 22 is in use and matches, but that folder points at sequence 9 of record 16,
    // which is at 1, so the chain to the root breaks one step higher.
    r[29] = Record().fileName(ref(22, 1), u"lost too").residentData(600).bytes();
    r[30] = Record().fileName(ref(16, 1), u"link").residentData(500).reparsePoint().bytes();
    r[31] = Record(false).fileName(ref(16, 1), u"deleted").residentData(600).bytes();
    // a file whose attribute list puts a second name and its data in record 33.
    r[32] = Record(true, false, 4)
                .attributeList({{0x30, 0, ref(32, 4)}, {0x30, 0, ref(33, 1)}, {0x80, 0, ref(33, 1)}})
                .fileName(ref(19, 1), u"spread")
                .bytes();
    // The last argument is the base record. The data is accepted because the two agree: 33 names
    // 32 as its base, and the list in 32 names 33. The names lie in links (19) and notes (18), so
    // the 300 bytes go to notes.
    r[33] = Record(true, false, 1, ref(32, 4)).fileName(ref(18, 3), u"spread").residentData(300).bytes();
    // an extension record whose base does not name it adds nothing.
    r[34] = Record(true, false, 1, ref(26, 1)).residentData(500).bytes();
    // a file whose data runs on past its first extent (later extents carry no sizes).
    r[35] = Record()
                .fileName(ref(19, 1), u"extents")
                .nonResidentData(20000, 20480, {{3, 50}})
                .nonResidentData(0, 0, {{2, 55}}, 0, 0, 3)
                .bytes();
    // a folder below a reparse point is left out with what it holds.
    r[36] = Record(true, true, 1).fileName(ref(5, 5), u"junction").reparsePoint().bytes();
    r[37] = Record().fileName(ref(36, 1), u"behind").residentData(700).bytes();
    // in the root: a file.
    r[38] = Record().fileName(ref(5, 5), u"root file").residentData(42).bytes();
    // Record 39 stays empty, so the table also ends with an unused slot.
    return r;
}

TEST(NtfsVolume, TreeSizesFromParentReferences) {
    // Set to a failure first, so that None below shows the reader wrote it.
    ReadError error = ReadError::Malformed;
    const std::optional<VolumeTree> tree = readImage(ntfsimage::volume(sampleRecords()), error);
    ASSERT_TRUE(tree) << static_cast<int>(error);
    EXPECT_EQ(error, ReadError::None);
    FolderMap got;
    flatten(tree->root, "", got);
    // Works out as notes 307, deep 318 and docs 318 + 130 + 40000 + 50000 = 90448. The 130 is
    // a.txt with its named stream, 100 + 30.
    const std::uint64_t notes = 7 + 300, deep = notes + 11, docs = deep + 130 + 40000 + 50000;
    const std::uint64_t links = 20000;
    const FolderMap want = {
        {"", {docs + links + 42, 8}},           {"Documents é", {docs, 6}}, {"Documents é/deep", {deep, 3}},
        {"Documents é/deep/notes", {notes, 2}}, {"links", {links, 1}},
    };
    // Equality of the whole map also proves absence: an entry for loop1, loop2, stale or junction
    // would fail it.
    EXPECT_EQ(got, want);
    // Allocated: the compressed and sparse files by their compressed size, resident data none.
    EXPECT_EQ(tree->root.allocated, 8192u + 8192u + 20480u);
    ASSERT_EQ(tree->rootFiles.size(), 1u);
    EXPECT_EQ(tree->rootFiles[0].name, L"root file");
    EXPECT_EQ(tree->rootFiles[0].bytes, 42u);
    EXPECT_EQ(tree->stats.attributeLists, 1u);
    EXPECT_EQ(tree->stats.extensionRecords, 1u);
    EXPECT_EQ(tree->stats.files, 8u);
    // Counts every slot, empty ones included, unlike the file count above.
    EXPECT_EQ(tree->stats.records, 40u);
}

TEST(NtfsVolume, MalformedTablesFailWithoutCrashing) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::vector<std::uint8_t>>&)> edit;
        ReadError error;
    };
    // Overwrites four bytes of a finished record. The offsets used are far from the block tails at
    // 510 and 1022, so the fix-up check still passes and the bad field is met by the attribute
    // parsing.
    auto poke = [](std::vector<std::uint8_t>& rec, std::size_t at, std::uint32_t v) {
        ntfsimage::put32(rec, at, v);
    };
    // The first attribute starts at 0x38 with its length at 0x3C; a length of 0x3F8 ends at 0x430,
    // beyond the 1024-byte record. The name length sits at 0x38 + 0x18 + 0x40, after the attribute
    // header and the fixed part of the name, and 200 units need 400 bytes.
    const Case cases[] = {
        {"torn record in use", [](auto& r) { r[23][1022] ^= 0xFF; }, ReadError::Malformed},
        {"attribute of length 0", [&](auto& r) { poke(r[24], 0x3C, 0); }, ReadError::Malformed},
        {"attribute past the used bytes", [&](auto& r) { poke(r[24], 0x3C, 0x3F8); }, ReadError::Malformed},
        {"used bytes past the record", [&](auto& r) { poke(r[24], 0x18, 4096); }, ReadError::Malformed},
        {"name longer than its attribute", [](auto& r) { r[38][0x38 + 0x18 + 0x40] = 200; },
         ReadError::Malformed},
        {"attribute list naming a record past the table",
         [](auto& r) {
             // The table has 40 records, so number 4000 cannot exist.
             r[32] = Record().attributeList({{0x80, 0, ref(4000, 1)}}).fileName(ref(5, 5), u"x").bytes();
         },
         ReadError::Malformed},
        {"root not a folder",
         [](auto& r) { r[5] = Record(true, false, 5).fileName(ref(5, 5), u".").bytes(); },
         ReadError::Malformed},
        {"table record torn",
         [](auto& r) {
             r[0] = Record().bytes();
             // Damages the first block's tail in the record that describes the table itself, so
             // nothing after it can be located.
             r[0][510] ^= 1;
         },
         ReadError::Malformed},
        {"table runs past the volume",
         [](auto& r) {
             // Ten clusters from 60 would end at 70, while the volume has 64.
             r[0] = Record().nonResidentData(40960, 40960, {{10, 60}}).bytes();
         },
         ReadError::Malformed},
        {"table larger than its runs",
         [](auto& r) {
             // Claims 409600 bytes, 400 records, on ten clusters that hold only 40960.
             r[0] = Record().nonResidentData(409600, 40960, {{10, 4}}).bytes();
         },
         ReadError::Malformed},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> records = sampleRecords();
        records.resize(40);
        // The edits are made on the records as stored, so fix-ups are redone where a field moves.
        c.edit(records);
        // Reset for each case, so a code left by the previous one cannot pass for this one's.
        ReadError error = ReadError::None;
        EXPECT_FALSE(readImage(ntfsimage::volume(records), error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    ReadError error = ReadError::None;
    std::vector<std::uint8_t> image = ntfsimage::volume(sampleRecords());
    // Spoils the NTFS name that starts at byte 3 of the boot sector.
    image[3] = 'X';
    EXPECT_FALSE(readImage(image, error));
    EXPECT_EQ(error, ReadError::NotNtfs);
    image = ntfsimage::volume(sampleRecords());
    // The boot sector survives the cut, which is why the failure is Unreadable and not NotNtfs.
    image.resize(image.size() / 8); // the table lies past the end
    EXPECT_FALSE(readImage(image, error));
    EXPECT_EQ(error, ReadError::Unreadable);
}

TEST(NtfsVolume, StopsWhenAsked) {
    MemorySource source(ntfsimage::volume(sampleRecords()));
    // Set before the call, so the outcome does not depend on timing.
    const std::atomic<bool> stop{true};
    ReadError error = ReadError::None;
    EXPECT_FALSE(readVolume(source, stop, error));
    EXPECT_EQ(error, ReadError::Stopped);
}

TEST(NtfsVolume, ALargeTableReadAheadInManyChunksGivesTheWholeTree) {
    // 70,000 records: seventeen chunks read ahead while the ones before are parsed. The folders
    // come last, so every file's parent is read after the file.
    constexpr std::size_t records = 70000, folders = 50, firstFolder = records - folders;
    // Slots 0 to 15 are left empty here, and the files start at 16.
    std::vector<std::vector<std::uint8_t>> r(records);
    FolderMap want;
    std::uint64_t total = 0;
    for (std::size_t f = 0; f < folders; ++f)
        r[firstFolder + f] =
            Record(true, true)
                .fileName(ref(5, 5), u"folder " + std::u16string(1, char16_t(u'A' + f % 26)) +
                                         std::u16string(1, char16_t(u'a' + f / 26)))
                .bytes();
    // Sizes run from 0 to 499 bytes, so the data stays inside its 1024-byte record and some files
    // are empty but still counted. The files of a folder share one name, so counting has to go by
    // record and not by name.
    for (std::size_t i = 16; i < firstFolder; ++i) {
        const std::size_t f = i % folders;
        const std::size_t size = i % 500;
        r[i] = Record().fileName(ref(firstFolder + f, 1), u"f").residentData(size).bytes();
        std::string name = "folder ";
        // Has to spell the name exactly as the folder loop does: f = 27 gives "folder Bb" in both.
        name += static_cast<char>('A' + f % 26);
        name += static_cast<char>('a' + f / 26);
        want[name].bytes += size;
        ++want[name].files;
        total += size;
    }
    want[""] = {total, firstFolder - 16};
    // 70000 records of 1024 bytes fill 17500 clusters of 4096; the 64 extra leave room for what
    // lies outside the table.
    const std::size_t clusters = records * ntfsimage::recordSize / ntfsimage::clusterSize + 64;
    ReadError error = ReadError::None;
    const std::optional<VolumeTree> tree = readImage(ntfsimage::volume(r, clusters), error);
    ASSERT_TRUE(tree) << static_cast<int>(error);
    FolderMap got;
    flatten(tree->root, "", got);
    EXPECT_EQ(got, want);
    // 69934 files and 50 folders, plus two records in use that this test did not fill in.
    EXPECT_EQ(tree->stats.recordsInUse, firstFolder - 16 + folders + 2);
}

TEST(NtfsNames, Utf16ToWide) {
    EXPECT_EQ(tools::diskTextUtf8(wideName(u"caf\u00e9")), "caf\xc3\xa9");
    EXPECT_EQ(tools::diskTextUtf8(wideName(u"\U0001F600")), "\xf0\x9f\x98\x80");
    // Half of a surrogate pair has no character of its own and comes out as U+FFFD, EF BF BD in
    // UTF-8.
    EXPECT_EQ(tools::diskTextUtf8(wideName(std::u16string(1, char16_t(0xD800)))), "\xef\xbf\xbd");
}

} // namespace
