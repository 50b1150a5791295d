// The disk space analyzer: what takes the most space in one folder. A scan lists the folder's
// immediate subfolders with their total sizes and its files, largest first (at most 80 entries);
// the tab draws the first 40, steps into a folder row and goes "Up" to the parent.
//
// The subfolders are sized on several threads at once, each folder of the tree being one piece
// of work, so one large subfolder does not hold up the rest. Every folder size measured below the
// scanned folder is kept (one number per folder, no file names): stepping into a subfolder of the
// last scan, or back up to a folder it covers, shows that folder's kept subfolder sizes at once
// and measures the folder again on a job ("updating"), whose result then replaces the rows, so a
// change on the disk since the last scan shows up without pressing "Scan".
//
// The rules, the walker and the model are portable. The walker reaches the file system only
// through `DiskSystem::enumerateFolder`, which hands over one folder's items as the system
// reports them; which items count (no "." / "..", no reparse point of any kind, hidden and
// system items like any other) is decided here. The Windows side (disk_analyzer_win32.cpp)
// enumerates with FindFirstFileExW and opens folders in the file manager; tests hand the model
// a fake instead.
#pragma once

#include "support/jobs.h"
#include "tools/treemap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tools {

namespace ntfs {
class VolumeSource;
}

// How a scan measured its figures, and why that way.
enum class DiskMethod { FolderWalk, FileTable };
enum class DiskMethodReason {
    TableRead,  // the volume's file table was read (administrator, NTFS, a drive root)
    NotARoot,   // only a drive root is read from the file table
    NotNtfs,    // the drive does not use NTFS
    NoRights,   // the raw volume needs administrator rights
    TableError, // the file table could not be read or did not hold together
    WalkAsked,  // the caller asked for a walk
};

namespace diskscan {

// One item of the scanned folder.
struct Entry {
    std::wstring fullPath; // the scanned folder, a backslash, the item's name
    std::string name;      // UTF-8
    double sizeMb = 0;     // bytes / 1,048,576; for a folder the sum over everything below it
    bool isFolder = false;
    std::uint64_t bytes = 0; // the same size in bytes
    bool operator==(const Entry&) const = default;
};

// The files of one extension below the scanned folder (every depth).
struct TypeTotal {
    std::string extension; // UTF-8, ASCII lower case, without the dot; empty for names without one
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool operator==(const TypeTotal&) const = default;
};

// What a scan hands back.
struct Result {
    std::wstring path;          // the scanned folder, trailing backslashes removed (a root keeps its own)
    std::vector<Entry> entries; // at most 80, largest first
    DiskMethod method = DiskMethod::FolderWalk;
    DiskMethodReason why = DiskMethodReason::NotARoot;
    // The `diskTypeCount` extensions taking the most space, largest first, over the files the
    // walk visited (the folder's own and those of the subfolders measured). Empty when read from
    // the file table or when every subfolder was taken from the kept sizes.
    std::vector<TypeTotal> types{};
    std::uint64_t typedBytes = 0; // the bytes of every file the types were summed over
    // Same folder, rows and method; the types are left out, as a result served from kept sizes
    // has none.
    bool operator==(const Result& other) const {
        return path == other.path && entries == other.entries && method == other.method && why == other.why;
    }
};

} // namespace diskscan

// The file types card lists this many extensions.
inline constexpr std::size_t diskTypeCount = 10;

// A scan keeps at most this many entries; the tab draws at most `diskDrawnRows` of them.
inline constexpr std::size_t diskEntryCap = 80;
inline constexpr std::size_t diskDrawnRows = 40;
inline constexpr double bytesPerMiB = 1048576.0;

// ---- Path rules (backslash-separated Windows paths) ----

// Removes trailing backslashes while the path is longer than three characters ("C:\" stays).
std::wstring trimTrailingBackslashes(std::wstring path);
// The folder "Up" goes to: trailing backslashes removed, then the part before the last backslash
// when that backslash is at position 2 or later, else the first three characters; a bare drive
// ("C:") gets its backslash back. "C:\Users" gives "C:\", "C:\Users\Public" gives "C:\Users".
std::wstring parentFolder(std::wstring path);
// "Up" is possible from a path of four characters or more (a drive root is not).
bool canGoUp(const std::wstring& path) noexcept;
// `folder`, a backslash and `name`; no second backslash after a root such as "C:\".
std::wstring joinPath(const std::wstring& folder, std::wstring_view name);
// A path or name as UTF-8 (a lone UTF-16 surrogate becomes U+FFFD).
std::string diskTextUtf8(std::wstring_view text);
// What an open button shows: a folder entry's own path, or the folder holding a file (its path up
// to the last backslash, "C:\" for a file at the root of C:).
std::wstring folderToOpen(const diskscan::Entry& entry);

// ---- Items and the rules of what counts ----

// The attribute bits the analyzer reads (the Windows numbers).
inline constexpr std::uint32_t diskAttributeDirectory = 0x10;
inline constexpr std::uint32_t diskAttributeReparsePoint = 0x400;

// One item of a folder as the system reports it; the name is valid during the visit only.
struct DiskItem {
    std::wstring_view name;
    std::uint32_t attributes = 0;
    std::uint64_t bytes = 0; // a file's size (ignored for folders)
};

enum class DiskItemKind { Skipped, Folder, File };
// "." and "..", and every item with the reparse-point attribute (junctions, symbolic links,
// placeholders) whatever its kind, are skipped; hidden and system items count like any other.
DiskItemKind classifyDiskItem(const DiskItem& item) noexcept;

// ---- The system side ----

// A drive the picker lists: a fixed or removable one with its label and space.
struct DriveInfo {
    wchar_t letter = L'C';
    std::string label; // UTF-8; empty when the volume has none
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    bool removable = false;
    bool operator==(const DriveInfo&) const = default;
};

// Everything the analyzer asks of the machine. enumerateFolder runs on several walker threads at
// once; neither call throws.
class DiskSystem {
public:
    virtual ~DiskSystem() = default;
    // Calls `visit` once for every item of `folder` (its immediate level, "." and ".." included
    // or not), in the system's order. False when the folder cannot be opened (nothing visited).
    virtual bool enumerateFolder(const std::wstring& folder,
                                 const std::function<void(const DiskItem&)>& visit) noexcept = 0;
    // Shows `folder` in the file manager; true when the request was accepted.
    virtual bool openFolder(const std::wstring& folder) noexcept = 0;
    // The raw volume of a drive root ("D:\\"), opened read-only for the file-table reader; null
    // with the reason when it cannot be (another file system, no administrator rights, the open
    // failed). The source may be read from one thread at a time.
    virtual std::unique_ptr<ntfs::VolumeSource> openVolume(const std::wstring& root,
                                                           DiskMethodReason& why) noexcept;
    // The fixed and removable drives, in any order (none by default); may take a while (a
    // removable drive spinning up), so it is asked on a job.
    virtual std::vector<DriveInfo> listDrives() noexcept;
};

// The picker's order: C: first, then the others by letter; one entry per letter.
std::vector<DriveInfo> orderDrives(std::vector<DriveInfo> drives);
// The root a drive's entry shows: "D:\".
std::wstring driveRoot(const DriveInfo& drive);

// Whether `path` is a drive root: a letter, a colon and a backslash ("D:\\").
bool isDriveRoot(const std::wstring& path) noexcept;

// ---- Measured sizes ----

// One measured folder: its total size and, by name, every subfolder below it.
struct FolderNode {
    std::wstring name;
    std::uint64_t bytes = 0; // everything below, files of every depth
    std::vector<FolderNode> children;
    std::uint64_t files = 0;     // files of every depth below
    std::uint64_t allocated = 0; // what they take on the volume; only the file-table reader knows it
};

// The sizes kept from earlier scans: the tree of the folder measured last (its root) and of
// every folder below it. Path comparisons ignore ASCII case (drive letters, names as typed).
class FolderSizeCache {
public:
    bool empty() const noexcept { return !root_; }
    const std::wstring& rootPath() const noexcept { return rootPath_; }
    // The node of `path` when the root or a folder below it; null otherwise.
    FolderNode* find(const std::wstring& path) noexcept;
    // Keeps the node just measured for `path`: in place when `path` is the root or below it (the
    // sizes of the folders above it are corrected), otherwise it becomes the new root.
    void store(const std::wstring& path, FolderNode node);
    // Folders kept (the root included).
    std::size_t folderCount() const noexcept;

private:
    std::wstring rootPath_;
    std::optional<FolderNode> root_;
};

// ---- Measuring (any thread) ----

// Sizes and file counts by extension (lower-cased, without the dot), as a walk gathers them.
struct ExtensionTotals {
    struct Sum {
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
    };
    std::unordered_map<std::wstring, Sum> byExtension;
    // One file named `name`.
    void add(std::wstring_view name, std::uint64_t bytes);
    void merge(const ExtensionTotals& other);
    // The `count` largest by size (ties: more files, then the extension), as UTF-8.
    std::vector<diskscan::TypeTotal> largest(std::size_t count) const;
};

// Progress of a scan, read by the UI thread while the walker runs: total is the number of
// subfolders being sized (at least 1), done how many are finished.
struct DiskScanProgress {
    std::atomic<int> total{1};
    std::atomic<int> done{0};
};

// Walker threads a scan uses: the processor count clamped into 2..8.
int diskWalkerThreads() noexcept;
// Helper threads the walks have started so far in this process. They stay for the next walks,
// so this grows only while more walks run at once than ever before.
int diskWalkerThreadsStarted() noexcept;

// Measures the subfolders `names` of `folder` on `threads` threads: one node per name, in the
// same order, each with the sizes of every folder below it. A folder that cannot be opened counts
// 0. `finished` (optional) is called once per name, from a walker thread, when that subfolder's
// whole tree is measured. Stops early (sizes so far) when `stop` is raised.
// With `types`, the files visited are added to it by extension (lower-cased, without the dot).
struct ExtensionTotals;
std::vector<FolderNode> measureSubfolders(DiskSystem& system, const std::wstring& folder,
                                          const std::vector<std::wstring>& names, int threads,
                                          const std::atomic<bool>& stop,
                                          const std::function<void()>& finished = {},
                                          ExtensionTotals* types = nullptr);

// The recursive size of `path` in MiB, over the same rules; 0 when it cannot be opened.
double folderSizeMb(DiskSystem& system, const std::wstring& path);

// One scan of `path`. A drive root whose volume `openVolume` hands over is measured from its file
// table (the whole tree at once); any other folder, a volume it refuses, or a table that cannot
// be read is walked. With `walkOnly` it is always walked. The subfolders found in `cache` are
// taken from it when `reuseSizes` is set and measured otherwise; what was measured goes back into
// `cache`. Writes `progress` as it goes. The result says which method measured it and why.
diskscan::Result runDiskScan(DiskSystem& system, const std::wstring& path, FolderSizeCache& cache,
                             bool reuseSizes, DiskScanProgress& progress, const std::atomic<bool>& stop,
                             int threads = diskWalkerThreads(), bool walkOnly = false);

// The rows the kept sizes give for `path` before it is measured again: its kept subfolders,
// largest first, at most `diskEntryCap`; empty when `cache` does not cover `path`. No files: the
// cache keeps none.
std::vector<diskscan::Entry> keptEntries(FolderSizeCache& cache, const std::wstring& path);

// ---- The model (UI thread only) ----

class DiskModel {
public:
    // The system and the job service must outlive the model's jobs.
    DiskModel(DiskSystem& system, jobs::JobService& jobs) noexcept;
    DiskModel(const DiskModel&) = delete;
    DiskModel& operator=(const DiskModel&) = delete;

    // The folder shown (initially "C:\"), the entries of the last collected result, and whether
    // "Scan" was pressed once.
    const std::wstring& currentPath() const noexcept { return currentPath_; }
    const std::string& currentPathUtf8() const noexcept { return currentPathUtf8_; }
    const std::vector<diskscan::Entry>& entries() const noexcept { return entries_; }
    // How the rows shown were measured (a walk until the first result).
    DiskMethod method() const noexcept { return method_; }
    DiskMethodReason methodReason() const noexcept { return why_; }
    bool scannedOnce() const noexcept { return scannedOnce_; }
    // The file types of the last collected result (none while kept rows are shown).
    const std::vector<diskscan::TypeTotal>& types() const noexcept { return types_; }
    std::uint64_t typedBytes() const noexcept { return typedBytes_; }

    // Starts a scan of `path`; ignored (false) while a scan runs. With `reuseSizes` the sizes kept
    // from earlier scans are used for the subfolders they cover.
    bool startDiskScan(const std::wstring& path, bool reuseSizes = false) noexcept;
    // When the scan has finished: its result moved into `result`, the running flag cleared, true.
    bool pollDiskScan(diskscan::Result& result) noexcept;
    bool diskScanRunning() const noexcept { return job_.valid(); }
    // done / total of the running scan (0 when total is not positive).
    float diskScanProgress() const noexcept;

    // "Scan": a fresh scan of the current path; sets the scanned-once flag (also when a scan
    // already runs and the press does nothing else).
    void scan() noexcept;
    // "Up": the parent folder becomes the current path, its kept sizes are shown at once and it
    // is measured again. False when refused (a scan runs or the path is a root).
    bool up() noexcept;
    bool upEnabled() const noexcept { return !diskScanRunning() && canGoUp(currentPath_); }
    // A click on row `index`: a folder becomes the current path, its kept sizes are shown at once
    // and it is measured again; a file does nothing (false).
    bool enter(std::size_t index) noexcept;
    // The rows shown are the kept sizes of the current path while it is measured again (an entry
    // or "Up" into a folder the last scans cover); the measure's result replaces them.
    bool updating() const noexcept { return updating_ && diskScanRunning(); }
    // The open button of row `index`: the folder (or the file's folder) in the file manager, as a
    // job. False for an index outside the list.
    bool open(std::size_t index) noexcept;

    // The tools poller's step: when a scan has finished, its entries become the list shown and its
    // path the current path. True on that frame.
    bool tick() noexcept;

    // ---- The treemap of the rows shown ----

    // Asks for the layout of the rows shown in a `width` x `height` area (pixels): starts it on a
    // job when the rows or the size changed since the layout last collected; one layout runs at a
    // time, and a request made meanwhile is laid out once it is collected. `tick` collects it.
    void requestTreemap(float width, float height) noexcept;
    // The layout collected last; its entry indices are those of `entries()` when `treemapCurrent`.
    const treemap::Layout& treemap() const noexcept { return treemap_; }
    // Whether the layout collected is of the rows shown, at the size asked for last.
    bool treemapCurrent() const noexcept;
    // What the layout is made from: one input per row shown, a folder with its kept subfolders.
    const std::vector<treemap::Input>& treemapInputs() const noexcept { return treemapInputs_; }

    // ---- The drive picker ----

    // Reads the drives again on a job (ignored while a read runs); `tick` collects them.
    void refreshDrives() noexcept;
    // The drives read last, C: first; empty until a read is collected.
    const std::vector<DriveInfo>& drives() const noexcept { return drives_; }
    bool drivesRead() const noexcept { return drivesRead_; }
    // Drive `index` of `drives()`: its root becomes the current path with no rows, ready to scan.
    // False while a scan runs or for an index outside the list.
    bool pickDrive(std::size_t index) noexcept;

    // Folders whose sizes are kept (0 while a scan runs: the cache is with it).
    std::size_t keptFolders() const noexcept { return cache_ ? cache_->folderCount() : 0; }

private:
    struct ScanOutcome {
        diskscan::Result result;
        std::shared_ptr<FolderSizeCache> cache;
    };

    DiskSystem& system_;
    jobs::JobService& jobs_;
    void setCurrentPath(std::wstring path);
    // Entry and "Up": `target` becomes the current path with its kept rows (none when the cache
    // does not cover it) and is measured anew.
    bool stepTo(std::wstring target);

    std::wstring currentPath_ = L"C:\\";
    std::string currentPathUtf8_ = "C:\\";
    std::vector<diskscan::Entry> entries_;
    std::vector<diskscan::TypeTotal> types_;
    std::uint64_t typedBytes_ = 0;
    DiskMethod method_ = DiskMethod::FolderWalk;
    DiskMethodReason why_ = DiskMethodReason::NotARoot;
    bool scannedOnce_ = false;
    bool updating_ = false;
    std::shared_ptr<DiskScanProgress> progress_ = std::make_shared<DiskScanProgress>();
    std::shared_ptr<FolderSizeCache> cache_ = std::make_shared<FolderSizeCache>();
    jobs::Job<ScanOutcome> job_;

    struct LayoutOutcome {
        treemap::Layout layout;
        unsigned rows = 0;
    };
    void pollTreemap() noexcept;
    std::vector<treemap::Input> treemapInputs_;
    unsigned rows_ = 0;       // counts the changes of the rows shown
    unsigned laidRows_ = ~0u; // the rows the collected layout is of
    float askedWidth_ = 0, askedHeight_ = 0;
    treemap::Layout treemap_;
    jobs::Job<LayoutOutcome> layoutJob_;

    std::vector<DriveInfo> drives_;
    bool drivesRead_ = false;
    jobs::Job<std::vector<DriveInfo>> drivesJob_;
};

// ---- Windows only ----

// The system side over FindFirstFileExW and the shell.
std::unique_ptr<DiskSystem> makeDiskSystem();
// The recursive size of `path` in MiB on the real file system.
double folderSizeMb(const std::wstring& path);

} // namespace tools
