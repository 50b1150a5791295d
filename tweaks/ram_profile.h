// The RAM profile: the svchost split threshold ("SvcHostSplitThresholdInKB") set to one of fourteen
// fixed sizes, with the size that matches the installed memory marked on the panel. The table, the
// rounding of the installed memory and the registry-file texts are portable; reading and writing
// the value is Windows-only (ram_profile_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

// Index 0 is "Default" (the Windows default threshold), 1..13 the sizes 4 GB .. 512 GB.
inline constexpr int ramProfileCount = 14;
// The Windows default threshold in kilobytes (3.5 GB).
inline constexpr std::uint32_t ramDefaultThresholdKB = 0x380000;
// What the registry holds when it is neither the default nor one of the table's sizes.
inline constexpr int ramProfileCustom = -1;

// The size in GB of a row; 0 for "Default" and for an index outside 0..13.
int ramProfileSizeGB(int index) noexcept;
// "Default", "4 GB" ... "512 GB"; "?" for an index outside 0..13.
const char* ramProfileLabel(int index) noexcept;
// The threshold a row writes: size x 2^20 for 1..13, the default for 0 and any other index.
std::uint32_t ramProfileThresholdKB(int index) noexcept;
// The row a threshold read from the registry stands for: 0 for the default, the first row 1..13
// with that value, otherwise ramProfileCustom.
int ramProfileForThreshold(std::uint32_t thresholdKB) noexcept;
// The installed memory (in GiB) rounded to one of the sizes 4 .. 512: the smallest size s with
// s - gib >= -0.6 (15.9 gives 16, 12.5 gives 12); 512 above 512.6.
int ramSizeForMemory(double gib) noexcept;

// The control sets the threshold is written to, in order.
inline constexpr const char* ramControlSets[2] = {"CurrentControlSet", "ControlSet001"};
// The registry-file text that sets the threshold under HKEY_LOCAL_MACHINE\SYSTEM\<controlSet>\Control
// (header, section, one dword line; CR LF line ends).
std::string ramProfilePayload(const char* controlSet, std::uint32_t thresholdKB);

// Windows-only. The row the registry holds now (HKLM\SYSTEM\CurrentControlSet\Control; a missing
// value or a key that cannot be opened reads as the default): 0, 1..13 or ramProfileCustom.
int readRamProfile() noexcept;
// Windows-only. The installed memory rounded with ramSizeForMemory; 0 when it cannot be read.
int installedMemoryGB() noexcept;
// Windows-only. Writes the row's threshold to both control sets through registry-file imports,
// recording both originals in the backup store first. The result is that of the first import
// (CurrentControlSet). Takes up to two reg.exe runs: the tweaks model runs it as a job.
bool applyRamProfile(int index) noexcept;
