#include <windows.h>

#include "tweaks/probes.h"

#include "network/network_tweaks.h"
#include "tweaks/apply_run.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"

#include <algorithm>

namespace {

HKEY rootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool keyOpensForReading(RegRoot root, const wchar_t* subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey(root), subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool conditionHolds(const ProbeCondition& condition) {
    switch (condition.test) {
    case ProbeTest::DwordEquals:
        return regReadDword(condition.root, condition.subKey, condition.valueName, condition.fallback) ==
               condition.expected;
    case ProbeTest::TextEquals:
        return regStringEquals(condition.root, condition.subKey, condition.valueName, condition.text);
    case ProbeTest::TextContains: {
        std::wstring value;
        return regReadString(condition.root, condition.subKey, condition.valueName, value) &&
               value.find(condition.text) != std::wstring::npos;
    }
    case ProbeTest::KeyOpens:
        return keyOpensForReading(condition.root, condition.subKey);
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

void probeAllTweaks() {
    TweakStateGrid& baseline = probeBaseline();
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < std::min(tweakCount(c), maxTweaksPerCategory); ++i) {
            const bool r = probeTweak(c, i);
            baseline[c][i] = r;
            tweak(c, i).on = r;
        }
    }
    for (int i = 0; i < tweakCount(networkCategory); ++i) tweak(networkCategory, i).on = probeNetworkTweak(i);
}

void driftCheck(double now) {
    runDriftCheck(now, applyJobRunning(), probeTweak);
}
