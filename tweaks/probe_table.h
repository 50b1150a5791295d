// How each tweak's state is read back from the registry, as data, and the pure bookkeeping
// around it: the drift baseline, pending changes, the drift check's timing and its toast.
// Portable; the Windows probe engine (probes_win32.cpp) walks the table.
#pragma once

#include "tweaks/catalogue.h"
#include "tweaks/registry.h"

#include <array>
#include <cstdint>
#include <string>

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
    const wchar_t* subKey = L"";
    const wchar_t* valueName = L"";
    std::uint32_t fallback = 0; // DwordEquals: what a missing or non-DWORD value reads as
    std::uint32_t expected = 0; // DwordEquals: the value; NetworkTweak: the network tweak index
    const wchar_t* text = L"";  // TextEquals, TextContains
};

// A tweak reads as in effect when every one of its conditions holds.
inline constexpr int maxProbeConditions = 2;
struct TweakProbe {
    std::array<ProbeCondition, maxProbeConditions> conditions{};
    int count = 0;
};

// The probe of one tweak of categories 0..6; null for unknown indices.
const TweakProbe* tweakProbe(int category, int index) noexcept;

// One flag per tweak of categories 0..6 (eight slots per category).
using TweakStateGrid = std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount>;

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

// The warning toast of a drift check that changed `count` toggles.
const char* driftToastTitle() noexcept;
std::string driftToastBody(int count);
inline constexpr float driftToastSeconds = 3.6f;

// The process-wide baseline (what the last probe found) and the time of the next drift check.
TweakStateGrid& probeBaseline() noexcept;
double nextDriftCheckTime() noexcept;
// Baseline all off and the next check back at 30 s (tests, a fresh session).
void resetProbeState() noexcept;

// The catalogue's toggles of categories 0..6 as a grid, and back.
TweakStateGrid catalogueToggles() noexcept;
void setCatalogueToggles(const TweakStateGrid& on) noexcept;

// One frame's drift check with the given probe: when due, probes every tweak of categories
// 0..6, folds the result in (mergeDrift) and posts the warning toast when toggles changed.
// Returns the number of toggles changed, or -1 when no check was due.
int runDriftCheck(double now, bool applyRunning, bool (*probe)(int category, int index));
