#include "cleaner/cleaner.h"

#include "ui/strings.h"
#include "ui/toasts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace cleaner {

namespace {

// Category table: where each category's junk lies. Folders first, then file sets.
constexpr JunkSource temporaryFiles[] = {
    {SourceKind::Folder, EnvRoot::Temp, L"", nullptr},
    {SourceKind::Folder, EnvRoot::WinDir, L"\\Temp", nullptr},
};
constexpr JunkSource browserCache[] = {
    {SourceKind::BrowserCaches, EnvRoot::LocalAppData, L"", nullptr},
};
constexpr JunkSource updateCache[] = {
    {SourceKind::Folder, EnvRoot::WinDir, L"\\SoftwareDistribution\\Download", nullptr},
};
constexpr JunkSource recycleBin[] = {
    {SourceKind::RecycleBin, EnvRoot::WinDir, L"", nullptr},
};
constexpr JunkSource prefetch[] = {
    {SourceKind::Folder, EnvRoot::WinDir, L"\\Prefetch", nullptr},
};
constexpr JunkSource systemLogs[] = {
    {SourceKind::Folder, EnvRoot::WinDir, L"\\Logs", nullptr},
    {SourceKind::Folder, EnvRoot::WinDir, L"\\System32\\LogFiles", nullptr},
};
constexpr JunkSource thumbnails[] = {
    {SourceKind::FileSet, EnvRoot::LocalAppData, L"\\Microsoft\\Windows\\Explorer", L"thumbcache_*.db"},
};
constexpr JunkSource crashDumps[] = {
    {SourceKind::Folder, EnvRoot::LocalAppData, L"\\CrashDumps", nullptr},
    {SourceKind::Folder, EnvRoot::WinDir, L"\\Minidump", nullptr},
    {SourceKind::FileSet, EnvRoot::WinDir, L"", L"MEMORY.DMP"},
};
constexpr JunkSource shaderCache[] = {
    {SourceKind::Folder, EnvRoot::LocalAppData, L"\\D3DSCache", nullptr},
    {SourceKind::Folder, EnvRoot::LocalAppData, L"\\NVIDIA\\DXCache", nullptr},
    {SourceKind::Folder, EnvRoot::LocalAppData, L"\\NVIDIA\\GLCache", nullptr},
    {SourceKind::Folder, EnvRoot::LocalAppData, L"\\AMD\\DXCache", nullptr},
};
constexpr JunkSource deliveryOptimization[] = {
    {SourceKind::Folder, EnvRoot::WinDir, L"\\SoftwareDistribution\\DeliveryOptimization", nullptr},
};

constexpr std::array<std::span<const JunkSource>, categoryCount> sourceTable = {
    temporaryFiles, browserCache, updateCache, recycleBin,  prefetch,
    systemLogs,     thumbnails,   crashDumps,  shaderCache, deliveryOptimization,
};

constexpr Selection defaultTicks = {true, true, true, false, true, true, true, true, false, true};

constexpr const wchar_t* chromiumUserData[] = {
    L"\\Google\\Chrome\\User Data",
    L"\\Microsoft\\Edge\\User Data",
    L"\\BraveSoftware\\Brave-Browser\\User Data",
};
constexpr const wchar_t* chromiumCaches[] = {L"\\Cache", L"\\Code Cache", L"\\GPUCache"};

const std::wstring& rootValue(const Environment& env, EnvRoot root) noexcept {
    switch (root) {
    case EnvRoot::Temp:
        return env.temp;
    case EnvRoot::LocalAppData:
        return env.localAppData;
    case EnvRoot::WinDir:
        break;
    }
    return env.winDir;
}

void addBrowserCaches(const std::wstring& localAppData, const SubfolderLister& list,
                      std::vector<std::wstring>& out) {
    if (localAppData.empty()) return;
    for (const wchar_t* userData : chromiumUserData) {
        const std::wstring base = localAppData + userData;
        for (const std::wstring& name : list(base)) {
            if (!isBrowserProfileName(name)) continue;
            for (const wchar_t* cache : chromiumCaches) out.push_back(base + L"\\" + name + cache);
        }
    }
    out.push_back(localAppData + L"\\Opera Software\\Opera Stable\\Cache");
    const std::wstring firefox = localAppData + L"\\Mozilla\\Firefox\\Profiles";
    for (const std::wstring& name : list(firefox)) out.push_back(firefox + L"\\" + name + L"\\cache2");
}

// The UI thread's cleaner state.
struct Model {
    std::array<JunkCategory, categoryCount> rows;
    CleanerState state = CleanerState::Ready;
    double runStart = 0.0;
    double clock = 0.0; // the latest cleanerTick's time
    float progress = 0.0f;
    bool resultTaken = false;
    float freed = 0.0f;
    std::future<std::vector<ScanResult>> scanFuture;
    std::future<double> cleanFuture;
    JobRunners runners;

    Model() { resetRows(); }
    void resetRows() noexcept {
        for (int i = 0; i < categoryCount; ++i) rows[static_cast<std::size_t>(i)] = {defaultTicks[i], 0, 0};
    }
};

Model& model() {
    static Model m = [] {
        Model fresh;
        fresh.runners = systemJobRunners();
        return fresh;
    }();
    return m;
}

template <typename T> bool isReady(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void tickScan(Model& m, double now) {
    m.progress = runProgress(now, m.runStart, scanSeconds);
    if (!m.resultTaken && isReady(m.scanFuture)) {
        const std::vector<ScanResult> results = m.scanFuture.get();
        const std::size_t n = std::min<std::size_t>(results.size(), categoryCount);
        for (std::size_t i = 0; i < n; ++i) m.rows[i].targetMB = static_cast<float>(results[i].megabytes);
        m.resultTaken = true;
    }
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = m.rows[static_cast<std::size_t>(i)];
        row.foundMB = row.targetMB * categoryFraction(m.progress, i);
    }
    if (m.progress >= 1.0f && m.resultTaken) {
        m.state = CleanerState::ScanComplete;
        pushToast(toastInformation, uiText(58), scanToastText(junkSelectedMB()), toastSeconds);
    }
}

void tickClean(Model& m, double now) {
    m.progress = runProgress(now, m.runStart, cleanSeconds);
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = m.rows[static_cast<std::size_t>(i)];
        if (row.selected) row.foundMB = (1.0f - categoryFraction(m.progress, i)) * row.targetMB;
    }
    if (!m.resultTaken && isReady(m.cleanFuture)) {
        m.freed = static_cast<float>(m.cleanFuture.get());
        if (m.runners.recordFreed) m.runners.recordFreed(m.freed);
        m.resultTaken = true;
    }
    if (m.progress >= 1.0f && m.resultTaken) {
        m.state = CleanerState::Cleaned;
        pushToast(toastSuccess, uiText(61), cleanToastText(m.freed), toastSeconds);
    }
}

} // namespace

std::span<const JunkSource> categorySources(int category) noexcept {
    if (category < 0 || category >= categoryCount) return {};
    return sourceTable[static_cast<std::size_t>(category)];
}

bool isBrowserProfileName(std::wstring_view name) noexcept {
    return name == L"Default" || (name.size() >= 8 && name.substr(0, 8) == L"Profile ");
}

std::vector<std::wstring> expandFolders(int category, const Environment& env, const SubfolderLister& list) {
    std::vector<std::wstring> out;
    for (const JunkSource& source : categorySources(category)) {
        const std::wstring& root = rootValue(env, source.root);
        if (source.kind == SourceKind::BrowserCaches) {
            if (list) addBrowserCaches(root, list, out);
        } else if (source.kind == SourceKind::Folder && !root.empty()) {
            out.push_back(root + source.suffix);
        }
    }
    return out;
}

std::vector<FilePattern> expandPatterns(int category, const Environment& env) {
    std::vector<FilePattern> out;
    for (const JunkSource& source : categorySources(category)) {
        const std::wstring& root = rootValue(env, source.root);
        if (source.kind == SourceKind::FileSet && !root.empty())
            out.push_back({root + source.suffix, source.wildcard});
    }
    return out;
}

bool isDeletableRoot(std::wstring_view folder) noexcept {
    if (folder.substr(0, 4) == L"\\\\?\\") folder.remove_prefix(4);
    while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
    // The parts that name the volume: "X:" or "\\server\share".
    std::size_t volumeParts = 0;
    const wchar_t letter = folder.empty() ? L'\0' : static_cast<wchar_t>(folder[0] | 0x20);
    if (folder.size() >= 2 && folder[1] == L':' && letter >= L'a' && letter <= L'z') {
        if (folder.size() > 2 && folder[2] != L'\\') return false; // "C:Temp" is relative
        folder.remove_prefix(2);
    } else if (folder.substr(0, 2) == L"\\\\") {
        folder.remove_prefix(2);
        volumeParts = 2;
    } else {
        return false;
    }
    std::size_t parts = 0;
    while (!folder.empty()) {
        if (folder.front() == L'\\') {
            folder.remove_prefix(1);
            continue;
        }
        const std::size_t end = std::min(folder.find(L'\\'), folder.size());
        const std::wstring_view part = folder.substr(0, end);
        if (part == L"." || part == L"..") return false;
        ++parts;
        folder.remove_prefix(end);
    }
    return parts > volumeParts;
}

std::string formatMegabytes(double mb) {
    char text[64];
    if (mb >= 1024.0) {
        std::snprintf(text, sizeof(text), "%.2f GB", mb / 1024.0);
    } else {
        std::snprintf(text, sizeof(text), "%.0f MB", mb);
    }
    return text;
}

float runProgress(double now, double runStart, double seconds) noexcept {
    return static_cast<float>(std::clamp((now - runStart) / seconds, 0.0, 1.0));
}

float categoryFraction(float progress, int category) noexcept {
    return std::clamp(10.0f * progress - static_cast<float>(category), 0.0f, 1.0f);
}

std::string scanToastText(double junkMB) {
    return formatMegabytes(junkMB) + " \xC2\xB7 " + uiText(59);
}

std::string cleanToastText(double freed) {
    return formatMegabytes(freed) + " " + uiText(63);
}

std::array<JunkCategory, categoryCount>& junkCategories() noexcept {
    return model().rows;
}

CleanerState cleanerState() noexcept {
    return model().state;
}

float cleanerProgress() noexcept {
    return model().progress;
}

float freedMB() noexcept {
    return model().freed;
}

float junkSelectedMB() noexcept {
    float sum = 0.0f;
    for (const JunkCategory& row : model().rows)
        if (row.selected) sum += row.foundMB;
    return sum;
}

const char* categoryName(int category) noexcept {
    if (category < 0 || category >= categoryCount) return uiText(-1);
    return uiText(nameTextBase + category);
}

const char* categoryDescription(int category) noexcept {
    if (category < 0 || category >= categoryCount) return uiText(-1);
    return uiText(descriptionTextBase + category);
}

bool canStartScan() noexcept {
    const CleanerState s = model().state;
    return s != CleanerState::Scanning && s != CleanerState::Cleaning;
}

bool canStartClean() noexcept {
    return model().state == CleanerState::ScanComplete && junkSelectedMB() > cleanThresholdMB;
}

void startScan() noexcept {
    startScan(model().clock);
}

void startScan(double now) noexcept {
    Model& m = model();
    if (!canStartScan() || !m.runners.startScanJob) return;
    Selection ticks{};
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = m.rows[static_cast<std::size_t>(i)];
        row.foundMB = 0.0f;
        row.targetMB = 0.0f;
        ticks[static_cast<std::size_t>(i)] = row.selected;
    }
    m.state = CleanerState::Scanning;
    m.runStart = now;
    m.progress = 0.0f;
    m.resultTaken = false;
    try {
        m.scanFuture = m.runners.startScanJob(ticks);
    } catch (...) {
        // No thread could be started: the run shows nothing found.
        std::promise<std::vector<ScanResult>> none;
        none.set_value({});
        m.scanFuture = none.get_future();
    }
}

void startClean() noexcept {
    startClean(model().clock);
}

void startClean(double now) noexcept {
    Model& m = model();
    if (m.state != CleanerState::ScanComplete || !m.runners.startCleanJob) return;
    Selection marks{};
    float total = 0.0f;
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = m.rows[static_cast<std::size_t>(i)];
        row.targetMB = row.selected ? row.foundMB : 0.0f;
        total += row.targetMB;
        marks[static_cast<std::size_t>(i)] = row.selected && row.foundMB > cleanThresholdMB;
    }
    m.freed = total;
    m.state = CleanerState::Cleaning;
    m.runStart = now;
    m.progress = 0.0f;
    m.resultTaken = false;
    try {
        m.cleanFuture = m.runners.startCleanJob(marks);
    } catch (...) {
        std::promise<double> none;
        none.set_value(0.0);
        m.cleanFuture = none.get_future();
    }
}

void cleanerTick(double now) noexcept {
    Model& m = model();
    m.clock = now;
    try {
        if (m.state == CleanerState::Scanning)
            tickScan(m, now);
        else if (m.state == CleanerState::Cleaning)
            tickClean(m, now);
    } catch (...) {
        // A job that ended with an exception found and freed nothing.
        m.resultTaken = true;
    }
}

void setJobRunners(JobRunners runners) {
    model().runners = std::move(runners);
}

void resetCleaner() {
    Model& m = model();
    if (m.scanFuture.valid()) m.scanFuture.wait();
    if (m.cleanFuture.valid()) m.cleanFuture.wait();
    m.scanFuture = {};
    m.cleanFuture = {};
    m.resetRows();
    m.state = CleanerState::Ready;
    m.runStart = m.clock = 0.0;
    m.progress = 0.0f;
    m.resultTaken = false;
    m.freed = 0.0f;
    m.runners = systemJobRunners();
}

#if !defined(_WIN32)
JobRunners systemJobRunners() {
    JobRunners runners;
    runners.startScanJob = [](Selection) {
        std::promise<std::vector<ScanResult>> nothing;
        nothing.set_value({});
        return nothing.get_future();
    };
    runners.startCleanJob = [](Selection) {
        std::promise<double> nothing;
        nothing.set_value(0.0);
        return nothing.get_future();
    };
    return runners;
}
#endif

} // namespace cleaner
