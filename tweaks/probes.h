// Reading tweak states back from the system. Windows-only; the pure bookkeeping around the
// results (baseline, pending, drift) is in tweaks/probe_table.h and the tweaks model.
#pragma once

#include "tweaks/probe_table.h"
#include "registry/registry.h"

#include <string>

// True when the tweak is in effect; false for unknown indices. Safe on any thread.
bool probeTweak(int category, int index) noexcept;
// Every tweak of categories 0..6, then every network tweak from its own probe. Safe on any thread.
ProbedStates probeAllStates() noexcept;
// regReadString succeeded and the text equals `expected` exactly (case-sensitive).
bool regStringEquals(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                     const std::wstring& expected) noexcept;
