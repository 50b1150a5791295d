// The cleaner's path rules, which decide what a deleting walk may enter. The first byte picks
// what the rest is (wide texts: a byte per code unit, 0xFE taking the next two bytes as one):
//   0  two paths split at the first line feed: comparing a compared form changes nothing; a
//      folder is at or above itself and every folder below it in any spelling (slashes, repeated
//      or trailing separators, letter case); "above" is transitive; a folder that is no deletable
//      root or holds a protected place is refused
//   1  a file name and a wildcard split at the first line feed: the match agrees with a plain
//      table-driven matcher, and a name matches itself, "*" and a "?" per character
//   2  (first byte 2 modulo 4) a folder and a place split at the first line feed, for the check of
//      category folders: with the place as a whole place exactly the folders at, above or below
//      it are refused; adding places never lets a folder through; the Windows folder lets
//      exactly its junk folders through; inside the profiles folder only the own profile's
//      subfolders pass; a folder is refused when any of its spellings is
#include "cleaner/cleaner.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzsupport::check;

using fuzzsupport::wideOf;

wchar_t upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}
wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The same path spelt another way: forward slashes, doubled separators, alternating case.
std::wstring respelt(std::wstring_view path) {
    std::wstring out;
    bool flip = false;
    for (wchar_t c : path) {
        if (c == L'\\') {
            out += flip ? L"/" : L"\\";
        } else {
            out += flip ? upper(c) : lower(c);
        }
        flip = !flip;
    }
    return out;
}

// A plain part name (no separators, not "." or ".."), from any text.
std::wstring partName(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\\' && c != L'/') out += c;
    if (out.empty() || out == L"." || out == L"..") out = L"x" + out;
    return out;
}

void paths(std::wstring_view folder, std::wstring_view other) {
    using cleaner::comparablePath;
    using cleaner::isSameOrAbove;
    const std::wstring f = comparablePath(folder);
    check(comparablePath(f) == f);
    check(f.find(L'/') == std::wstring::npos);
    for (wchar_t c : f) check(!(c >= L'a' && c <= L'z'));
    check(f.size() <= 2 || f.back() != L'\\');

    // Children of a folder, named from its compared form (a lone pair of backslashes, and forms
    // that still start like a device prefix, are no folders one names children of).
    const bool plain = !f.empty() && f != L"\\\\" && !f.starts_with(L"\\\\?") && !f.starts_with(L"\\\\.");
    if (plain) {
        check(isSameOrAbove(folder, folder));
        check(isSameOrAbove(folder, respelt(f)));
        const std::wstring child = f + L"\\" + partName(other);
        check(isSameOrAbove(folder, child));
        check(isSameOrAbove(respelt(f), respelt(child) + L"//"));
        check(!isSameOrAbove(child, folder));
        // A protected place below a folder keeps the walk out of it.
        const std::vector<std::wstring> places{L"", respelt(child)};
        check(cleaner::coversProtectedPlace(folder, places));
    }
    // "Above" is transitive over three paths.
    const std::wstring third = std::wstring(other) + L"\\" + partName(folder);
    if (isSameOrAbove(folder, other) && isSameOrAbove(other, third)) check(isSameOrAbove(folder, third));

    // Without places, a folder is refused exactly when it is no deletable root.
    const bool deletable = cleaner::isDeletableRoot(comparablePath(folder));
    check(cleaner::coversProtectedPlace(folder, std::span<const std::wstring>()) == !deletable);
    if (deletable) {
        // A deletable folder is never a drive or share root: it lies below the root it names.
        check(f.size() > 3);
        const std::wstring lowered = [&] {
            std::wstring s(f);
            for (wchar_t& c : s) c = lower(c);
            return s;
        }();
        check(cleaner::isDeletableRoot(lowered));
        check(!cleaner::isDeletableRoot(f + L"\\.."));
        check(!cleaner::isDeletableRoot(f + L"\\.\\x"));
    }
}

bool refusedAs(std::wstring_view folder, const cleaner::ProtectedRoots& roots,
               cleaner::RootUse use = cleaner::RootUse::Tree) {
    const std::wstring spelling(folder);
    return cleaner::isRefusedRoot(std::span<const std::wstring>(&spelling, 1), roots, use);
}

void roots(std::wstring_view folder, std::wstring_view place) {
    using cleaner::comparablePath;
    using cleaner::isDeletableRoot;
    using cleaner::isSameOrAbove;
    using cleaner::ProtectedRoots;
    using cleaner::RootUse;
    const bool deletable = isDeletableRoot(comparablePath(folder));
    const ProtectedRoots none;
    check(refusedAs(folder, none) == (!deletable || folder.empty()));

    // One whole place: the folders at, above and below it are refused, nothing else.
    ProtectedRoots whole;
    whole.wholePlaces = {std::wstring(place)};
    const bool related = !comparablePath(place).empty() && !comparablePath(folder).empty() &&
                         (isSameOrAbove(folder, place) || isSameOrAbove(place, folder));
    const bool refused = refusedAs(folder, whole);
    check(refused == (!deletable || folder.empty() || related));
    for (const RootUse use : {RootUse::Tree, RootUse::FileSet})
        check(refusedAs(folder, whole, use) == refused);

    // More places of any refusing kind never let a folder through.
    ProtectedRoots more = whole;
    more.profilesFolders = {std::wstring(folder) + L"\\x"};
    more.windowsFolders = {std::wstring(place) + L"\\y"};
    if (refused) check(refusedAs(folder, more));

    // A folder is refused when one of its spellings is, in either order.
    const std::wstring a(folder), b(place);
    if (!a.empty() && !b.empty()) {
        const std::vector<std::wstring> both{a, b}, swapped{b, a};
        const bool either = refusedAs(a, whole) || refusedAs(b, whole);
        check(cleaner::isRefusedRoot(both, whole, RootUse::Tree) == either);
        check(cleaner::isRefusedRoot(swapped, whole, RootUse::Tree) == either);
    }

    // The Windows folder at `place`: its junk folders pass exactly, for their own use only.
    const std::wstring windows = comparablePath(place);
    if (isDeletableRoot(windows)) {
        ProtectedRoots system;
        system.windowsFolders = {std::wstring(place)};
        system.windowsTreeJunk = cleaner::windowsJunkFolders(place, RootUse::Tree);
        system.windowsFileSetJunk = cleaner::windowsJunkFolders(place, RootUse::FileSet);
        check(refusedAs(place, system, RootUse::Tree));
        check(!refusedAs(place, system, RootUse::FileSet));
        for (const std::wstring& junk : system.windowsTreeJunk) {
            check(!refusedAs(junk, system, RootUse::Tree));
            check(refusedAs(junk, system, RootUse::FileSet));
            check(refusedAs(respelt(comparablePath(junk)) + L"\\" + partName(folder), system, RootUse::Tree));
        }
        check(refusedAs(windows + L"\\" + partName(folder) + L"~", system, RootUse::Tree));

        // The profiles folder at `place` with the own profile in it.
        ProtectedRoots users;
        users.profilesFolders = {std::wstring(place)};
        const std::wstring own = windows + L"\\" + partName(folder);
        users.userProfile = {respelt(own)};
        check(refusedAs(place, users));
        check(refusedAs(own, users));
        check(!refusedAs(own + L"\\Temp", users));
        check(refusedAs(own + L"~\\Temp", users));
    }
}

// Matches a wildcard over the whole name: '*' any run, '?' one unit, other units equal ignoring
// ASCII case. A table of "the first i units of the name match the first j of the wildcard".
bool referenceMatch(std::wstring_view name, std::wstring_view wildcard) {
    const std::size_t n = name.size(), w = wildcard.size();
    std::vector<std::vector<char>> m(n + 1, std::vector<char>(w + 1, 0));
    m[0][0] = 1;
    for (std::size_t j = 1; j <= w; ++j) m[0][j] = m[0][j - 1] && wildcard[j - 1] == L'*';
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= w; ++j) {
            const wchar_t c = wildcard[j - 1];
            if (c == L'*')
                m[i][j] = m[i - 1][j] || m[i][j - 1];
            else
                m[i][j] = m[i - 1][j - 1] && (c == L'?' || upper(c) == upper(name[i - 1]));
        }
    return m[n][w];
}

void wildcard(std::wstring_view name, std::wstring_view pattern) {
    if (name.size() * pattern.size() > 200000) return;
    check(cleaner::matchesWildcard(name, pattern) == referenceMatch(name, pattern));
    check(cleaner::matchesWildcard(name, L"*"));
    check(cleaner::matchesWildcard(name, std::wstring(name.size(), L'?')));
    std::wstring literal;
    for (wchar_t c : name) literal += c == L'*' || c == L'?' ? L'?' : upper(c);
    check(cleaner::matchesWildcard(name, literal));
    check(cleaner::matchesWildcard(name, L"*" + literal + L"*"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t feed = rest.find('\n');
    const std::wstring first = wideOf(rest.substr(0, feed));
    const std::wstring second =
        feed == std::string_view::npos ? std::wstring() : wideOf(rest.substr(feed + 1));
    if (data[0] % 4 == 2)
        roots(first, second);
    else if (data[0] % 2 == 0)
        paths(first, second);
    else
        wildcard(first, second);
    return 0;
}
