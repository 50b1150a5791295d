// The cleaner without a window:
//   --scan  [--categories 0,2,4] [--report OUT.json]   measures the listed categories
//   --clean [--categories 0,2,4] [--report OUT.json]   measures them, then cleans them
// Without --categories the cleaner page's default ticks are taken. The walks, the protected
// places and the half-megabyte rule are the cleaner page's own (cleaner::scanJob, the page's
// threshold, cleaner::cleanCategoryCounted). "--clean" wins over "--scan"; both yield to the tweak
// jobs (--restore, --apply, --check), which are looked at first. "--all-users" is refused with
// "--clean": the cleaner's folders are the running account's.
// Exit codes: 0 done; 1 bad input (unknown category, report folder not writable, --all-users
// with --clean), nothing measured or deleted; 2 some files could not be deleted (the rest were).
#pragma once

#include "app/command_line.h"
#include "cleaner/cleaner.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clicleaner {

enum class Mode { None, Scan, Clean };

enum ExitCode : int {
    exitDone = 0,
    exitBadInput = 1,
    exitFilesLeft = 2,
};

struct Request {
    Mode mode = Mode::None;
    bool categoriesGiven = false;
    std::wstring categories; // the last text given after "--categories"
    std::wstring reportPath; // the last path given after "--report"; empty: no report
    bool allUsers = false;
};

// Reads the arguments (the first, the program path, is skipped). "--categories" and "--report"
// take the next argument (a later one replaces an earlier one); as the last argument they are
// ignored, like every argument this mode does not know. Matching is exact and case-sensitive.
Request parseArguments(const std::vector<std::wstring>& arguments);

// "0,2,4": category numbers 0..9 in decimal, separated by single commas, no spaces; a number
// given twice counts once. False (and `out` untouched) for anything else, the empty text included.
bool parseCategories(std::wstring_view text, cleaner::Selection& out) noexcept;

// The ticks the cleaner page starts with: all but the Recycle Bin and the shader cache.
cleaner::Selection defaultSelection() noexcept;

// What the mode asks of the machine.
class System {
public:
    virtual ~System() = default;
    // Ten results in category order; unticked categories are not measured.
    virtual cleaner::ScanReport scan(const cleaner::Selection& ticks) noexcept = 0;
    virtual cleaner::CleanResult clean(int category) noexcept = 0;
    // Adds what a cleaning freed to the report file's total, as the page does.
    virtual void recordFreed(double megabytes) noexcept = 0;
    virtual std::string timeStamp() noexcept = 0;
    virtual bool appendHistory(const std::string& text) noexcept = 0;
};

// One listed category of a run.
struct CategoryRecord {
    int category = 0;
    double foundMB = 0.0;
    bool cleaned = false; // a cleaning walked it (more than half a megabyte was found)
    double freedMB = 0.0;
    std::uint64_t filesDeleted = 0;
    std::uint64_t filesLeft = 0;
    int refusedFolders = 0; // folders and file sets refused as protected places
};

struct Run {
    Mode mode = Mode::Scan;
    std::string version;
    std::string time;
    int exitCode = exitDone;
    std::string error; // why the input was refused; empty when it was not
    std::vector<CategoryRecord> categories;
};

// The report: one object with app, version, time, mode, exitCode, error, the totals and
// "categories", one object per listed category on a line of its own. Ends with a line feed.
std::string reportText(const Run& run);

// The history.log line of a finished run (with its line feed).
std::string historyLine(const Run& run);

// Runs a --scan or --clean request; false (exit code untouched) when the request asks for
// neither. With a report path, `report` is prepared before anything is measured (exitBadInput
// when it cannot be) and committed at the end.
bool runRequest(const Request& request, System& system, int& exitCode, cli::ReportFile* report) noexcept;

inline constexpr const char* allUsersRefused = "--all-users does not apply to --clean (the cleaner's folders "
                                               "are the running account's); nothing was deleted";
inline constexpr const char* reportNotWritable = "the report's folder cannot be written; nothing was deleted";

// The Windows side: the cleaner's real walks, report.ini and history.log. Windows-only.
bool runCommandLineCleaner(const std::vector<std::wstring>& arguments, int& exitCode) noexcept;

} // namespace clicleaner
