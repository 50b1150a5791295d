// Hive names, the run's hive list and the per-user sections of registry-file texts.
#include "tweaks/user_hives.h"

#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <cwctype>

namespace userhives {

namespace {

constexpr std::string_view kUserRoot = "HKEY_CURRENT_USER";

bool sameNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<std::wint_t>(a[i])) != std::towlower(static_cast<std::wint_t>(b[i])))
            return false;
    return true;
}

bool listed(const std::vector<std::wstring>& names, std::wstring_view name) {
    for (const std::wstring& other : names)
        if (sameNoCase(other, name)) return true;
    return false;
}

// Where the root name of a section head starts ("[" or "[-" before it), or npos for a line that
// is no section head.
std::size_t rootStart(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::string_view::npos;
    return line.size() > 1 && line[1] == '-' ? 2 : 1;
}

// A head whose root is HKEY_CURRENT_USER, alone or followed by a backslash.
bool namesCurrentUser(std::string_view line) {
    const std::size_t start = rootStart(line);
    if (start == std::string_view::npos) return false;
    const std::string_view name = line.substr(start);
    if (!regtext::startsWithNoCase(name, kUserRoot)) return false;
    const char after = name.size() > kUserRoot.size() ? name[kUserRoot.size()] : '\0';
    return after == '\\' || after == ']';
}

// Calls take(line, lineEnd) for every line, lineEnd being the line feed (and a carriage return
// before it) or nothing for a last line without one.
template <class Take> void eachLine(std::string_view text, Take&& take) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::string_view whole = text.substr(start, end - start);
        std::string_view line = whole;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        take(line, whole.substr(line.size()));
        start = end;
    }
}

bool valueIsPerUser(const tweaktable::ValueWrite& write) {
    return write.root == RegRoot::CurrentUser;
}

} // namespace

bool isUserSid(std::wstring_view name) noexcept {
    constexpr std::wstring_view prefix = L"S-1-5-21-";
    constexpr std::wstring_view classes = L"_Classes";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    if (name.size() >= classes.size() && sameNoCase(name.substr(name.size() - classes.size()), classes))
        return false;
    for (wchar_t c : name.substr(prefix.size()))
        if (!(c == L'-' || (c >= L'0' && c <= L'9'))) return false;
    return true;
}

std::vector<Hive> runHives(const std::vector<std::wstring>& loadedNames,
                           const std::vector<std::wstring>& profiles, std::wstring_view ownSid,
                           bool defaultLoaded) {
    std::vector<Hive> hives;
    std::vector<std::wstring> seen;
    for (const std::wstring& name : loadedNames) {
        if (!isUserSid(name) || sameNoCase(name, ownSid) || listed(seen, name)) continue;
        seen.push_back(name);
        hives.push_back({name, true});
    }
    for (const std::wstring& sid : profiles) {
        if (!isUserSid(sid) || sameNoCase(sid, ownSid) || listed(seen, sid) || listed(loadedNames, sid))
            continue;
        seen.push_back(sid);
        hives.push_back({sid, false});
    }
    hives.push_back({std::wstring(defaultHiveName), defaultLoaded});
    return hives;
}

std::string userSections(std::string_view text) {
    std::string out;
    bool beforeFirst = true;
    bool keep = false;
    bool any = false;
    eachLine(text, [&](std::string_view line, std::string_view end) {
        if (rootStart(line) != std::string_view::npos) {
            beforeFirst = false;
            keep = namesCurrentUser(line);
            any = any || keep;
        }
        if (beforeFirst || keep) {
            out.append(line);
            out.append(end);
        }
    });
    return any ? out : std::string();
}

std::string retargetSections(std::string_view text, std::string_view hive) {
    std::string out;
    out.reserve(text.size());
    eachLine(text, [&](std::string_view line, std::string_view end) {
        if (namesCurrentUser(line)) {
            const std::size_t start = rootStart(line);
            out.append(line.substr(0, start));
            out += "HKEY_USERS\\";
            out.append(hive);
            out.append(line.substr(start + kUserRoot.size()));
        } else {
            out.append(line);
        }
        out.append(end);
    });
    return out;
}

bool writesPerUser(int category, int index) noexcept {
    try {
        const tweaktable::TweakAction* action = tweaktable::tweakAction(category, index);
        if (action == nullptr) return false;
        switch (action->kind) {
        case tweaktable::ActionKind::Values:
            for (int i = 0; i < action->valueCount; ++i)
                if (valueIsPerUser(action->values[i])) return true;
            return false;
        case tweaktable::ActionKind::RegistryFile:
            for (bool on : {true, false}) {
                const char* payload = regPayload(category, index, on);
                if (payload != nullptr && !userSections(payload).empty()) return true;
            }
            return false;
        case tweaktable::ActionKind::Commands:
        case tweaktable::ActionKind::NetworkTweak:
            return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace userhives
