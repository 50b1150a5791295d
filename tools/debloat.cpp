#include "tools/debloat.h"
#include "support/ascii.h"

#include <algorithm>
#include <utility>

namespace tools {
namespace {

// clang-format off
const DebloatTable table = {{
    {"Microsoft.BingNews", "Microsoft News"},
    {"Microsoft.BingWeather", "Weather"},
    {"Microsoft.GetHelp", "Get Help"},
    {"Microsoft.Getstarted", "Tips"},
    {"Microsoft.MicrosoftOfficeHub", "Office hub"},
    {"Microsoft.MicrosoftSolitaireCollection", "Solitaire Collection"},
    {"Microsoft.People", "People"},
    {"Microsoft.SkypeApp", "Skype"},
    {"Microsoft.Todos", "Microsoft To Do"},
    {"Microsoft.WindowsFeedbackHub", "Feedback Hub"},
    {"Microsoft.YourPhone", "Phone Link"},
    {"Microsoft.ZuneMusic", "Groove / Media Player"},
    {"Microsoft.ZuneVideo", "Movies & TV"},
    {"Clipchamp.Clipchamp", "Clipchamp"},
    {"Microsoft.MixedReality.Portal", "Mixed Reality Portal"},
    {"Microsoft.Microsoft3DViewer", "3D Viewer"},
    {"Microsoft.549981C3F5F10", "Cortana"},
    {"MicrosoftTeams", "Teams (personal)"},
    {"Microsoft.PowerAutomateDesktop", "Power Automate"},
    {"Microsoft.WindowsMaps", "Maps"},
}};
// clang-format on

constexpr const wchar_t* kPowerShellPrefix = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"";
constexpr const wchar_t* kNamedPrefix =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-AppxPackage -Name '";

// The table's names are ASCII, so widening unit by unit is exact.
std::wstring wideName(int row) {
    const std::string_view name = debloatPackage(row).name;
    return std::wstring(name.begin(), name.end());
}

bool inTable(int row) noexcept {
    return row >= 0 && row < debloatPackageCount;
}

} // namespace

const DebloatTable& debloatTable() noexcept {
    return table;
}

const DebloatPackage& debloatPackage(int row) noexcept {
    return table[static_cast<std::size_t>(std::clamp(row, 0, debloatPackageCount - 1))];
}

std::wstring packageListCommand() {
    return std::wstring(kPowerShellPrefix) + L"Get-AppxPackage | ForEach-Object { $_.Name }\"";
}

std::wstring packageRemovalCommand(int row) {
    return kNamedPrefix + wideName(row) + L"' | Remove-AppxPackage -ErrorAction SilentlyContinue\"";
}

std::wstring packageCheckCommand(int row) {
    return kNamedPrefix + wideName(row) + L"' | ForEach-Object { $_.Name }\"";
}

InstalledPackages parseInstalledPackages(std::string_view output) {
    InstalledPackages installed;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        installed.insert(ascii::lowered(line));
    }
    return installed;
}

std::string lowerPackageName(int row) {
    return ascii::lowered(debloatPackage(row).name);
}

bool checkOutputNamesPackage(std::string_view output) noexcept {
    return output.find_first_not_of(" \r\n\t") != std::string_view::npos;
}

// ---- The operations ----

InstalledPackages refreshInstalledPackages(DebloatSystem& system) noexcept {
    try {
        return parseInstalledPackages(system.listPackages());
    } catch (...) {
        return {};
    }
}

bool removePackage(DebloatSystem& system, int row, InstalledPackages& installed) noexcept {
    if (!inTable(row)) return false;
    try {
        system.removePackage(row);
        if (checkOutputNamesPackage(system.checkPackage(row))) return false;
        installed.erase(lowerPackageName(row));
        return true;
    } catch (...) {
        return false;
    }
}

DebloatResult removePackages(DebloatSystem& system, const std::vector<int>& rows) noexcept {
    DebloatResult result;
    result.removal = true;
    try {
        // The installed set the pipelines edit is replaced by the final listing; only the rows'
        // outcomes are kept from them.
        InstalledPackages scratch;
        for (const int row : rows) {
            if (removePackage(system, row, scratch))
                result.removed.push_back(row);
            else
                result.stillInstalled.push_back(row);
        }
    } catch (...) {
        // Out of memory: the outcomes so far; the listing below still runs.
    }
    result.installed = refreshInstalledPackages(system);
    return result;
}

// ---- The model ----

DebloatModel::DebloatModel(DebloatSystem& system, jobs::JobService& jobs) noexcept
    : system_(system), jobs_(jobs) {}

bool DebloatModel::start(std::vector<int> rows, bool removal) noexcept {
    if (job_.valid()) return false;
    try {
        DebloatSystem* system = &system_;
        if (removal) {
            job_ = jobs_.start<DebloatResult>([system, rows = std::move(rows)](const jobs::StopToken&) {
                return removePackages(*system, rows);
            });
        } else {
            job_ = jobs_.start<DebloatResult>([system](const jobs::StopToken&) {
                DebloatResult result;
                result.installed = refreshInstalledPackages(*system);
                return result;
            });
        }
    } catch (...) {
        return false;
    }
    removing_ = removal;
    return true;
}

void DebloatModel::refreshOnce() noexcept {
    if (refreshStarted_) return;
    // A job already running (a removal started before the first draw) stands in for it.
    refreshStarted_ = job_.valid() || startPackageRefresh();
}

bool DebloatModel::startPackageRefresh() noexcept {
    return start({}, false);
}

bool DebloatModel::startPackageRemoval(const std::vector<int>& rows) noexcept {
    if (job_.valid()) return false;
    std::vector<int> kept;
    try {
        for (const int row : rows)
            if (inTable(row)) kept.push_back(row);
    } catch (...) {
        return false;
    }
    return start(std::move(kept), true);
}

bool DebloatModel::isPackageInstalled(int row) const noexcept {
    if (!inTable(row)) return false;
    try {
        return installed_.count(lowerPackageName(row)) > 0;
    } catch (...) {
        return false;
    }
}

std::vector<int> DebloatModel::shownRows() const {
    std::vector<int> rows;
    for (int row = 0; row < debloatPackageCount; ++row)
        if (isPackageInstalled(row)) rows.push_back(row);
    return rows;
}

bool* DebloatModel::selection(int row) noexcept {
    if (!inTable(row)) return nullptr;
    return &selection_[static_cast<std::size_t>(row)];
}

bool DebloatModel::selected(int row) const noexcept {
    return inTable(row) && selection_[static_cast<std::size_t>(row)];
}

int DebloatModel::selectionCount() const noexcept {
    int count = 0;
    for (int row = 0; row < debloatPackageCount; ++row) count += selected(row) && isPackageInstalled(row);
    return count;
}

std::vector<int> DebloatModel::selectedShownRows() const {
    std::vector<int> rows;
    for (int row = 0; row < debloatPackageCount; ++row)
        if (selected(row) && isPackageInstalled(row)) rows.push_back(row);
    return rows;
}

std::optional<DebloatEvent> DebloatModel::tick() {
    if (!job_.ready()) return std::nullopt;
    const bool removal = removing_;
    std::optional<DebloatResult> result = job_.take();
    removing_ = false;
    if (!result) return std::nullopt;
    installed_ = std::move(result->installed);
    listKnown_ = true;
    if (!removal) return std::nullopt;
    selection_.fill(false);
    DebloatEvent event;
    event.removed = std::move(result->removed);
    event.stillInstalled = std::move(result->stillInstalled);
    return event;
}

} // namespace tools
