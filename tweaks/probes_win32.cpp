#include <windows.h>

#include "tweaks/probes.h"

#include "network/network_tweaks.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "registry/registry_root_win32.h"

#include <algorithm>

namespace {

// Inside a user hive scope a current-user key is looked for in that hive.
bool keyOpensForReading(RegRoot root, const std::wstring& subKey) {
    try {
        const RegTarget target = regTarget(root, subKey);
        HKEY key = nullptr;
        if (RegOpenKeyExW(regRootKey(target.root), target.subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    } catch (...) {
        return false;
    }
}

bool conditionHolds(const ProbeCondition& condition) {
    using tweaktable::wide;
    switch (condition.test) {
    case ProbeTest::DwordEquals:
        return regReadDword(condition.root, wide(condition.subKey), wide(condition.valueName),
                            condition.fallback) == condition.expected;
    case ProbeTest::TextEquals:
        return regStringEquals(condition.root, wide(condition.subKey), wide(condition.valueName),
                               wide(condition.text));
    case ProbeTest::TextContains: {
        std::wstring value;
        return regReadString(condition.root, wide(condition.subKey), wide(condition.valueName), value) &&
               value.find(wide(condition.text)) != std::wstring::npos;
    }
    case ProbeTest::KeyOpens:
        return keyOpensForReading(condition.root, wide(condition.subKey));
    case ProbeTest::NetworkTweak:
        return probeNetworkTweak(static_cast<int>(condition.expected));
    }
    return false;
}

} // namespace

bool regStringEquals(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                     const std::wstring& expected) noexcept {
    std::wstring value;
    if (!regReadString(root, subKey, valueName, value)) return false;
    return value.size() == expected.size() && std::equal(value.begin(), value.end(), expected.begin());
}

bool probeTweak(int category, int index) noexcept {
    const TweakProbe* probe = tweakProbe(category, index);
    if (!probe || probe->count <= 0) return false;
    for (int k = 0; k < probe->count; ++k)
        if (!conditionHolds(probe->conditions[static_cast<unsigned>(k)])) return false;
    return true;
}

ProbedStates probeAllStates() noexcept {
    ProbedStates states;
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < std::min(tweakCount(c), maxTweaksPerCategory); ++i)
            states.tweaks[c][i] = probeTweak(c, i);
    for (int i = 0; i < tweakCount(networkCategory); ++i)
        states.network[static_cast<std::size_t>(i)] = probeNetworkTweak(i);
    return states;
}
