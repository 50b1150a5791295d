#include "tweaks/written_places.h"

#include "network/network_commands.h"
#include "registry/reg_text.h"
#include "storage/settings.h"
#include "support/utf16.h"
#include "tweaks/catalogue.h"
#include "tweaks/ram_profile.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"
#include "tweaks/user_hives.h"

#include <cstdint>
#include <cwctype>

namespace writtenplaces {

namespace {

char16_t lowerUnit(char16_t unit) {
    const auto lowered = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(unit)));
    return lowered <= 0xFFFF ? static_cast<char16_t>(lowered) : unit;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerUnit(a[i]) != lowerUnit(b[i])) return false;
    return true;
}

// The levels of a key name, split at every backslash (an empty level stays: it matches nothing).
std::vector<std::u16string_view> levelsOf(std::u16string_view subKey) {
    std::vector<std::u16string_view> levels;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = subKey.find(u'\\', start);
        levels.push_back(subKey.substr(start, slash == std::u16string_view::npos ? slash : slash - start));
        if (slash == std::u16string_view::npos) break;
        start = slash + 1;
    }
    return levels;
}

bool levelMatches(std::u16string_view pattern, std::u16string_view level) {
    if (level.empty()) return false;
    if (pattern == interfaceLevel) return isBracedGuid(std::wstring(level.begin(), level.end()));
    return sameName(pattern, level);
}

// True when the record's key is the place's key (whole) or one of its levels from the top (not
// whole): the first `record.size()` levels match.
bool keyMatches(const std::vector<std::u16string_view>& pattern,
                const std::vector<std::u16string_view>& record, bool whole) {
    if (record.empty() || record.size() > pattern.size()) return false;
    if (whole && record.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < record.size(); ++i)
        if (!levelMatches(pattern[i], record[i])) return false;
    return true;
}

void addPlace(std::vector<Place>& out, backup::Root root, std::u16string subKey, std::u16string valueName,
              bool anyValue, bool perUser) {
    if (subKey.empty()) return;
    out.push_back({root, std::move(subKey), std::move(valueName), anyValue,
                   perUser && root == backup::Root::CurrentUser});
}

backup::Root rootOf(RegRoot root) {
    return root == RegRoot::LocalMachine ? backup::Root::LocalMachine : backup::Root::CurrentUser;
}

// What a registry-file text names, as recordRegTextOriginals reads it.
void addRegText(std::vector<Place>& out, std::string_view text, bool perUser) {
    for (const regtext::NamedValue& value : regtext::namedValues(text))
        addPlace(out, value.localMachine ? backup::Root::LocalMachine : backup::Root::CurrentUser,
                 utf16::fromUtf8(value.subKey), utf16::fromUtf8(value.valueName), false, perUser);
}

void addNetworkTweak(std::vector<Place>& out, const NetworkTweakDef* def) {
    if (def == nullptr) return;
    for (int v = 0; v < def->valueCount && v < 2; ++v) {
        const NetworkDword& value = def->values[v];
        addPlace(out, backup::Root::LocalMachine, value.subKey, value.valueName, false, false);
        // The Nagle tweak writes the same values under the active adapter's interface key.
        if (def->kind == NetworkTweakKind::NoDelay)
            addPlace(out, backup::Root::LocalMachine,
                     std::u16string(value.subKey) + u"\\Interfaces\\" + std::u16string(interfaceLevel),
                     value.valueName, false, false);
    }
}

void addAction(std::vector<Place>& out, int category, int index, const tweaktable::TweakAction& action) {
    switch (action.kind) {
    case tweaktable::ActionKind::Values:
        for (int v = 0; v < action.valueCount; ++v) {
            const tweaktable::ValueWrite& write = action.values[v];
            addPlace(out, rootOf(write.root), write.subKey, write.valueName, false, true);
            // Its off state deletes the key, after remembering every value the key holds.
            if (write.offDeletesKey) addPlace(out, rootOf(write.root), write.subKey, u"", true, true);
        }
        break;
    case tweaktable::ActionKind::RegistryFile:
        for (int v = 0; v < action.fileValueCount; ++v) {
            const tweaktable::FileValue& value = action.fileValues[v];
            addPlace(out, rootOf(value.root), value.subKey, value.valueName, false, true);
        }
        for (const bool on : {true, false})
            if (const char* payload = regPayload(category, index, on)) addRegText(out, payload, true);
        break;
    case tweaktable::ActionKind::NetworkTweak:
        addNetworkTweak(out,
                        action.network != nullptr ? action.network : networkTweakDef(action.networkIndex));
        break;
    case tweaktable::ActionKind::Commands:
        break; // system commands record nothing in the store
    }
}

std::vector<Place> buildPlaces() {
    std::vector<Place> out;
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            if (const tweaktable::TweakAction* action = tweaktable::tweakAction(c, i))
                addAction(out, c, i, *action);
    for (int i = 0; i < networkTweakCount; ++i) addNetworkTweak(out, networkTweakDef(i));
    for (const char* controlSet : ramControlSets)
        addRegText(out, ramProfilePayload(controlSet, ramProfileThresholdKB(0)), false);
    addPlace(out, backup::Root::CurrentUser, launchAtStartupKey, launchAtStartupValue, false, false);
    return out;
}

// Splits "<hive>\<rest>" of a Root::Users record when the hive is one the program writes.
bool insideWrittenHive(std::u16string_view subKey, std::u16string_view& rest) {
    const std::size_t slash = subKey.find(u'\\');
    if (slash == std::u16string_view::npos || slash == 0 || slash + 1 >= subKey.size()) return false;
    const std::wstring hive(subKey.begin(), subKey.begin() + static_cast<std::ptrdiff_t>(slash));
    const std::u16string mountName(userhives::defaultHiveName.begin(), userhives::defaultHiveName.end());
    const bool known = userhives::isUserSid(hive) || sameName(subKey.substr(0, slash), mountName);
    if (!known) return false;
    rest = subKey.substr(slash + 1);
    return true;
}

template <class Match> bool anyPlace(backup::Root root, std::u16string_view& subKey, Match match) {
    bool perUserOnly = false;
    if (root == backup::Root::Users) {
        if (!insideWrittenHive(subKey, subKey)) return false;
        root = backup::Root::CurrentUser;
        perUserOnly = true;
    }
    const std::vector<std::u16string_view> record = levelsOf(subKey);
    for (const Place& place : places()) {
        if (place.root != root || (perUserOnly && !place.perUser)) continue;
        if (match(place, levelsOf(place.subKey), record)) return true;
    }
    return false;
}

} // namespace

const std::vector<Place>& places() {
    static const std::vector<Place> all = buildPlaces();
    return all;
}

bool isWrittenValue(backup::Root root, std::u16string_view subKey, std::u16string_view valueName) {
    return anyPlace(root, subKey, [&](const Place& place, const auto& pattern, const auto& record) {
        return keyMatches(pattern, record, true) && (place.anyValue || sameName(place.valueName, valueName));
    });
}

bool isWrittenKey(backup::Root root, std::u16string_view subKey) {
    return anyPlace(root, subKey, [](const Place&, const auto& pattern, const auto& record) {
        return keyMatches(pattern, record, false);
    });
}

bool isRestorable(const backup::LineRecord& record) {
    const std::u16string subKey = utf16::fromUtf8(record.subKey);
    if (record.createdKey) return isWrittenKey(backup::rootOf(record), subKey);
    return isWrittenValue(backup::rootOf(record), subKey, utf16::fromUtf8(record.valueName));
}

} // namespace writtenplaces
