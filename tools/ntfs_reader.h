// The NTFS master file table read directly: the folder sizes of a whole volume from one
// sequential read of its table, without opening a single folder.
//
// The reader sees the volume only through `VolumeSource::readAt` (the raw volume on Windows, an
// image file in the tests). It takes the geometry from the boot sector, finds the table's own
// record, follows its data runs, reads the table in large chunks, checks and applies every
// record's update-sequence fix-ups and takes from each record in use: its names and their parent
// folders, the sizes of its data streams, whether it is a folder, and the extension records its
// attribute list names. The folder tree is then built from the parent references and summed
// bottom-up into the analyzer's `FolderNode` tree.
//
// Counting rules, chosen to match a walk of the same volume:
//   - a file's size is the sum of its data streams, the unnamed one and every named (alternate)
//     stream; its allocated size is what the clusters of those streams take (the compressed size
//     for compressed and sparse streams, nothing for a stream held inside its record);
//   - a file with several hard links is counted once, in the folder of the link whose parent
//     folder has the lowest record number; the other links add nothing;
//   - the system files of the volume's first sixteen records (and what lies in $Extend) are not
//     counted, nor is anything whose parent chain does not reach the root (orphans, a reused
//     parent record, a loop of parent references);
//   - an item with a reparse point (junction, symbolic link, placeholder) is skipped with
//     everything below it, as the walker skips it.
//
// Every offset and length read from the volume is checked against its record or buffer; a
// malformed table ends the read with an error (never a crash or a loop) and the caller falls back
// to the walker.
#pragma once

#include "tools/disk_analyzer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools::ntfs {

// Reads `length` bytes at byte `offset` of the volume; false when they cannot all be read.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t length) noexcept = 0;
};

// What the boot sector gives.
struct Geometry {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t bytesPerCluster = 0;
    std::uint32_t recordSize = 0; // bytes of one table record
    std::uint64_t totalClusters = 0;
    std::uint64_t mftCluster = 0; // where the table's first record lies
};

// The geometry of an NTFS boot sector (at least 512 bytes); nothing when it is not one or holds
// values no volume can have. Record and index sizes in clusters may be negative: 2^-n bytes.
std::optional<Geometry> parseBootSector(std::span<const std::uint8_t> sector);

// One piece of a non-resident attribute: `clusters` clusters from `lcn`, or a hole (sparse).
struct DataRun {
    std::uint64_t lcn = 0;
    std::uint64_t clusters = 0;
    bool sparse = false;
};

// Decodes a mapping-pairs array; false when it is malformed (a field past the end, a run of no
// clusters, a cluster number below 0 or at or past `totalClusters`).
bool decodeDataRuns(std::span<const std::uint8_t> pairs, std::uint64_t totalClusters,
                    std::vector<DataRun>& runs);

// Checks and applies the update-sequence fix-ups of one record (every 512-byte block ends with
// the sequence number, which is replaced with the saved bytes). False when the array does not fit
// the record or a block does not end with the sequence number.
bool applyFixups(std::span<std::uint8_t> record) noexcept;

// How a name of a file is spelled in its $FILE_NAME attribute.
enum class NameSpace : std::uint8_t { Posix = 0, Win32 = 1, Dos = 2, Win32AndDos = 3 };

struct FileName {
    std::uint64_t parent = 0; // the parent folder's reference (record number | sequence << 48)
    NameSpace space = NameSpace::Posix;
    std::u16string name;
};

// One entry of an attribute list: an attribute of `type` starting at `lowestVcn` lives in record
// `record` (a reference).
struct AttributeListEntry {
    std::uint32_t type = 0;
    std::uint64_t lowestVcn = 0;
    std::uint64_t record = 0;
};

// Parses the value of an $ATTRIBUTE_LIST; false when an entry does not fit.
bool parseAttributeList(std::span<const std::uint8_t> value, std::vector<AttributeListEntry>& entries);

// What one record (already fixed up) holds.
struct RecordInfo {
    bool inUse = false;
    bool directory = false;
    bool reparsePoint = false;
    std::uint16_t sequence = 0;
    std::uint64_t baseRecord = 0; // the base record's reference for an extension record, else 0
    std::vector<FileName> names;
    std::uint64_t bytes = 0;     // every data stream whose first extent is in this record
    std::uint64_t allocated = 0; // what those streams take on the volume
    std::uint32_t namedStreams = 0;
    bool hasAttributeList = false;
    std::vector<AttributeListEntry> attributeList; // when resident or read through `listRuns`
    // A non-resident attribute list: its runs and size, read by the caller.
    std::vector<DataRun> listRuns;
    std::uint64_t listBytes = 0;
    // The unnamed data stream's runs and sizes (the table's own record needs them).
    std::vector<DataRun> dataRuns;
    std::uint64_t dataBytes = 0;
    std::uint64_t dataInitialized = 0;
};

// Parses one fixed-up record; false when it is malformed (a header or attribute out of bounds, a
// name past its attribute, runs that do not decode). A record not in use parses to inUse false.
bool parseRecord(std::span<const std::uint8_t> record, std::uint64_t totalClusters, RecordInfo& info);

// What a read of the table found besides the tree, for the tests and the report.
struct TableStats {
    std::uint64_t records = 0; // records the table holds
    std::uint64_t recordsInUse = 0;
    std::uint64_t tableRuns = 0;        // pieces of the table on the volume
    std::uint64_t attributeLists = 0;   // records in use with an attribute list
    std::uint64_t extensionRecords = 0; // extension records merged into their base
    std::uint64_t files = 0;            // files counted (each hard-linked file once)
    std::uint64_t folders = 0;          // folders of the tree, the root included
};

// The measured volume: `root` (name empty) with every folder below it, and the files right in the
// root folder (the analyzer lists them beside the subfolders).
struct RootFile {
    std::wstring name;
    std::uint64_t bytes = 0;
    std::uint64_t allocated = 0;
};

struct VolumeTree {
    FolderNode root;
    std::vector<RootFile> rootFiles;
    TableStats stats;
};

// Why a read failed.
enum class ReadError {
    None,
    NotNtfs,    // the boot sector is not an NTFS one
    Unreadable, // a read of the volume failed
    Malformed,  // a record, run list or attribute list does not hold together
    TooLarge,   // the table claims more records than the volume can hold
    Stopped,    // `stop` was raised
};

// Reads the whole table of the volume behind `source`. Nothing (and `error` set) on any failure.
std::optional<VolumeTree> readVolume(VolumeSource& source, const std::atomic<bool>& stop, ReadError& error);

// A UTF-16 name as the analyzer's wide string (code units on Windows, code points elsewhere; a
// lone surrogate becomes U+FFFD there).
std::wstring wideName(std::u16string_view name);

} // namespace tools::ntfs
