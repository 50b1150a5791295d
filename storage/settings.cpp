#include "storage/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Positions in settingKeys.
enum Slot : std::size_t {
    slotParticles,
    slotLines,
    slotMouse,
    slotGlow,
    slotSweep,
    slotCount,
    slotSpeed10,
    slotNotifications,
    slotTray,
    slotLanguage,
    slotAccent,
    slotEco,
    slotDryRun,
    slotChannel,
    slotFirstRun,
    slotContrast,
};

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

Settings processSettings;
int activeTweaks = 0;
int disabledStartupEntries = 0;

// truncate(kilobytes) for a positive amount, saturating at the 64-bit limit (also for +inf).
std::int64_t truncatePositiveKB(double kilobytes) noexcept {
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (kilobytes >= 9223372036854775808.0) return int64Max;
    return static_cast<std::int64_t>(kilobytes);
}

} // namespace

Settings& settings() noexcept {
    return processSettings;
}

SettingsRaw settingDefaults(int languageDefault) noexcept {
    const Settings fresh;
    SettingsRaw raw = encodeSettings(SettingsFile{fresh, 0, 0});
    raw[slotLanguage] = languageDefault;
    return raw;
}

SettingsFile decodeSettings(const SettingsRaw& raw) noexcept {
    SettingsFile file;
    Settings& s = file.values;
    s.particles = raw[slotParticles] != 0;
    s.lines = raw[slotLines] != 0;
    s.mouse = raw[slotMouse] != 0;
    s.glow = raw[slotGlow] != 0;
    s.sweep = raw[slotSweep] != 0;
    s.particleCount = std::clamp(raw[slotCount], 20, 220);
    s.particleSpeed = decodeParticleSpeed(raw[slotSpeed10]);
    s.notifications = raw[slotNotifications] != 0;
    s.tray = raw[slotTray] != 0;
    file.language = std::clamp(raw[slotLanguage], 0, 2);
    file.accent = std::clamp(raw[slotAccent], 0, 4);
    s.eco = raw[slotEco] != 0;
    s.dryRun = raw[slotDryRun] != 0;
    s.channel = std::clamp(raw[slotChannel], 0, 1);
    s.firstRun = raw[slotFirstRun] != 0;
    s.highContrast = raw[slotContrast] != 0;
    return file;
}

SettingsRaw encodeSettings(const SettingsFile& file) noexcept {
    const Settings& s = file.values;
    SettingsRaw raw{};
    raw[slotParticles] = s.particles ? 1 : 0;
    raw[slotLines] = s.lines ? 1 : 0;
    raw[slotMouse] = s.mouse ? 1 : 0;
    raw[slotGlow] = s.glow ? 1 : 0;
    raw[slotSweep] = s.sweep ? 1 : 0;
    raw[slotCount] = s.particleCount;
    raw[slotSpeed10] = encodeParticleSpeed(s.particleSpeed);
    raw[slotNotifications] = s.notifications ? 1 : 0;
    raw[slotTray] = s.tray ? 1 : 0;
    raw[slotLanguage] = file.language;
    raw[slotAccent] = file.accent;
    raw[slotEco] = s.eco ? 1 : 0;
    raw[slotDryRun] = s.dryRun ? 1 : 0;
    raw[slotChannel] = s.channel;
    raw[slotFirstRun] = s.firstRun ? 1 : 0;
    raw[slotContrast] = s.highContrast ? 1 : 0;
    return raw;
}

int encodeParticleSpeed(float speed) noexcept {
    // Only the readable range can come back from the file, so anything outside it (or NaN) is
    // written as its nearest readable value; this also keeps the conversion to int defined.
    if (!(speed >= 0.2f)) speed = 0.2f;
    if (speed > 3.0f) speed = 3.0f;
    return static_cast<int>(speed * 10.0f + 0.5f);
}

float decodeParticleSpeed(int speed10) noexcept {
    return std::clamp(static_cast<float>(speed10) / 10.0f, 0.2f, 3.0f);
}

int languageFromUiLanguage(std::uint16_t langId) noexcept {
    switch (langId & 0x3FF) {
    case 0x0C:
        return 2;
    case 0x1F:
        return 1;
    default:
        return 0;
    }
}

std::int64_t addFreedMegabytes(std::int64_t totalKB, double megabytes) noexcept {
    if (!(megabytes > 0.0)) return totalKB;
    const std::int64_t added = truncatePositiveKB(megabytes * 1024.0);
    if (totalKB > int64Max - added) return int64Max;
    return totalKB + added;
}

std::int64_t ramGainKB(double megabytes) noexcept {
    if (!(megabytes > 0.0)) return 0;
    return truncatePositiveKB(megabytes * 1024.0);
}

std::int64_t leadingInt64(std::wstring_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate as a negative number, whose range includes the 64-bit minimum.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = static_cast<int>(text[i] - L'0');
        if (value < (int64Min + digit) / 10) return negative ? int64Min : int64Max;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == int64Min ? int64Max : -value;
}

int activeTweakCount() noexcept {
    return activeTweaks;
}
void setActiveTweakCount(int count) noexcept {
    activeTweaks = count;
}
int disabledStartupCount() noexcept {
    return disabledStartupEntries;
}
void setDisabledStartupCount(int count) noexcept {
    disabledStartupEntries = count;
}
