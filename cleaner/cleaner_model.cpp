/*
 * Maps each junk category to places on disk, judges by text alone which folders may be walked or
 * emptied, and runs the scan and clean as a small state machine. Table entries become concrete
 * paths through the environment's root folders, and the refusal checks compare paths in one
 * normalised spelling so that slashes, prefixes and letter case do not matter. The model starts a
 * job through its System, then relies on repeated ticks with the current time to move the rows and
 * collect the job's result. A run ends only when its timed progress is full and the result has
 * been dealt with. A clean can follow only a completed scan, because it works from the sizes that
 * scan left in the rows.
 */
#include "cleaner/cleaner.h"
#include "support/ascii.h"

#include <algorithm>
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
// The root here is a filler: expandFolders, expandPatterns and windowsJunkFolders pass over the
// RecycleBin kind, so this category yields no paths.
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
// MEMORY.DMP sits directly in the Windows folder, so it has to be a file set; a Folder source with
// an empty suffix would stand for the whole Windows tree.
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

// The position is the category number, shared with defaultTicks and the model's rows, so a
// category must be inserted or moved in step everywhere. Index 3, for example, is the recycle bin.
constexpr std::array<std::span<const JunkSource>, categoryCount> sourceTable = {
    temporaryFiles, browserCache, updateCache, recycleBin,  prefetch,
    systemLogs,     thumbnails,   crashDumps,  shaderCache, deliveryOptimization,
};

// Same order as sourceTable: the false values at indexes 3 and 8 leave the recycle bin and the
// shader caches unticked at first.
constexpr Selection defaultTicks = {true, true, true, false, true, true, true, true, false, true};

constexpr const wchar_t* chromiumUserData[] = {
    L"\\Google\\Chrome\\User Data",
    L"\\Microsoft\\Edge\\User Data",
    L"\\BraveSoftware\\Brave-Browser\\User Data",
};
constexpr const wchar_t* chromiumCaches[] = {L"\\Cache", L"\\Code Cache", L"\\GPUCache"};

// Returns a reference into `env`, so the result must not outlive it. A root outside the named
// cases falls through to the Windows folder.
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
    // Without this, the joined paths would start with a backslash and point at the root of the
    // current drive.
    if (localAppData.empty()) return;
    for (const wchar_t* userData : chromiumUserData) {
        const std::wstring base = localAppData + userData;
        // The lister gives bare subfolder names, which are joined to the base here. A "Default"
        // profile yields three paths, ending in \Default\Cache, \Default\Code Cache and
        // \Default\GPUCache.
        for (const std::wstring& name : list(base)) {
            if (!isBrowserProfileName(name)) continue;
            for (const wchar_t* cache : chromiumCaches) out.push_back(base + L"\\" + name + cache);
        }
    }
    // Added without asking the lister, so this path may name a folder that does not exist; whoever
    // walks the result must cope with that.
    out.push_back(localAppData + L"\\Opera Software\\Opera Stable\\Cache");
    const std::wstring firefox = localAppData + L"\\Mozilla\\Firefox\\Profiles";
    // Firefox profile folders have no fixed name to test for, so each listed subfolder counts as a
    // profile.
    for (const std::wstring& name : list(firefox)) out.push_back(firefox + L"\\" + name + L"\\cache2");
}

} // namespace

std::span<const JunkSource> categorySources(int category) noexcept {
    // An unknown category gives an empty span, so the loops over it simply do nothing.
    if (category < 0 || category >= categoryCount) return {};
    return sourceTable[static_cast<std::size_t>(category)];
}

bool isBrowserProfileName(std::wstring_view name) noexcept {
    // The trailing space matters: "Profile 1" passes while "Profiles" does not. The comparison is
    // case-sensitive.
    return name == L"Default" || (name.size() >= 8 && name.substr(0, 8) == L"Profile ");
}

std::vector<std::wstring> expandFolders(int category, const Environment& env, const SubfolderLister& list) {
    std::vector<std::wstring> out;
    for (const JunkSource& source : categorySources(category)) {
        const std::wstring& root = rootValue(env, source.root);
        if (source.kind == SourceKind::BrowserCaches) {
            // A missing lister is not called; the browser category then expands to no folders.
            if (list) addBrowserCaches(root, list, out);
        } else if (source.kind == SourceKind::Folder && !root.empty()) {
            // The suffix may be empty, as for the Temp root, and then the root folder itself is
            // the result. An empty root is skipped above, since a bare suffix such as \Temp would
            // name a different place.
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

// Asks for at least one part below the volume: "C:\" has 0 parts and fails, "C:\Temp" has 1 and
// passes, "\\server\share" has 2 but needs more than 2. Nothing is opened, and forward slashes are
// not understood here, so callers with mixed spellings go through comparablePath first.
bool isDeletableRoot(std::wstring_view folder) noexcept {
    if (folder.substr(0, 4) == L"\\\\?\\") folder.remove_prefix(4);
    while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
    // The parts that name the volume: "X:" or "\\server\share".
    std::size_t volumeParts = 0;
    // Setting bit 0x20 lowers an ASCII capital, and only ASCII letters end up between a and z, so
    // one range test covers both cases.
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
        // For the last part find returns npos, which the minimum turns into the remaining length.
        const std::size_t end = std::min(folder.find(L'\\'), folder.size());
        const std::wstring_view part = folder.substr(0, end);
        // Dot parts would spoil the count: "C:\Temp\.." has two parts but names the drive root.
        if (part == L"." || part == L"..") return false;
        ++parts;
        folder.remove_prefix(end);
    }
    return parts > volumeParts;
}

// `seconds` must be above zero. A time before the start gives 0 and one past the end gives 1.
float runProgress(double now, double runStart, double seconds) noexcept {
    return static_cast<float>(std::clamp((now - runStart) / seconds, 0.0, 1.0));
}

// Splits a run into ten equal turns, one category after another. At progress 0.35 the product is
// 3.5, so categories 0 to 2 are at 1, category 3 is at 0.5 and the rest are at 0. The 10 must
// match the number of categories, or later rows would never reach 1.
float categoryFraction(float progress, int category) noexcept {
    return std::clamp(10.0f * progress - static_cast<float>(category), 0.0f, 1.0f);
}

namespace {} // namespace

namespace {

std::wstring comparableOnce(std::wstring_view path) {
    std::wstring out;
    // The long share form must be tested before the shorter prefix it begins with.
    // "\\?\UNC\server\share" becomes "\\server\share", which keeps it recognisable as a share.
    if (path.substr(0, 8) == L"\\\\?\\UNC\\") {
        out = L"\\\\";
        path.remove_prefix(8);
    } else if (path.substr(0, 4) == L"\\\\?\\" || path.substr(0, 4) == L"\\\\.\\") {
        path.remove_prefix(4);
    }
    out.reserve(out.size() + path.size());
    for (wchar_t c : path) {
        if (c == L'/') c = L'\\';
        // One backslash between parts; a share's leading pair stays.
        if (c == L'\\' && out.size() >= 2 && out.back() == L'\\') continue;
        out += ascii::upper(c);
    }
    while (out.size() > 2 && out.back() == L'\\') out.pop_back();
    // Short leftovers need their own trim, because the loop above stops at two characters: "\"
    // becomes empty. A bare leading pair is left alone.
    if (out.size() <= 2 && out != L"\\\\") {
        while (!out.empty() && out.back() == L'\\') out.pop_back();
    }
    return out;
}

} // namespace

std::wstring comparablePath(std::wstring_view path) {
    // One pass turns slashes and letters; what it leaves may still start like a device prefix
    // (forward slashes, one prefix after another), which the next pass takes off. Passes only
    // shorten from the second on, so the form settles and comparing it again changes nothing.
    std::wstring out = comparableOnce(path);
    // For "//?/C:/TEMP" the first pass gives "\\?\C:\TEMP", the second "C:\TEMP", and the third
    // changes nothing, which ends the loop.
    for (;;) {
        std::wstring next = comparableOnce(out);
        if (next == out) return out;
        out = std::move(next);
    }
}

bool isSameOrAbove(std::wstring_view folder, std::wstring_view place) {
    const std::wstring f = comparablePath(folder);
    const std::wstring p = comparablePath(place);
    // An empty folder would otherwise count as lying above any share, since a share path starts
    // with a backslash.
    if (f.empty() || p.empty()) return false;
    if (p == f) return true;
    // The backslash test keeps the match on whole names: "C:\TEMP" is above "C:\TEMP\A" but not
    // above "C:\TEMPLATES".
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == L'\\';
}

bool coversProtectedPlace(std::wstring_view folder, std::span<const std::wstring> places) {
    // A folder that fails the text check counts as covering something, so a drive root is reported
    // even when `places` is empty.
    if (!isDeletableRoot(comparablePath(folder))) return true;
    for (const std::wstring& place : places)
        if (!place.empty() && isSameOrAbove(folder, place)) return true;
    return false;
}

std::vector<std::wstring> windowsJunkFolders(std::wstring_view windows, RootUse use) {
    std::vector<std::wstring> out;
    if (windows.empty()) return out;
    // The split matters for MEMORY.DMP: its file set yields the Windows folder itself, which may
    // be listed for matching names but must never appear among the folders whose whole tree is
    // emptied.
    const SourceKind kind = use == RootUse::Tree ? SourceKind::Folder : SourceKind::FileSet;
    for (int category = 0; category < categoryCount; ++category)
        for (const JunkSource& source : categorySources(category))
            if (source.kind == kind && source.root == EnvRoot::WinDir)
                out.push_back(std::wstring(windows) + source.suffix);
    return out;
}

namespace {

// Places of one list in their compared form, empty ones left out.
std::vector<std::wstring> comparableAll(const std::vector<std::wstring>& places) {
    std::vector<std::wstring> out;
    out.reserve(places.size());
    for (const std::wstring& place : places) {
        std::wstring form = comparablePath(place);
        // An empty form must not stay in the list, because the prefix comparison would find it
        // above share paths.
        if (!form.empty()) out.push_back(std::move(form));
    }
    return out;
}

// `outer` is `inner` or one of the folders above it; both already in compared form.
bool sameOrAboveForm(const std::wstring& outer, const std::wstring& inner) noexcept {
    if (outer == inner) return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == L'\\';
}

bool insideForm(const std::wstring& outer, const std::wstring& inner) noexcept {
    return outer != inner && sameOrAboveForm(outer, inner);
}

// Asks whether walking `folder` would reach one of the places, as it is that place or contains it.
bool anyAboveOrSame(const std::wstring& folder, const std::vector<std::wstring>& places) noexcept {
    for (const std::wstring& place : places)
        if (sameOrAboveForm(folder, place)) return true;
    return false;
}

// The opposite direction to anyAboveOrSame: here the folder lies in, or is, one of the places.
bool anyHolding(const std::vector<std::wstring>& places, const std::wstring& folder) noexcept {
    for (const std::wstring& place : places)
        if (sameOrAboveForm(place, folder)) return true;
    return false;
}

bool anyStrictlyHolding(const std::vector<std::wstring>& places, const std::wstring& folder) noexcept {
    for (const std::wstring& place : places)
        if (insideForm(place, folder)) return true;
    return false;
}

bool anySame(const std::vector<std::wstring>& places, const std::wstring& folder) noexcept {
    for (const std::wstring& place : places)
        if (place == folder) return true;
    return false;
}

} // namespace

// One bad spelling is enough to refuse, so a harmless name cannot hide a final path that leads
// somewhere protected. With profiles in C:\Users and the own profile C:\Users\A, C:\Users\B\Temp
// is refused, C:\Users\A is refused as the profile itself, and C:\Users\A\AppData\Local\Temp gets
// past the profile rules.
bool isRefusedRoot(std::span<const std::wstring> spellings, const ProtectedRoots& roots, RootUse use) {
    const std::vector<std::wstring> whole = comparableAll(roots.wholePlaces);
    const std::vector<std::wstring> profiles = comparableAll(roots.profilesFolders);
    const std::vector<std::wstring> own = comparableAll(roots.userProfile);
    const std::vector<std::wstring> windows = comparableAll(roots.windowsFolders);
    // The exemptions inside Windows depend on the kind of walk and need an exact match:
    // C:\Windows\Temp may be on the tree list, but that does not exempt a folder below it.
    const std::vector<std::wstring> junk =
        comparableAll(use == RootUse::Tree ? roots.windowsTreeJunk : roots.windowsFileSetJunk);
    bool any = false;
    for (const std::wstring& spelling : spellings) {
        if (spelling.empty()) continue;
        any = true;
        const std::wstring folder = comparablePath(spelling);
        if (!isDeletableRoot(folder)) return true;
        // Is or holds a protected place: the whole places, the profiles folder, the own profile.
        if (anyAboveOrSame(folder, whole) || anyAboveOrSame(folder, profiles) || anyAboveOrSame(folder, own))
            return true;
        // Lies inside a whole place.
        if (anyHolding(whole, folder)) return true;
        // Another user's profile, or anything else in the profiles folder outside the own profile.
        if (anyStrictlyHolding(profiles, folder) && !anyHolding(own, folder)) return true;
        // The Windows folder, what holds it and what lies in it, but for the table's own folders.
        if ((anyAboveOrSame(folder, windows) || anyHolding(windows, folder)) && !anySame(junk, folder))
            return true;
    }
    return !any; // nothing to check: no folder
}

// Matches the whole name, ignoring ASCII case, without recursion. Only the latest star is
// remembered, which is enough because giving more text to an earlier star cannot help once a later
// one has been reached.
bool matchesWildcard(std::wstring_view name, std::wstring_view wildcard) noexcept {
    std::size_t n = 0, w = 0;
    std::size_t starAt = std::wstring_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (w < wildcard.size() && wildcard[w] == L'*') {
            starAt = w++;
            resumeAt = n;
        } else if (w < wildcard.size() &&
                   (wildcard[w] == L'?' || ascii::upper(wildcard[w]) == ascii::upper(name[n]))) {
            ++w;
            ++n;
        } else if (starAt != std::wstring_view::npos) {
            // The last star swallows one more character and the rest of the wildcard is tried
            // again. With "*.db" and "x.db.db" the first ".db" uses up the wildcard too early, so
            // the start moves on from 1 until it reaches 4, where the match ends with the name.
            w = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (w < wildcard.size() && wildcard[w] == L'*') ++w;
    // Wildcard text left over means the name was too short: "MEMORY" does not match "MEMORY.DMP".
    return w == wildcard.size();
}

// ---- The model ----

Model::Model(System& system) noexcept : system_(system) {
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = rows_[static_cast<std::size_t>(i)];
        row.selected = defaultTicks[static_cast<std::size_t>(i)];
    }
}

// Sums the sizes as currently shown, so the value moves while a run is in progress.
float Model::junkSelectedMB() const noexcept {
    float sum = 0.0f;
    for (const JunkCategory& row : rows_)
        if (row.selected) sum += row.foundMB;
    return sum;
}

bool Model::canStartScan() const noexcept {
    return state_ != CleanerState::Scanning && state_ != CleanerState::Cleaning;
}

bool Model::canStartClean() const noexcept {
    // Stricter than startClean, which tests only the state; the size condition is for callers
    // deciding whether to offer a clean.
    return state_ == CleanerState::ScanComplete && junkSelectedMB() > cleanThresholdMB;
}

void Model::startScan(double now) noexcept {
    if (!canStartScan()) return;
    Selection ticks{};
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = rows_[static_cast<std::size_t>(i)];
        row.foundMB = 0.0f;
        row.targetMB = 0.0f;
        row.refused = false;
        // The job gets the ticks as they are at this moment; later changes to the rows do not
        // reach this copy.
        ticks[static_cast<std::size_t>(i)] = row.selected;
    }
    // The run is set up before the job is started, so a start that throws still leaves a run that
    // tick can bring to its end.
    state_ = CleanerState::Scanning;
    runStart_ = now;
    progress_ = 0.0f;
    resultTaken_ = false;
    try {
        scanJob_ = system_.startScanJob(ticks);
    } catch (...) {
        // No job could be started: the run shows nothing found.
        scanJob_ = jobs::finishedJob<ScanReport>({});
    }
}

void Model::startClean(double now) noexcept {
    if (state_ != CleanerState::ScanComplete) return;
    Selection marks{};
    float total = 0.0f;
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = rows_[static_cast<std::size_t>(i)];
        // The scanned size becomes the starting point from which tickClean counts down. Unticked
        // rows get 0 and add nothing to the total.
        row.targetMB = row.selected ? row.foundMB : 0.0f;
        total += row.targetMB;
        // Ticked rows at or below the threshold are left out of the job, though their shown size
        // still counts down.
        marks[static_cast<std::size_t>(i)] = row.selected && row.foundMB > cleanThresholdMB;
    }
    // Only an estimate, replaced by the job's own figure when tickClean takes the result.
    freed_ = total;
    state_ = CleanerState::Cleaning;
    runStart_ = now;
    progress_ = 0.0f;
    resultTaken_ = false;
    try {
        cleanJob_ = system_.startCleanJob(marks);
    } catch (...) {
        cleanJob_ = jobs::finishedJob(0.0);
    }
}

std::optional<Completion> Model::tickScan(double now) {
    progress_ = runProgress(now, runStart_, scanSeconds);
    if (!resultTaken_) {
        // An empty result from a job that is still valid means it is running, so the next tick
        // asks again.
        if (std::optional<ScanReport> results = scanJob_.take()) {
            // Guards both sides: a longer report cannot write past the rows, and a shorter one
            // leaves the remaining rows at the zero set by startScan.
            const std::size_t n = std::min<std::size_t>(results->size(), categoryCount);
            for (std::size_t i = 0; i < n; ++i) {
                rows_[i].targetMB = static_cast<float>((*results)[i].megabytes);
                rows_[i].refused = (*results)[i].refusedFolders > 0;
            }
            resultTaken_ = true;
        } else if (!scanJob_.valid()) {
            resultTaken_ = true; // no job to wait for: nothing found
        }
    }
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = rows_[static_cast<std::size_t>(i)];
        // Recomputed from the target on each tick rather than added up, so irregular ticks cause
        // no drift and a late result shows at the right level at once.
        row.foundMB = row.targetMB * categoryFraction(progress_, i);
    }
    // Both conditions are needed: a quick job waits for the timed display, and a slow one holds
    // the run at full progress until its sizes are in.
    if (progress_ >= 1.0f && resultTaken_) {
        state_ = CleanerState::ScanComplete;
        return Completion{Completion::Kind::ScanComplete, junkSelectedMB()};
    }
    return std::nullopt;
}

std::optional<Completion> Model::tickClean(double now) {
    progress_ = runProgress(now, runStart_, cleanSeconds);
    for (int i = 0; i < categoryCount; ++i) {
        JunkCategory& row = rows_[static_cast<std::size_t>(i)];
        // Follows the clock, not the job: a 200 MB row in category 3 shows 100 MB at progress
        // 0.35. Unticked rows keep their scanned size.
        if (row.selected) row.foundMB = (1.0f - categoryFraction(progress_, i)) * row.targetMB;
    }
    if (!resultTaken_) {
        std::optional<double> result = cleanJob_.take();
        // With no job left to wait for, the run counts as having freed nothing instead of waiting
        // forever.
        if (!result && !cleanJob_.valid()) result = 0.0;
        if (result) {
            freed_ = static_cast<float>(*result);
            // The flag is set after this call, yet a throw does not lead to a second recording,
            // because tick's handler sets the flag itself.
            system_.recordFreed(freed_);
            resultTaken_ = true;
        }
    }
    if (progress_ >= 1.0f && resultTaken_) {
        state_ = CleanerState::Cleaned;
        return Completion{Completion::Kind::Cleaned, freed_};
    }
    return std::nullopt;
}

std::optional<Completion> Model::tick(double now) noexcept {
    clock_ = now;
    try {
        // The completion is returned on a single tick: the state has changed by then, so later
        // ticks return nothing until another run starts.
        if (state_ == CleanerState::Scanning) return tickScan(now);
        if (state_ == CleanerState::Cleaning) return tickClean(now);
    } catch (...) {
        // Reporting what was freed failed: the run still completes on a later frame.
        resultTaken_ = true;
    }
    return std::nullopt;
}

} // namespace cleaner
