#include "tweaks/written_places.h"

#include "network/network_commands.h"
#include "storage/settings.h"
#include "support/utf8.h"
#include "tweaks/catalogue.h"
#include "tweaks/ram_profile.h"
#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"
#include "tweaks/user_hives.h"

#include <cstdint>
#include <cwctype>

namespace writtenplaces {

namespace {

// UTF-16 of the UTF-8 names a registry-file text holds; a byte that starts no well-formed sequence
// becomes U+FFFD, which no key or value name of the tables holds.
std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (byte < 0x80) {
            code = byte;
        } else {
            const std::size_t need = byte >= 0xF0 && byte < 0xF5 ? 4
                                     : byte >= 0xE0              ? 3
                                     : byte >= 0xC2              ? 2
                                                                 : 0;
            if (need != 0 && byte < 0xF5 && i + need <= text.size()) {
                std::uint32_t value = byte & (0x7Fu >> need);
                bool good = true;
                for (std::size_t k = 1; k < need && good; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    good = (next & 0xC0) == 0x80;
                    value = (value << 6) | (next & 0x3F);
                }
                const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (good && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                    code = value;
                    length = need;
                }
            }
        }
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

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
                 fromUtf8(value.subKey), fromUtf8(value.valueName), false, perUser);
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

void appendShown(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x20 || code == 0x7F || code == 0x85 || code == 0x2028 || code == 0x2029) code = '?';
        utf8::append(out, code);
    }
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
    const std::u16string subKey = fromUtf8(record.subKey);
    if (record.createdKey) return isWrittenKey(backup::rootOf(record), subKey);
    return isWrittenValue(backup::rootOf(record), subKey, fromUtf8(record.valueName));
}

std::string recordName(const backup::LineRecord& record) {
    std::string out;
    switch (backup::rootOf(record)) {
    case backup::Root::LocalMachine:
        out = "HKLM\\";
        break;
    case backup::Root::Users:
        out = "HKU\\";
        break;
    case backup::Root::CurrentUser:
        out = "HKCU\\";
        break;
    }
    appendShown(out, fromUtf8(record.subKey));
    if (record.createdKey) return out + " (key)";
    out += " : ";
    if (record.valueName.empty()) return out + "(default)";
    appendShown(out, fromUtf8(record.valueName));
    return out;
}

std::string skippedLine(const std::vector<std::string>& names, std::size_t shown) {
    std::string out = "Restore skipped " + std::to_string(names.size()) +
                      (names.size() == 1 ? " record" : " records") + " not written by Varnhold: ";
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
        if (i > 0) out += "; ";
        out += names[i];
    }
    if (names.size() > shown) out += "; and " + std::to_string(names.size() - shown) + " more";
    return out;
}

} // namespace writtenplaces
