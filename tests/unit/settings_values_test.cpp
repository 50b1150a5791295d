// Settings values: defaults, the read rule of every key, the speed encoding, the language default,
// the report arithmetic and the leading-digits conversion.
#include "storage/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

std::size_t slotOf(std::wstring_view key) {
    for (std::size_t i = 0; i < settingKeyCount; ++i) {
        if (key == settingKeys[i]) return i;
    }
    ADD_FAILURE() << "no such key";
    return 0;
}

// The defaults with one key replaced by `value`, decoded.
SettingsFile decodedWith(std::wstring_view key, int value) {
    SettingsRaw raw = settingDefaults(0);
    raw[slotOf(key)] = value;
    return decodeSettings(raw);
}

} // namespace

TEST(SettingsValues, KeysAreWrittenInTableOrder) {
    const std::wstring expected[] = {
        L"particles", L"lines",    L"mouse",  L"glow", L"sweep",  L"count",   L"speed10",  L"notifications",
        L"tray",      L"language", L"accent", L"eco",  L"dryrun", L"channel", L"firstrun", L"contrast"};
    ASSERT_EQ(settingKeyCount, std::size(expected));
    for (std::size_t i = 0; i < settingKeyCount; ++i) EXPECT_EQ(settingKeys[i], expected[i]) << i;
}

TEST(SettingsValues, DefaultsDecodeToTheDocumentedValues) {
    const SettingsRaw raw = settingDefaults(1);
    const SettingsRaw expected = {1, 1, 1, 1, 1, 90, 10, 1, 1, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(raw, expected);

    const SettingsFile file = decodeSettings(raw);
    EXPECT_EQ(file.values, Settings{});
    EXPECT_EQ(file.values.particleCount, 90);
    EXPECT_FLOAT_EQ(file.values.particleSpeed, 1.0f);
    EXPECT_TRUE(file.values.firstRun);
    EXPECT_FALSE(file.values.dryRun);
    EXPECT_FALSE(file.values.launchAtStartup);
    EXPECT_EQ(file.language, 1);
    EXPECT_EQ(file.accent, 0);
}

TEST(SettingsValues, ClampsAndSwitchRules) {
    using Read = int (*)(const SettingsFile&);
    const Read count = [](const SettingsFile& f) { return f.values.particleCount; };
    const Read language = [](const SettingsFile& f) { return f.language; };
    const Read accent = [](const SettingsFile& f) { return f.accent; };
    const Read channel = [](const SettingsFile& f) { return f.values.channel; };
    const Read particles = [](const SettingsFile& f) { return int{f.values.particles}; };
    const Read lines = [](const SettingsFile& f) { return int{f.values.lines}; };
    const Read mouse = [](const SettingsFile& f) { return int{f.values.mouse}; };
    const Read glow = [](const SettingsFile& f) { return int{f.values.glow}; };
    const Read sweep = [](const SettingsFile& f) { return int{f.values.sweep}; };
    const Read notifications = [](const SettingsFile& f) { return int{f.values.notifications}; };
    const Read tray = [](const SettingsFile& f) { return int{f.values.tray}; };
    const Read eco = [](const SettingsFile& f) { return int{f.values.eco}; };
    const Read dryRun = [](const SettingsFile& f) { return int{f.values.dryRun}; };
    const Read firstRun = [](const SettingsFile& f) { return int{f.values.firstRun}; };
    const Read contrast = [](const SettingsFile& f) { return int{f.values.highContrast}; };
    struct Case {
        const wchar_t* key;
        int raw;
        Read read;
        int expected;
    };
    const Case cases[] = {
        {L"count", 500, count, 220},
        {L"count", 3, count, 20},
        {L"count", 20, count, 20},
        {L"count", 220, count, 220},
        {L"count", 0, count, 20},
        {L"count", -7, count, 20},
        {L"language", 9, language, 2},
        {L"language", -1, language, 0},
        {L"language", 2, language, 2},
        {L"accent", 7, accent, 4},
        {L"accent", -1, accent, 0},
        {L"accent", 3, accent, 3},
        {L"channel", -4, channel, 0},
        {L"channel", 1, channel, 1},
        {L"channel", 5, channel, 1},
        {L"particles", 0, particles, 0},
        {L"particles", 5, particles, 1},
        {L"lines", -1, lines, 1},
        {L"lines", 0, lines, 0},
        {L"mouse", 0, mouse, 0},
        {L"glow", 0, glow, 0},
        {L"sweep", 0, sweep, 0},
        {L"notifications", 0, notifications, 0},
        {L"tray", 0, tray, 0},
        {L"eco", 2, eco, 1},
        {L"dryrun", 1, dryRun, 1},
        {L"firstrun", 0, firstRun, 0},
        {L"contrast", 1, contrast, 1},
        {L"contrast", 0, contrast, 0},
        {L"contrast", -3, contrast, 1},
    };
    for (const Case& c : cases) {
        const std::wstring key = c.key;
        EXPECT_EQ(c.read(decodedWith(key, c.raw)), c.expected)
            << std::string(key.begin(), key.end()) << "=" << c.raw;
    }
}

TEST(SettingsValues, SpeedIsReadDividedByTenAndClamped) {
    const std::pair<int, float> cases[] = {{1, 0.2f},  {45, 3.0f}, {2, 0.2f},  {30, 3.0f},
                                           {13, 1.3f}, {0, 0.2f},  {-20, 0.2f}};
    for (const auto& [raw, speed] : cases) {
        EXPECT_FLOAT_EQ(decodedWith(L"speed10", raw).values.particleSpeed, speed) << raw;
    }
}

TEST(SettingsValues, SpeedIsWrittenRoundedToTenths) {
    const std::pair<float, int> cases[] = {{1.25f, 13}, {1.0f, 10},  {0.2f, 2}, {3.0f, 30},
                                           {1.24f, 12}, {2.96f, 30}, {0.5f, 5}};
    for (const auto& [speed, raw] : cases) EXPECT_EQ(encodeParticleSpeed(speed), raw) << speed;
    // Out-of-range speeds can never be read back, so they are written as the nearest readable one.
    EXPECT_EQ(encodeParticleSpeed(9.0f), 30);
    EXPECT_EQ(encodeParticleSpeed(-1.0f), 2);
    EXPECT_EQ(encodeParticleSpeed(std::nanf("")), 2);
}

TEST(SettingsValues, EncodeThenDecodeKeepsEveryValue) {
    SettingsFile file;
    Settings& s = file.values;
    s.particles = false;
    s.lines = false;
    s.mouse = false;
    s.glow = false;
    s.sweep = false;
    s.particleCount = 137;
    s.particleSpeed = 2.5f;
    s.notifications = false;
    s.tray = false;
    s.eco = true;
    s.dryRun = true;
    s.channel = 1;
    s.firstRun = false;
    file.language = 2;
    file.accent = 4;

    const SettingsRaw raw = encodeSettings(file);
    const SettingsRaw expected = {0, 0, 0, 0, 0, 137, 25, 0, 0, 2, 4, 1, 1, 1, 0};
    EXPECT_EQ(raw, expected);
    EXPECT_EQ(decodeSettings(raw), file);
}

TEST(SettingsValues, LanguageDefaultFromUiLanguage) {
    const std::pair<std::uint16_t, int> cases[] = {
        {0x040C, 2},              // French (France)
        {0x080C, 2},              // French (Belgium)
        {0x0C0C, 2},              // French (Canada)
        {0x041F, 1},              // Turkish
        {0x0409, 0},              // English (United States)
        {0x0407, 0},              // German
        {0x000C, 2},              // primary id alone
        {0x001F, 1}, {0x040D, 0}, // 0x0D Hebrew is not French
        {0x0000, 0}, {0xFC0C, 2}, // only the low 10 bits count
    };
    for (const auto& [langId, language] : cases)
        EXPECT_EQ(languageFromUiLanguage(langId), language) << langId;
}

TEST(ReportValues, FreedMegabytesAddToKilobytes) {
    EXPECT_EQ(addFreedMegabytes(1000, 1.5), 2536);
    EXPECT_EQ(addFreedMegabytes(0, 0.0009765625), 1); // exactly 1 KiB
    EXPECT_EQ(addFreedMegabytes(0, 0.0009), 0);       // 0.92 KiB truncates to 0
    EXPECT_EQ(addFreedMegabytes(-10, 1.0), 1014);
    // Zero, negative and NaN amounts leave the total as it was.
    EXPECT_EQ(addFreedMegabytes(1000, 0.0), 1000);
    EXPECT_EQ(addFreedMegabytes(1000, -3.0), 1000);
    EXPECT_EQ(addFreedMegabytes(1000, std::nan("")), 1000);
    // Saturation instead of overflow.
    EXPECT_EQ(addFreedMegabytes(int64Max - 10, 1.0), int64Max);
    EXPECT_EQ(addFreedMegabytes(0, 1e300), int64Max);
    EXPECT_EQ(addFreedMegabytes(0, std::numeric_limits<double>::infinity()), int64Max);
}

TEST(ReportValues, RamGainIsKilobytesOrZero) {
    EXPECT_EQ(ramGainKB(1.5), 1536);
    EXPECT_EQ(ramGainKB(512.999), 525310); // 525310.976 truncated
    EXPECT_EQ(ramGainKB(0.0), 0);
    EXPECT_EQ(ramGainKB(-250.0), 0);
    EXPECT_EQ(ramGainKB(std::nan("")), 0);
    EXPECT_EQ(ramGainKB(1e300), int64Max);
}

TEST(ReportValues, LeadingDigitsConversion) {
    const std::pair<const wchar_t*, std::int64_t> cases[] = {
        {L"0", 0},
        {L"2536", 2536},
        {L"-42", -42},
        {L"+7", 7},
        {L"  12", 12},
        {L"\t9", 9},
        {L"123abc", 123},
        {L"12 34", 12},
        {L"abc", 0},
        {L"", 0},
        {L"-", 0},
        {L"--5", 0},
        {L"1.9", 1},
        {L"9223372036854775807", int64Max},
        {L"-9223372036854775808", int64Min},
        {L"9223372036854775808", int64Max},
        {L"99999999999999999999999", int64Max},
        {L"-99999999999999999999999", int64Min},
        {L"000000000000000000000000017", 17},
    };
    for (const auto& [text, value] : cases) {
        const std::wstring t = text;
        EXPECT_EQ(leadingInt64(t), value) << std::string(t.begin(), t.end());
    }
}

TEST(Counters, SetAndGet) {
    setActiveTweakCount(17);
    setDisabledStartupCount(3);
    EXPECT_EQ(activeTweakCount(), 17);
    EXPECT_EQ(disabledStartupCount(), 3);
    setActiveTweakCount(0);
    setDisabledStartupCount(0);
    EXPECT_EQ(activeTweakCount(), 0);
    EXPECT_EQ(disabledStartupCount(), 0);
}
