// The junk cleaner: ten categories of junk, a measuring scan and a cleaning run.
//
// The category table, the state machine, the animation and the texts are portable and live on the
// UI thread. The walks over the file system, the Recycle Bin and the background jobs are Windows
// code (the functions under "Windows only"); the model reaches them through `JobRunners`, which
// tests replace to drive the state machine with jobs of their own.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

inline constexpr int categoryCount = 10;
inline constexpr int browserCacheCategory = 1;
inline constexpr int recycleBinCategory = 3;

// Ids of the localised name and description of category i: nameTextBase + i, descriptionTextBase + i.
inline constexpr int nameTextBase = 68;
inline constexpr int descriptionTextBase = 78;

// Seconds a scan run and a cleaning run last on screen at least.
inline constexpr double scanSeconds = 3.0;
inline constexpr double cleanSeconds = 2.4;
// A ticked category that shows this many megabytes or less is not cleaned.
inline constexpr float cleanThresholdMB = 0.5f;
// Seconds the completion toasts stay visible.
inline constexpr float toastSeconds = 3.6f;

// One megabyte is 2^20 bytes.
inline constexpr double bytesPerMB = 1048576.0;

// The measured size of one category.
struct ScanResult {
    double megabytes = 0.0;
};

// One row of the category table.
struct JunkCategory {
    bool selected = false; // the user's tick (not kept between runs of the program)
    float foundMB = 0.0f;  // shown size, animated by the scan and the cleaning
    float targetMB = 0.0f; // what foundMB animates toward (scan) or down from (cleaning)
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

// ---- Display arithmetic and texts ----

// "%.2f GB" of mb / 1024 from 1024 MB up, else "%.0f MB".
std::string formatMegabytes(double mb);
// clamp((now - runStart) / seconds, 0, 1).
float runProgress(double now, double runStart, double seconds) noexcept;
// How far category i has filled in (scan) or drained (cleaning): clamp(10 x progress - i, 0, 1).
float categoryFraction(float progress, int category) noexcept;
// The completion toasts' texts: "<size> · Junk found" and "<size> freed", localised.
std::string scanToastText(double junkMB);
std::string cleanToastText(double freedMB);

// ---- The model (UI thread only) ----

// The ten rows, in category order. Ticks start at their defaults (all but Recycle Bin and Shader
// cache).
std::array<JunkCategory, categoryCount>& junkCategories() noexcept;
CleanerState cleanerState() noexcept;
// Animation fraction of the current run, 0..1.
float cleanerProgress() noexcept;
// While cleaning the total that was ticked at the start; afterwards what was actually freed.
float freedMB() noexcept;
// The sum of foundMB over the ticked categories.
float junkSelectedMB() noexcept;
// The localised name and description of a category ("???" outside 0..9).
const char* categoryName(int category) noexcept;
const char* categoryDescription(int category) noexcept;
// Scan is offered in every state but Scanning and Cleaning; Clean now in ScanComplete with more
// than 0.5 MB ticked.
bool canStartScan() noexcept;
bool canStartClean() noexcept;

// Begin a scan run or a cleaning run at GUI time `now`. The forms without a time use the time of
// the latest cleanerTick (the frame driver ticks before the pages draw, so that is this frame's
// time). startScan does nothing while a run is going; startClean only acts in ScanComplete.
void startScan() noexcept;
void startScan(double now) noexcept;
void startClean() noexcept;
void startClean(double now) noexcept;

// Once per frame on the UI thread with the GUI time in seconds: advances the animation, picks up
// a finished job's result without waiting, completes the run and posts its toast.
void cleanerTick(double now) noexcept;

// How the model starts its background work and records what a cleaning freed.
struct JobRunners {
    std::function<std::future<std::vector<ScanResult>>(Selection ticks)> startScanJob;
    std::function<std::future<double>(Selection marks)> startCleanJob;
    std::function<void(double freedMB)> recordFreed; // called once per cleaning run with the result
};
// The system's runners: the Windows jobs below and the report file. In the native build there are
// no junk sources: scans find nothing and cleanings free nothing.
JobRunners systemJobRunners();
// Replaces the runners (tests). The model starts with systemJobRunners().
void setJobRunners(JobRunners runners);
// Back to the start: Ready, default ticks, zero sizes, no job held, the system's runners. A job
// still running is waited for.
void resetCleaner();

// ---- Windows only ----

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

// Measuring walks: add the sizes of the files found to `totalMB`. The tree walk never counts or
// follows a reparse point and stops when stopFileWalks is raised.
void scanFolderTree(const std::wstring& folder, double& totalMB) noexcept;
void scanFileSet(const std::wstring& folder, const std::wstring& wildcard, double& totalMB) noexcept;
// Deleting walks: add the sizes of the files actually deleted to `freedMB`. The tree walk deletes
// the files under the folder (read-only ones too), removes the subfolders it emptied and keeps the
// folder itself; it never enters, deletes or removes a reparse point, skips files it cannot delete
// and stops when stopFileWalks is raised. A folder that is not isDeletableRoot is left alone.
void deleteFolderTree(const std::wstring& folder, double& freedMB) noexcept;
void deleteFileSet(const std::wstring& folder, const std::wstring& wildcard, double& freedMB) noexcept;

// One category measured / cleaned; safe on any thread.
ScanResult scanCategory(int category) noexcept;
double cleanCategory(int category) noexcept;
// Ten results in category order; ticked categories are measured at the same time, unticked ones
// are 0.
std::vector<ScanResult> scanJob(Selection ticks) noexcept;
// The marked categories cleaned one after another; the megabytes freed.
double cleanJob(Selection marks) noexcept;

} // namespace cleaner
