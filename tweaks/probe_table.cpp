#include "tweaks/probe_table.h"

#include <algorithm>

namespace {

int slotsOf(int category) {
    return std::min(tweakCount(category), maxTweaksPerCategory);
}

} // namespace

const TweakProbe* tweakProbe(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return nullptr;
    return tweakrows::rowProbe(category, index);
}

int countPending(const TweakStateGrid& baseline, const TweakStateGrid& on) noexcept {
    int count = 0;
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < slotsOf(c); ++i) count += on[c][i] != baseline[c][i] ? 1 : 0;
    return count;
}

int mergeDrift(const TweakStateGrid& probed, TweakStateGrid& baseline, TweakStateGrid& on) noexcept {
    int changed = 0;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < slotsOf(c); ++i) {
            const bool r = probed[c][i];
            if (r == baseline[c][i]) continue;
            if (on[c][i] == baseline[c][i]) {
                on[c][i] = r;
                ++changed;
            }
            baseline[c][i] = r;
        }
    }
    return changed;
}

bool driftCheckDue(double now, bool applyRunning, double& nextCheckTime) noexcept {
    if (applyRunning || !(now > nextCheckTime)) return false;
    nextCheckTime = now + driftCheckInterval;
    return true;
}
