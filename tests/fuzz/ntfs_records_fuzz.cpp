// libFuzzer target for the file-table reader. The first byte picks what the rest is:
//   0: one table record (up to 1,024 bytes), fixed up and parsed;
//   1: the value of an attribute list;
//   2: the records of a table from record 16 on (1,024 bytes each, the sequence array rewritten so
//      the fix-ups hold), read as a whole volume behind a valid boot sector, $MFT and root.
// Besides "no crash, no out-of-bounds read, no endless loop" it checks that a read either fails
// with a reason or gives a tree whose totals hold together.
#include "../unit/ntfs_image.h"
#include "fuzz_support.h"
#include "tools/ntfs_reader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

using fuzzsupport::check;
using namespace tools::ntfs;

void checkTree(const tools::FolderNode& node, std::uint64_t& files) {
    std::uint64_t bytes = 0, count = 0, allocated = 0;
    for (const tools::FolderNode& child : node.children) {
        checkTree(child, files);
        bytes += child.bytes;
        count += child.files;
        allocated += child.allocated;
    }
    check(node.bytes >= bytes && node.files >= count && node.allocated >= allocated);
    files += node.files - count;
}

// Makes `record` carry a valid update sequence array, so the parser is reached.
void protect(std::vector<std::uint8_t>& record) {
    std::memcpy(record.data(), "FILE", 4);
    ntfsimage::put16(record, 4, 0x30);
    ntfsimage::put16(record, 6, ntfsimage::recordSize / 512 + 1);
    for (std::size_t i = 0; i < ntfsimage::recordSize / 512; ++i) {
        const std::size_t end = (i + 1) * 512 - 2;
        record[0x32 + 2 * i] = record[end];
        record[0x33 + 2 * i] = record[end + 1];
        record[end] = record[0x30];
        record[end + 1] = record[0x31];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] % 3;
    const std::vector<std::uint8_t> rest(data + 1, data + size);
    if (mode == 0) {
        std::vector<std::uint8_t> record(
            rest.begin(),
            rest.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(rest.size(), 1024)));
        RecordInfo info;
        if (applyFixups(record) && parseRecord(record, 1000, info)) {
            for (const DataRun& run : info.dataRuns) check(run.sparse || run.lcn + run.clusters <= 1000);
            for (const FileName& n : info.names) check(n.name.size() <= 255);
        }
        // Parsing never needs the fix-ups to have held.
        parseRecord(rest, 1000, info);
    } else if (mode == 1) {
        std::vector<AttributeListEntry> entries;
        if (parseAttributeList(rest, entries)) check(entries.size() * 0x1A <= rest.size());
    } else {
        std::vector<std::vector<std::uint8_t>> records(16);
        for (std::size_t at = 0; at < rest.size() && records.size() < 40; at += ntfsimage::recordSize) {
            std::vector<std::uint8_t> record(ntfsimage::recordSize, 0);
            std::memcpy(record.data(), rest.data() + at,
                        std::min<std::size_t>(ntfsimage::recordSize, rest.size() - at));
            protect(record);
            records.push_back(std::move(record));
        }
        ntfsimage::MemorySource source(ntfsimage::volume(records));
        const std::atomic<bool> stop{false};
        ReadError error = ReadError::None;
        const std::optional<VolumeTree> tree = readVolume(source, stop, error);
        check(tree.has_value() == (error == ReadError::None));
        if (tree) {
            std::uint64_t files = 0;
            checkTree(tree->root, files);
            check(files == tree->stats.files && tree->root.files == files);
            check(tree->stats.folders <= tree->stats.recordsInUse);
        }
    }
    return 0;
}
