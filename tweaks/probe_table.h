// How each tweak's state is read back from the registry (the probe of its row in
// tweaks/tweak_rows.h), and the pure bookkeeping around it: pending changes, folding a fresh
// probe into the baseline and the drift check's timing. Portable; the Windows probe engine
// (probes_win32.cpp) runs the probes and the tweaks model (tweaks_model.h) holds the baseline and
// the toggles.
#pragma once

#include "tweaks/catalogue.h"
#include "tweaks/tweak_rows.h"

#include <array>

// The probe types are those of the tweak rows; a probe is read from its tweak's row.
using ProbeTest = tweakrows::ProbeTest;
using ProbeCondition = tweakrows::ProbeCondition;
using TweakProbe = tweakrows::TweakProbe;
inline constexpr int maxProbeConditions = tweakrows::maxProbeConditions;

// The probe of one tweak of categories 0..6; null for unknown indices.
const TweakProbe* tweakProbe(int category, int index) noexcept;

// One flag per tweak of categories 0..6 (eight slots per category).
using TweakStateGrid = std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount>;

// The network tweaks' states, in the order of networkTweakList.
using NetworkStateList = std::array<bool, networkTweakCount>;

// What one probe of everything found: the tweaks of categories 0..6 and the network list.
struct ProbedStates {
    TweakStateGrid tweaks{};
    NetworkStateList network{};
    bool operator==(const ProbedStates&) const = default;
};

// Tweaks whose toggle differs from the baseline (at most eight per category).
int countPending(const TweakStateGrid& baseline, const TweakStateGrid& on) noexcept;

// Folds a fresh probe into the baseline and the toggles. A tweak whose probe moved away from the
// baseline takes the probed state on its toggle when the user had no pending change there (and
// is counted); a pending toggle keeps the user's choice. The baseline always becomes the probe.
// Returns the number of toggles changed.
int mergeDrift(const TweakStateGrid& probed, TweakStateGrid& baseline, TweakStateGrid& on) noexcept;

// Drift check timing, in seconds of the GUI clock.
inline constexpr double firstDriftCheckTime = 30.0;
inline constexpr double driftCheckInterval = 60.0;

// True when a check runs now: no apply run in progress and `now` past `nextCheckTime`, which then
// moves to now + 60.
bool driftCheckDue(double now, bool applyRunning, double& nextCheckTime) noexcept;
