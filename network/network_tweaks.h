// The six network tweaks: written at once from the network page (and Gaming 7 through
// network tweak 1), read back by probes. Windows-only.
#pragma once

#include "network/adapters.h"

#include <string>
#include <vector>

// Index 0..5 in the order of networkTweakList; any other index writes nothing and gives false.
bool applyNetworkTweak(int index, bool on) noexcept;
// True when the tweak currently reads as on; false for any other index.
bool probeNetworkTweak(int index) noexcept;
// One PowerShell command for the whole list of adapter property keywords; its outcome is not
// looked at, so the result is true, except when a keyword holds anything but letters, digits
// and "*_.-": then nothing runs and the result is false.
bool setAdapterAdvancedProperty(const std::vector<std::wstring>& keywords, bool enabled) noexcept;
// True when at least one adapter instance of the network adapter class holds the REG_SZ
// property and every one that holds it has exactly "0".
bool adapterPropertyAllZero(const std::wstring& keyword) noexcept;

// Seams for tests: the command runner (runCommandWait when null) and the active-adapter
// look-up (findActiveAdapter when null). Set before use; thread-safe to read.
using NetworkCommandRunner = bool (*)(const std::wstring& command, unsigned long limitMs) noexcept;
using ActiveAdapterSource = ActiveAdapter (*)() noexcept;
void setNetworkCommandRunner(NetworkCommandRunner runner) noexcept;
void setActiveAdapterSource(ActiveAdapterSource source) noexcept;
// Runs a network command through the runner seam: the test runner when one is set, otherwise
// runCommandWait. Every netsh, ipconfig and PowerShell command of the network features goes
// through here.
bool runNetworkCommand(const std::wstring& command, unsigned long limitMs) noexcept;
