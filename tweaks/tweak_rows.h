// One row per tweak: its name, description, risk, administrator need, presets, what it writes and
// how its state is read back. The probe is derived from the write that decides the tweak's result
// (derivedProbe below); a row that reads something else says so in its own probe. The 56 tweaks of
// categories 0..6 and the six network tweaks are rows of the same kind. Portable and constant:
// key and value names are UTF-16 code units (char16_t), the same natively and on Windows.
#pragma once

#include "network/network_commands.h"
#include "registry/registry.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweak_table.h"

#include <array>
#include <cstdint>

// Registry keys that more than one row, or another module, names. Keys that only one row names
// are typed in that row's part of tweak_rows.cpp.
namespace regkeys {
inline constexpr const char16_t* systemProfile = systemProfileKey;
inline constexpr const char16_t* gamesTask =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
inline constexpr const char16_t* memoryManagement =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
// Also holds the RAM profile's SvcHostSplitThresholdInKB (tweaks/ram_profile.h).
inline constexpr const char16_t* systemControl = u"SYSTEM\\CurrentControlSet\\Control";
inline constexpr const char16_t* kernel = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
inline constexpr const char16_t* graphicsDrivers = u"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
inline constexpr const char16_t* gameConfigStore = u"System\\GameConfigStore";
inline constexpr const char16_t* desktop = u"Control Panel\\Desktop";
inline constexpr const char16_t* mouse = u"Control Panel\\Mouse";
inline constexpr const char16_t* explorerAdvanced =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
inline constexpr const char16_t* systemPolicy = u"SOFTWARE\\Policies\\Microsoft\\Windows\\System";
inline constexpr const char16_t* classicMenu =
    u"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";
inline constexpr const char16_t* tcpipParameters = tcpipParametersKey;
} // namespace regkeys

namespace tweakrows {

enum class ProbeTest : std::uint8_t {
    DwordEquals,  // regReadDword(root, subKey, valueName, fallback) == expected
    TextEquals,   // regStringEquals(root, subKey, valueName, text)
    TextContains, // regReadString succeeded and the text contains `text` (case-sensitive)
    KeyOpens,     // the key root\subKey opens for reading
    NetworkTweak, // the network tweak numbered `expected` is in effect (its own probe)
};

struct ProbeCondition {
    ProbeTest test = ProbeTest::DwordEquals;
    RegRoot root = RegRoot::CurrentUser;
    const char16_t* subKey = u"";
    const char16_t* valueName = u"";
    std::uint32_t fallback = 0; // DwordEquals: what a missing or non-DWORD value reads as
    std::uint32_t expected = 0; // DwordEquals: the value; NetworkTweak: the network tweak index
    const char16_t* text = u""; // TextEquals, TextContains
};

// A tweak reads as in effect when every one of its conditions holds. A count of 0 in a row means
// "derived from the write".
inline constexpr int maxProbeConditions = 2;
struct TweakProbe {
    std::array<ProbeCondition, maxProbeConditions> conditions{};
    int count = 0;
};

// Preset membership bits of a row.
inline constexpr std::uint8_t inSafe = 1u << static_cast<int>(TweakPreset::Safe);
inline constexpr std::uint8_t inBalanced = 1u << static_cast<int>(TweakPreset::Balanced);
inline constexpr std::uint8_t inAggressive = 1u << static_cast<int>(TweakPreset::Aggressive);

struct TweakRow {
    const char* name;        // English, on the toggle and in the history log
    const char* description; // English, under the name and in the risk tooltip
    RiskLevel risk;          // Safe for the network rows
    bool needsAdmin;         // false for the network rows
    std::uint8_t presets;    // inSafe | inBalanced | inAggressive; 0 for the network rows
    tweaktable::TweakAction action;
    TweakProbe probe; // count 0: derivedProbe(action)

    constexpr bool inPreset(TweakPreset preset) const noexcept {
        const int p = static_cast<int>(preset);
        return p >= 0 && p <= 2 && ((presets >> p) & 1u) != 0;
    }
};

// The row of tweak (category, index): categories 0..6 with eight rows each, networkCategory with
// networkTweakCount rows; null for anything else.
const TweakRow* tweakRow(int category, int index) noexcept;

// The probe of a row: its own when it has one, otherwise derived from its action. Null exactly
// when tweakRow is null.
const TweakProbe* rowProbe(int category, int index) noexcept;

// The probe check of one value write: KeyOpens for a write whose off state deletes the key,
// otherwise the on value, with the off value as the fallback (a DWORD) or the on text (a string).
constexpr ProbeCondition probeOf(const tweaktable::ValueWrite& write) noexcept {
    if (write.offDeletesKey) return {ProbeTest::KeyOpens, write.root, write.subKey, u"", 0, 0, u""};
    if (write.type == tweaktable::ValueType::String)
        return {ProbeTest::TextEquals, write.root, write.subKey, write.valueName, 0, 0, write.onText};
    return {ProbeTest::DwordEquals, write.root,    write.subKey, write.valueName,
            write.offDword,         write.onDword, u""};
}

// The same for a registry-file value; a DWORD that the off text deletes or leaves reads as 0.
constexpr ProbeCondition probeOf(const tweaktable::FileValue& value) noexcept {
    if (value.type == tweaktable::ValueType::String)
        return {ProbeTest::TextEquals, value.root, value.subKey, value.valueName, 0, 0, value.onText};
    const std::uint32_t fallback = value.off == tweaktable::FileOff::Write ? value.offDword : 0;
    return {ProbeTest::DwordEquals, value.root, value.subKey, value.valueName, fallback, value.onDword, u""};
}

// The probe an action gives when its row names none: the first deciding value write (Values),
// the first value of the registry file (RegistryFile), the network tweak's own probe
// (NetworkTweak); system commands leave nothing to read back, so their rows name their probe.
constexpr TweakProbe derivedProbe(const tweaktable::TweakAction& action) noexcept {
    TweakProbe probe;
    switch (action.kind) {
    case tweaktable::ActionKind::Values:
        for (int v = 0; v < action.valueCount; ++v) {
            if (!action.values[v].decides) continue;
            probe.conditions[0] = probeOf(action.values[v]);
            probe.count = 1;
            break;
        }
        break;
    case tweaktable::ActionKind::RegistryFile:
        if (action.fileValueCount > 0) {
            probe.conditions[0] = probeOf(action.fileValues[0]);
            probe.count = 1;
        }
        break;
    case tweaktable::ActionKind::NetworkTweak:
        probe.conditions[0] = {ProbeTest::NetworkTweak,
                               RegRoot::LocalMachine,
                               u"",
                               u"",
                               0,
                               static_cast<std::uint32_t>(action.networkIndex),
                               u""};
        probe.count = 1;
        break;
    case tweaktable::ActionKind::Commands:
        break;
    }
    return probe;
}

} // namespace tweakrows
