// Reading tweak states back from the system, and noticing when other programs change them.
#pragma once

#include "tweaks/registry.h"

#include <string>

// True when the tweak is in effect; false for unknown indices. Windows-only.
bool probeTweak(int category, int index) noexcept;
// Every tweak of categories 0..6: its probe becomes both `on` and the drift baseline; then every
// network tweak's `on` from its own probe. UI thread. Windows-only.
void probeAllTweaks();
// The drift baseline of one tweak (what the last probe found); false for unknown indices.
// UI thread. Portable (tweaks/probe_table.cpp).
bool lastProbed(int category, int index) noexcept;
// Tweaks of categories 0..6 whose `on` differs from the last probe. Portable.
int pendingCount() noexcept;
// Called every frame by the frame driver: skipped while an apply run is in progress; the first
// check after 30 s of GUI time, then every 60 s. Changes toggles the user had not touched and
// posts its own warning toast. UI thread. Windows-only (the portable core of it is
// runDriftCheck in tweaks/probe_table.h, which takes the probe as a parameter).
void driftCheck(double now);
// regReadString succeeded and the text equals `expected` exactly (case-sensitive). Windows-only.
bool regStringEquals(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                     const std::wstring& expected) noexcept;
