// The junk cleaner: ten categories of junk, a measuring scan and a cleaning run.
//
// The category table, the path rules and the model (state machine and animation) are portable.
// The model runs on the UI thread and reaches the machine only through `System`: a scan job, a
// clean job and the report of what was freed. The Windows implementation (makeSystem) runs the
// walks below on the job service; tests hand the model a recording fake instead. The model
// returns completion events; the interface turns them into texts and toasts.
#pragma once

#include "support/jobs.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

inline constexpr int categoryCount = 10;
inline constexpr int browserCacheCategory = 1;
inline constexpr int recycleBinCategory = 3;

// Seconds a scan run and a cleaning run last on screen at least.
inline constexpr double scanSeconds = 3.0;
inline constexpr double cleanSeconds = 2.4;
// A ticked category that shows this many megabytes or less is not cleaned.
inline constexpr float cleanThresholdMB = 0.5f;

// One megabyte is 2^20 bytes.
inline constexpr double bytesPerMB = 1048576.0;

// The measured size of one category.
struct ScanResult {
    double megabytes = 0.0;
    int refusedFolders = 0; // folders and file sets left alone by the protected-place check
};

// One row of the category table.
struct JunkCategory {
    bool selected = false; // the user's tick (not kept between runs of the program)
    float foundMB = 0.0f;  // shown size, animated by the scan and the cleaning
    float targetMB = 0.0f; // what foundMB animates toward (scan) or down from (cleaning)
    bool refused = false;  // the latest scan left at least one of its folders alone
};

enum class CleanerState { Ready = 0, Scanning = 1, ScanComplete = 2, Cleaning = 3, Cleaned = 4 };

// One flag per category, in category order: the ticks copied for a scan, the marks of a cleaning.
using Selection = std::array<bool, categoryCount>;

// ---- Where the junk lies (data walked by one engine) ----

// The environment variable a source path starts from.
enum class EnvRoot { Temp, LocalAppData, WinDir };

enum class SourceKind {
    Folder,        // root + suffix, walked recursively
    FileSet,       // the files matching `wildcard` in root + suffix, no recursion
    BrowserCaches, // the browsers' cache folders under %LOCALAPPDATA% (see expandFolders)
    RecycleBin,    // the Recycle Bin of all drives; no folders
};

struct JunkSource {
    SourceKind kind;
    EnvRoot root;
    const wchar_t* suffix;   // appended to the variable's value as is ("" for %TEMP% itself)
    const wchar_t* wildcard; // FileSet only
};

// The sources of a category in the order they are walked: folders, then file sets. Empty for a
// number outside 0..9.
std::span<const JunkSource> categorySources(int category) noexcept;

// The values of TEMP, LOCALAPPDATA and WINDIR; an empty value leaves its sources out.
struct Environment {
    std::wstring temp;
    std::wstring localAppData;
    std::wstring winDir;
};

struct FilePattern {
    std::wstring folder;
    std::wstring wildcard;
    bool operator==(const FilePattern&) const = default;
};

// Lists the immediate subfolders of a folder that are real folders (no links), in the order the
// file system returns them; empty when the folder cannot be listed.
using SubfolderLister = std::function<std::vector<std::wstring>(const std::wstring& folder)>;

// "Default", or at least eight characters beginning with "Profile " (with the space).
bool isBrowserProfileName(std::wstring_view name) noexcept;

// The folders of a category for the given environment. Browser caches: for each Chromium-family
// "User Data" folder (Chrome, Edge, Brave) every profile's Cache, Code Cache and GPUCache; then
// Opera's cache; then every Firefox profile's cache2.
std::vector<std::wstring> expandFolders(int category, const Environment& env, const SubfolderLister& list);
// The (folder, wildcard) pairs of a category for the given environment.
std::vector<FilePattern> expandPatterns(int category, const Environment& env);

// A folder the deleting walk may empty: an absolute path ("X:\\..." or "\\\\server\\share\\...") that is
// not a drive or share root and has no "." or ".." part. A misset variable (TEMP=C:\\, a relative
// path) must never turn a cleaning into the removal of a whole drive.
bool isDeletableRoot(std::wstring_view folder) noexcept;

// A path in the one form protected places are compared in: "\\\\?\\" and "\\\\?\\UNC\\" taken off
// ("\\\\server\\share" stays), forward slashes turned into backslashes, repeated and trailing
// backslashes dropped, ASCII letters in upper case.
std::wstring comparablePath(std::wstring_view path);
// `folder` is `place` itself or one of the folders above it (compared as comparablePath).
bool isSameOrAbove(std::wstring_view folder, std::wstring_view place);
// A folder no walk may enter: one that isDeletableRoot refuses (a drive or share root, a relative
// path), or that is, or holds, one of `places`. Empty places are ignored.
bool coversProtectedPlace(std::wstring_view folder, std::span<const std::wstring> places);

// How a category folder is walked: a tree (everything below it) or a file set (its own files
// that match a wildcard).
enum class RootUse { Tree, FileSet };

// The places a category folder is checked against before any walk. Each place may be listed in
// several spellings (as the system names it and as its final path); empty entries are ignored.
struct ProtectedRoots {
    // Refused when the folder is one of them, holds one or lies inside one: other users' profile
    // folders, the Public profile, the user's known folders (Desktop, Documents, Downloads,
    // Pictures, Music, Videos, OneDrive, Saved Games, Favorites), the roaming application data
    // with Varnhold's data folder, both Program Files folders and ProgramData.
    std::vector<std::wstring> wholePlaces;
    // The folder the profiles live in: refused when the folder is or holds it, and for anything
    // inside it that is not inside the user's own profile.
    std::vector<std::wstring> profilesFolders;
    // The user's own profile: refused when the folder is or holds it; what lies inside is left
    // to the other rules (the user's temp folder and local application data stay allowed).
    std::vector<std::wstring> userProfile;
    // The Windows folder: refused like wholePlaces, except exactly the junk folders below that
    // belong to the walk's use.
    std::vector<std::wstring> windowsFolders;
    // The category table's own folders in the Windows folder (windowsJunkFolders), each allowed
    // exactly (not what lies below it) for its use.
    std::vector<std::wstring> windowsTreeJunk;
    std::vector<std::wstring> windowsFileSetJunk;
};

// The folders the category table names in the Windows folder `windows` for one use: Temp,
// SoftwareDistribution\Download, Prefetch, Logs, System32\LogFiles, Minidump and
// SoftwareDistribution\DeliveryOptimization for trees; the Windows folder itself (MEMORY.DMP) for
// file sets. Empty for an empty `windows`.
std::vector<std::wstring> windowsJunkFolders(std::wstring_view windows, RootUse use);

// Whether a walk of `use` may not start at a category folder given in one or more spellings (as
// set, its full path, its final path). Refused when any spelling is: no deletable root (a drive or
// share root, a relative path); the same as or above a whole place, a profiles folder or the own
// profile; inside a whole place; inside the profiles folder but outside the own profile; the same
// as, above or inside the Windows folder without being one of its junk folders for that use. No
// spelling at all (none, or only empty ones) is refused too.
bool isRefusedRoot(std::span<const std::wstring> spellings, const ProtectedRoots& roots, RootUse use);

// A file name matches a file set's wildcard: '*' any run of characters, '?' one character, other
// characters equal ignoring ASCII case.
bool matchesWildcard(std::wstring_view name, std::wstring_view wildcard) noexcept;

// ---- Display arithmetic ----

// clamp((now - runStart) / seconds, 0, 1).
float runProgress(double now, double runStart, double seconds) noexcept;
// How far category i has filled in (scan) or drained (cleaning): clamp(10 x progress - i, 0, 1).
float categoryFraction(float progress, int category) noexcept;

// ---- The model (UI thread only) ----

using ScanReport = std::vector<ScanResult>; // ten results in category order (fewer fill what they have)

// How the model reaches the machine. Each job gets its own copy of the selection and hands back
// one result record; the model polls it once per frame and never waits.
class System {
public:
    virtual ~System() = default;
    virtual jobs::Job<ScanReport> startScanJob(Selection ticks) = 0;
    virtual jobs::Job<double> startCleanJob(Selection marks) = 0; // the megabytes freed
    // Called once per cleaning run with what it freed.
    virtual void recordFreed(double freedMB) = 0;
};

// What a finished run reports: the total it found (ticked categories) or freed.
struct Completion {
    enum class Kind { ScanComplete, Cleaned };
    Kind kind;
    double megabytes;
};

class Model {
public:
    // Ready, default ticks (all but Recycle Bin and Shader cache), zero sizes.
    explicit Model(System& system) noexcept;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The ten rows, in category order; the page flips `selected`.
    std::array<JunkCategory, categoryCount>& rows() noexcept { return rows_; }
    const std::array<JunkCategory, categoryCount>& rows() const noexcept { return rows_; }
    CleanerState state() const noexcept { return state_; }
    // Animation fraction of the current run, 0..1.
    float progress() const noexcept { return progress_; }
    // While cleaning the total that was ticked at the start; afterwards what was actually freed.
    float freedMB() const noexcept { return freed_; }
    // The sum of foundMB over the ticked categories.
    float junkSelectedMB() const noexcept;
    // Scan is offered in every state but Scanning and Cleaning; Clean now in ScanComplete with
    // more than 0.5 MB ticked.
    bool canStartScan() const noexcept;
    bool canStartClean() const noexcept;

    // Begin a scan run or a cleaning run at GUI time `now`. The forms without a time use the
    // time of the latest tick (the frame driver ticks before the pages draw, so that is this
    // frame's time). startScan does nothing while a run is going; startClean only acts in
    // ScanComplete.
    void startScan() noexcept { startScan(clock_); }
    void startScan(double now) noexcept;
    void startClean() noexcept { startClean(clock_); }
    void startClean(double now) noexcept;

    // Once per frame with the GUI time in seconds: advances the animation and picks up a
    // finished job's result without waiting. Returns the run's completion on the frame it
    // completes.
    std::optional<Completion> tick(double now) noexcept;

private:
    std::optional<Completion> tickScan(double now);
    std::optional<Completion> tickClean(double now);

    System& system_;
    std::array<JunkCategory, categoryCount> rows_{};
    CleanerState state_ = CleanerState::Ready;
    double runStart_ = 0.0;
    double clock_ = 0.0; // the latest tick's time
    float progress_ = 0.0f;
    bool resultTaken_ = false;
    float freed_ = 0.0f;
    jobs::Job<ScanReport> scanJob_;
    jobs::Job<double> cleanJob_;
};

// ---- Windows only ----

// The system's side: the walks below as jobs of `service`, stopped by its stop flags, and the
// report file (`reportFile`, or the data folder's report when empty).
std::unique_ptr<System> makeSystem(jobs::JobService& service, std::wstring reportFile = {});

// TEMP, LOCALAPPDATA and WINDIR read now (a value of 260 characters or more counts as empty).
Environment readEnvironment() noexcept;
// The real subfolders of a folder (no "." / "..", no reparse points).
std::vector<std::wstring> listSubfolders(const std::wstring& folder);
// The category's folders and file sets, from the environment as it is at the call.
std::vector<std::wstring> categoryFolders(int category);
std::vector<FilePattern> categoryPatterns(int category);
// Size of the Recycle Bin of all drives in MB; 0 when the query fails.
double recycleBinMB() noexcept;
// Empties the Recycle Bin of all drives without confirmation, progress or sound.
bool emptyRecycleBin() noexcept;

// The places category folders are checked against, gathered now: the profiles folder and the
// profile list, the Public profile, the user's profile and known folders (SHGetKnownFolderPath),
// Varnhold's data folder, both Program Files folders, ProgramData, and the Windows folder from
// GetWindowsDirectoryW (never from %WINDIR%, which the user may set) with the table's junk
// folders in it. Each place as the system names it and, where it can be opened, by its final path.
ProtectedRoots protectedRoots();
// `folder` as a tree walk would start at it: checked with isRefusedRoot as given, as its full path
// and, where it can be opened (links at its end followed), by its final path. A folder that
// cannot be opened is checked by the first two.
bool isRefusedFolder(const std::wstring& folder, RootUse use = RootUse::Tree);

// How one folder walk went.
enum class Walk { Done, Missing, Refused };

// Files a deleting walk met: deleted, and left in place (in use, denied).
struct FileCounts {
    std::uint64_t deleted = 0;
    std::uint64_t left = 0;
};

// Folder walks open the folder and check it as isRefusedFolder does (Refused: nothing is
// walked; a folder refused by its given or full path is Refused even when it cannot be opened),
// then go down through directory handles: each directory is listed through its own handle, and
// each entry is opened relative to that handle without following links and checked on the new
// handle (not a reparse point, the kind and identity the listing showed, its final path right
// below its parent's) before it is counted, entered or deleted. A link put in place of a folder
// between the listing and the descent is therefore never followed. Both walks stop when `stop`
// is raised. The forms without `roots` gather protectedRoots() themselves.
//
// A walk handed an observer tells it what it has listed (WalkObserver below).
//
// The measuring walk adds the sizes of the files found to `totalMB`.
class WalkObserver;
Walk scanFolderTree(const std::wstring& folder, double& totalMB, const std::atomic<bool>& stop,
                    WalkObserver* observer = nullptr) noexcept;
Walk scanFolderTree(const std::wstring& folder, const ProtectedRoots& roots, double& totalMB,
                    const std::atomic<bool>& stop, WalkObserver* observer = nullptr) noexcept;
// The deleting walk adds the sizes of the files actually deleted to `freedMB`. It deletes the
// files under the folder (read-only ones too, their attribute put back when a file stays),
// removes the subfolders it emptied and keeps the folder itself; it never enters, deletes or
// removes a reparse point and skips files it cannot delete (held open, denied).
Walk deleteFolderTree(const std::wstring& folder, double& freedMB, const std::atomic<bool>& stop,
                      WalkObserver* observer = nullptr) noexcept;
Walk deleteFolderTree(const std::wstring& folder, const ProtectedRoots& roots, double& freedMB,
                      const std::atomic<bool>& stop, FileCounts* counts = nullptr,
                      WalkObserver* observer = nullptr) noexcept;
// What a tree walk tells as it goes: `listed` gets a directory's final path once that directory
// has been listed and before any of its subfolders is entered.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    virtual void listed(const std::wstring& directory) = 0;
};
// File sets: the files of `folder` (no recursion) whose names match `wildcard`, through the
// folder's handle as above, after the same check of the folder for a file set (Refused: nothing
// is touched).
Walk scanFileSet(const std::wstring& folder, const std::wstring& wildcard, double& totalMB) noexcept;
Walk scanFileSet(const std::wstring& folder, const std::wstring& wildcard, const ProtectedRoots& roots,
                 double& totalMB) noexcept;
Walk deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, double& freedMB) noexcept;
Walk deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, const ProtectedRoots& roots,
                   double& freedMB, FileCounts* counts = nullptr) noexcept;

// One category measured / cleaned; safe on any thread.
ScanResult scanCategory(int category, const std::atomic<bool>& stop) noexcept;
double cleanCategory(int category, const std::atomic<bool>& stop) noexcept;
// One category cleaned, with what the walks met: the megabytes freed, the files deleted and left,
// the folders and file sets refused by the protected-place check. The Recycle Bin counts no files.
struct CleanResult {
    double megabytes = 0.0;
    FileCounts files;
    int refusedFolders = 0;
};
CleanResult cleanCategoryCounted(int category, const std::atomic<bool>& stop) noexcept;
// Ten results in category order; ticked categories are measured at the same time, unticked ones
// are 0.
ScanReport scanJob(Selection ticks, const std::atomic<bool>& stop) noexcept;
// The marked categories cleaned one after another; the megabytes freed.
double cleanJob(Selection marks, const std::atomic<bool>& stop) noexcept;

} // namespace cleaner
