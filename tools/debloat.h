// Store-app removal: a fixed table of twenty preinstalled Microsoft Store packages. PowerShell
// lists the current user's packages; the listed table rows that are installed show as check rows,
// and the checked ones are removed one after another, each through a PowerShell pipeline that is
// then asked again whether the package is still there, followed by one fresh listing.
//
// The table, the command lines, the reading of PowerShell's output, the removal run and the
// model are portable. The run talks to PowerShell only through `DebloatSystem`, whose calls take
// a table row: the package names in the command lines come from the table, never from anything
// the user types or a program prints. The model runs on the UI thread, runs every listing and
// removal as a job of the job service, one at a time, and `tick` folds the result in without
// waiting. The Windows side (debloat_win32.cpp) runs PowerShell through the command runner.
#pragma once

#include "support/jobs.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CommandRunner; // support/command_runner.h (Windows only)

namespace tools {

// ---- The table ----

struct DebloatPackage {
    const char* name;        // the package name (ASCII), used in the commands
    const char* displayName; // English, used in both languages
};

inline constexpr int debloatPackageCount = 20;
using DebloatTable = std::array<DebloatPackage, debloatPackageCount>;
const DebloatTable& debloatTable() noexcept;
// Row `row` clamped into 0..19 (a negative row gives row 0).
const DebloatPackage& debloatPackage(int row) noexcept;

// ---- The command lines (row clamped like debloatPackage) ----

inline constexpr unsigned long packageListLimitMs = 60000;
inline constexpr unsigned long packageRemovalLimitMs = 120000;
inline constexpr unsigned long packageCheckLimitMs = 60000;

// The names of the current user's packages, one a line.
std::wstring packageListCommand();
// Removes the row's package for the current user; PowerShell's errors are silenced.
std::wstring packageRemovalCommand(int row);
// The names of the current user's packages named like the row's package (nothing once it is gone).
std::wstring packageCheckCommand(int row);

// ---- Reading PowerShell's output ----

// The installed set: PowerShell's list read line by line (lines end at a line feed), each line
// without trailing carriage returns and spaces, empty lines dropped, the rest in lower case.
using InstalledPackages = std::set<std::string>;
InstalledPackages parseInstalledPackages(std::string_view output);
// The package name of `row` in lower case, as the installed set holds it.
std::string lowerPackageName(int row);
// The check's output names a package: it holds a character other than space, carriage return,
// line feed and tab.
bool checkOutputNamesPackage(std::string_view output) noexcept;

// ---- The system side ----

// Everything Store-app removal asks of the machine. Every call may block for up to its command's
// limit (they run on jobs); none throws. A PowerShell that cannot be started gives empty output.
class DebloatSystem {
public:
    virtual ~DebloatSystem() = default;
    // The output of packageListCommand.
    virtual std::string listPackages() noexcept = 0;
    // Runs packageRemovalCommand(row) and waits for it; its exit code tells nothing (PowerShell
    // also ends with 0 when the package stays), so the check below decides.
    virtual void removePackage(int row) noexcept = 0;
    // The output of packageCheckCommand(row).
    virtual std::string checkPackage(int row) noexcept = 0;
};

// ---- The operations over a system (any thread; the model runs them on jobs) ----

// The listing: PowerShell's list as an installed set (empty when PowerShell fails).
InstalledPackages refreshInstalledPackages(DebloatSystem& system) noexcept;
// Removes the row's package and asks again: true when the check names no package any more, and
// then the row's name is taken out of `installed`; false (installed left alone) when it stays.
bool removePackage(DebloatSystem& system, int row, InstalledPackages& installed) noexcept;

struct DebloatResult {
    bool removal = false;            // the job was a removal run (otherwise a listing)
    InstalledPackages installed;     // the final listing
    std::vector<int> removed;        // rows whose package was gone after its pipeline
    std::vector<int> stillInstalled; // rows whose package stayed
    bool operator==(const DebloatResult&) const = default;
};
// The removal run: each row's pipeline in the given order, then one listing, which gives the
// final installed set.
DebloatResult removePackages(DebloatSystem& system, const std::vector<int>& rows) noexcept;

// ---- The model (UI thread only) ----

struct DebloatEvent {
    enum class Kind { RemovalFinished }; // a removal run ended (whatever stayed installed)
    Kind kind = Kind::RemovalFinished;
    std::vector<int> removed;
    std::vector<int> stillInstalled;
    bool operator==(const DebloatEvent&) const = default;
};

class DebloatModel {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    DebloatModel(DebloatSystem& system, jobs::JobService& jobs) noexcept;
    DebloatModel(const DebloatModel&) = delete;
    DebloatModel& operator=(const DebloatModel&) = delete;

    // The tab's first draw: starts the first listing of the process; later calls do nothing.
    void refreshOnce() noexcept;
    // A listing; refused (false) while a listing or removal runs.
    bool startPackageRefresh() noexcept;
    // A removal run over `rows` in that order (rows outside the table are dropped), then a
    // listing; refused (false) while a job runs.
    bool startPackageRemoval(const std::vector<int>& rows) noexcept;

    // A listing or removal runs.
    bool running() const noexcept { return job_.valid(); }
    // The running job is a removal run.
    bool removing() const noexcept { return job_.valid() && removing_; }
    // A listing has come back at least once.
    bool listKnown() const noexcept { return listKnown_; }

    // The row's package name, lower-cased, is in the last installed set (false for rows outside
    // the table).
    bool isPackageInstalled(int row) const noexcept;
    const InstalledPackages& installed() const noexcept { return installed_; }
    // The rows to show: every installed table row, in table order.
    std::vector<int> shownRows() const;

    // The row's selection flag (the check row's value); null outside the table.
    bool* selection(int row) noexcept;
    bool selected(int row) const noexcept;
    // Shown rows whose selection flag is set: their count, and the rows in table order.
    int selectionCount() const noexcept;
    std::vector<int> selectedShownRows() const;

    // Once per frame: folds in a finished job. After a removal run every selection flag is
    // cleared and the event is returned.
    std::optional<DebloatEvent> tick();

private:
    bool start(std::vector<int> rows, bool removal) noexcept;

    DebloatSystem& system_;
    jobs::JobService& jobs_;
    InstalledPackages installed_;
    std::array<bool, debloatPackageCount> selection_{};
    bool listKnown_ = false;
    bool refreshStarted_ = false;
    bool removing_ = false;
    jobs::Job<DebloatResult> job_;
};

// ---- Windows only ----

// The system side over PowerShell through the system's command runner, or through `runner`
// (which must outlive the system).
std::unique_ptr<DebloatSystem> makeDebloatSystem();
std::unique_ptr<DebloatSystem> makeDebloatSystem(CommandRunner& runner);

} // namespace tools
