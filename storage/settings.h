// User preferences (settings.ini), the launch-at-start-up switch, the dashboard's running figures
// (report.ini) and two in-memory counters.
//
// The values and their file rules are portable; the functions under "Windows only" touch the
// data folder, the profile functions and the registry and exist only in the Windows build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The preferences kept in memory. Language and accent colour are not here: they live with the
// interface (currentLanguage / setLanguage, accentIndex / setAccentIndex); loading hands them back
// in a SettingsFile and saving takes them as arguments, so storage knows nothing of the interface.
struct Settings {
    bool particles = true;
    bool lines = true;
    bool mouse = true;
    bool glow = true;
    bool sweep = true;
    int particleCount = 90;
    float particleSpeed = 1.0f;
    bool notifications = true;
    bool tray = true;
    bool eco = false;
    bool dryRun = false;
    int channel = 0; // 0 "stable", 1 "beta"
    bool firstRun = true;
    // Higher contrast: every text readable against what lies under it, the scene dimmed.
    bool highContrast = false;
    // Not part of settings.ini: mirrors the "Varnhold" Run value in the registry.
    bool launchAtStartup = false;

    bool operator==(const Settings&) const = default;
};

// The process-wide preferences. UI thread only.
Settings& settings() noexcept;

// Everything settings.ini holds, as one record.
struct SettingsFile {
    Settings values;
    int language = 0;
    int accent = 0;

    bool operator==(const SettingsFile&) const = default;
};

// The keys of section "Varnhold", in the order they are written. Every value is a decimal integer.
inline constexpr std::size_t settingKeyCount = 16;
using SettingsRaw = std::array<int, settingKeyCount>;
inline constexpr std::array<const wchar_t*, settingKeyCount> settingKeys = {
    L"particles", L"lines",    L"mouse",  L"glow", L"sweep",  L"count",   L"speed10",  L"notifications",
    L"tray",      L"language", L"accent", L"eco",  L"dryrun", L"channel", L"firstrun", L"contrast"};

// The value each key reads as when it is absent; "language" defaults to `languageDefault`.
SettingsRaw settingDefaults(int languageDefault) noexcept;
// Applies each key's rule to the integers read: non-zero is on, count 20..220, speed10 / 10 in
// 0.2..3.0, language 0..2, accent 0..4, channel 0..1. A file written before "contrast" existed
// reads it as off.
SettingsFile decodeSettings(const SettingsRaw& raw) noexcept;
// The integers written for each key; switches as 1 or 0.
SettingsRaw encodeSettings(const SettingsFile& file) noexcept;

// Particle speed <-> "speed10": written as truncate(speed x 10 + 0.5), read back divided by 10
// and clamped to 0.2..3.0.
int encodeParticleSpeed(float speed) noexcept;
float decodeParticleSpeed(int speed10) noexcept;

// The default language from a Windows UI language id: primary language (low 10 bits) French 0x0C
// gives 2, Turkish 0x1F gives 1, anything else 0.
int languageFromUiLanguage(std::uint16_t langId) noexcept;

// Report arithmetic, in KiB. Adding a freed amount of zero or less leaves the total as it was;
// results saturate at the 64-bit limits.
std::int64_t addFreedMegabytes(std::int64_t totalKB, double megabytes) noexcept;
// truncate(megabytes x 1024) when positive, else 0.
std::int64_t ramGainKB(double megabytes) noexcept;
// The signed 64-bit value of the leading digits of a text (leading blanks and one sign allowed);
// no digits gives 0, and values beyond the 64-bit range saturate.
std::int64_t leadingInt64(std::wstring_view text) noexcept;

// In-memory counters shown on the dashboard (never written to a file). UI thread only.
int activeTweakCount() noexcept;
void setActiveTweakCount(int count) noexcept;
int disabledStartupCount() noexcept;
void setDisabledStartupCount(int count) noexcept;

// ---- Windows only ----

// Data folder + "\settings.ini", computed once.
const std::wstring& settingsPath();
// Reads every key into settings(), then reads launchAtStartup from the registry, and returns the
// whole file (language and accent included, for the interface to take). Missing file, section or
// key give the defaults.
SettingsFile loadSettings() noexcept;
SettingsFile loadSettingsFrom(const std::wstring& path) noexcept;
// Writes every key of settings() and the given language and accent in table order, all in one
// save that replaces the file whole (ini::writeValues: other sections and keys are kept). False
// when the save failed, and then the file is as it was (the values in memory stay).
bool saveSettings(int language, int accent) noexcept;
bool saveSettingsTo(const std::wstring& path, int language, int accent) noexcept;
// The same save from a copy (for a job: settings() belongs to the UI thread).
bool saveSettingsFileTo(const std::wstring& path, const SettingsFile& file) noexcept;

// Where the launch-at-start-up switch lives under HKEY_CURRENT_USER. Portable.
inline constexpr const char16_t* launchAtStartupKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char16_t* launchAtStartupValue = u"Varnhold";

// True when HKCU\...\CurrentVersion\Run holds "Varnhold" as REG_SZ or REG_EXPAND_SZ of at most
// 2046 bytes.
bool readLaunchAtStartup() noexcept;
// on: the Run value "Varnhold" = the quoted path of this executable (REG_SZ); off: the value is
// deleted. Both go through the registry layer, which records the original first.
bool applyLaunchAtStartup(bool on) noexcept;

// Data folder + "\report.ini", section "report". Opened by path on every call; each write is a
// save that replaces the file whole (ini::writeValues).
std::wstring reportPath();
// Adds truncate(megabytes x 1024) to "diskFreedKB"; nothing at all when megabytes <= 0.
bool reportAddDiskFreedMB(double megabytes) noexcept;
bool reportAddDiskFreedMB(const std::wstring& reportFile, double megabytes) noexcept;
double reportDiskFreedMB() noexcept;
double reportDiskFreedMB(const std::wstring& reportFile) noexcept;
// "lastRamGainKB" = truncate(megabytes x 1024) when positive, else 0.
bool reportSetLastRamGainMB(double megabytes) noexcept;
bool reportSetLastRamGainMB(const std::wstring& reportFile, double megabytes) noexcept;
double reportLastRamGainMB() noexcept;
double reportLastRamGainMB(const std::wstring& reportFile) noexcept;
