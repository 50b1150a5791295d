// settings.ini and report.ini through the real profile functions, and the launch-at-start-up Run
// value. The file tests use the functions that take a path; the Run value test runs this very
// executable again as a child with APPDATA in a temporary folder, so the backup store it writes
// to is a fresh one.
#include "storage/settings.h"

#include "ui/language.h"
#include "ui/theme.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* childFlag = "VARNHOLD_SETTINGS_CHILD";

using testsupport::environmentWith;
using testsupport::exePath;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runChild;
using testsupport::writeFile;

// A fresh folder under the temporary folder (varnhold_st_...), removed at the end of the test.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder(L"varnhold_st_") {}
};

// Keeps the process-wide values that loading changes, and puts them back.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = settings();
        savedLanguage = currentLanguage();
        savedAccent = accentIndex();
    }
    void TearDown() override {
        settings() = saved;
        setLanguage(savedLanguage);
        setAccentIndex(savedAccent);
    }
    TempFolder temp;
    Settings saved;
    int savedLanguage = 0;
    int savedAccent = 0;
};

// The Run value "Varnhold" as it was, restored raw (not through the backup layer) at the end.
class RunValueGuard {
public:
    RunValueGuard() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(key, L"Varnhold", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            had = RegQueryValueExW(key, L"Varnhold", nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
            data.resize(size);
        }
        RegCloseKey(key);
    }
    ~RunValueGuard() {
        if (had) {
            RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Varnhold", type, data.data(),
                            static_cast<DWORD>(data.size()));
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Varnhold");
        }
    }

private:
    bool had = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

void setRunValue(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Varnhold", type, data, size), ERROR_SUCCESS);
}

void setRunString(DWORD type, const std::wstring& text) {
    setRunValue(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::optional<DWORD> runValueType(std::wstring* text = nullptr) {
    wchar_t buffer[2048] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, L"Varnhold", RRF_RT_ANY | RRF_NOEXPAND, &type, buffer,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (text) *text = buffer;
    return type;
}

} // namespace

TEST_F(SettingsFileTest, OnlyTheSectionHeaderGivesEveryDefault) {
    const std::wstring path = temp.path + L"\\settings.ini";
    writeFile(path, "[Varnhold]\r\n");
    settings() = decodeSettings(SettingsRaw{}).values; // everything off, so defaults must be read
    const int languageDefault = languageFromUiLanguage(GetUserDefaultUILanguage());
    setLanguage((languageDefault + 1) % 3);
    setAccentIndex(3);

    const SettingsFile loaded = loadSettingsFrom(path);
    Settings expected;
    expected.launchAtStartup = readLaunchAtStartup();
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(loaded.values, expected);
    EXPECT_TRUE(settings().firstRun);
    EXPECT_EQ(loaded.language, languageDefault);
    EXPECT_EQ(loaded.accent, 0);
    // Loading hands the interface choices back; it does not set them itself.
    EXPECT_EQ(currentLanguage(), (languageDefault + 1) % 3);
    EXPECT_EQ(accentIndex(), 3);
}

TEST_F(SettingsFileTest, AFileWrittenWithoutTheContrastKeyReadsItAsOff) {
    const std::wstring path = temp.path + L"\\settings.ini";
    writeFile(path, "[Varnhold]\r\nparticles=1\r\nlines=1\r\nmouse=1\r\nglow=1\r\nsweep=1\r\ncount=90\r\n"
                    "speed10=10\r\nnotifications=1\r\ntray=1\r\nlanguage=0\r\naccent=0\r\neco=0\r\n"
                    "dryrun=0\r\nchannel=0\r\nfirstrun=0\r\n");
    settings().highContrast = true;
    EXPECT_FALSE(loadSettingsFrom(path).values.highContrast);
    EXPECT_FALSE(settings().highContrast);
    writeFile(path, "[Varnhold]\r\nfirstrun=0\r\ncontrast=1\r\n");
    EXPECT_TRUE(loadSettingsFrom(path).values.highContrast);
}

TEST_F(SettingsFileTest, MissingFileGivesEveryDefault) {
    settings() = decodeSettings(SettingsRaw{}).values;
    loadSettingsFrom(temp.path + L"\\absent\\settings.ini");
    Settings expected;
    expected.launchAtStartup = readLaunchAtStartup();
    EXPECT_EQ(settings(), expected);
}

TEST_F(SettingsFileTest, OutOfRangeAndNonNumericValuesAreClampedOnReading) {
    struct Case {
        const char* file;
        int count;
        float speed;
        int language;
        int channel;
        int accent;
        bool particles;
    };
    const Case cases[] = {
        {"count=500\r\nspeed10=45\r\nlanguage=9\r\nchannel=-4\r\naccent=7\r\nparticles=2\r\n", 220, 3.0f, 2,
         0, 4, true},
        {"count=3\r\nspeed10=1\r\nlanguage=-2\r\nchannel=3\r\naccent=-1\r\nparticles=abc\r\n", 20, 0.2f, 0, 1,
         0, false},
        {"count=137\r\nspeed10=13\r\nlanguage=1\r\nchannel=1\r\naccent=2\r\nparticles=0\r\n", 137, 1.3f, 1, 1,
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = temp.path + L"\\clamp.ini";
        writeFile(path, std::string("[Varnhold]\r\n") + c.file);
        const SettingsFile loaded = loadSettingsFrom(path);
        EXPECT_EQ(settings().particleCount, c.count);
        EXPECT_FLOAT_EQ(settings().particleSpeed, c.speed);
        EXPECT_EQ(loaded.language, c.language);
        EXPECT_EQ(settings().channel, c.channel);
        EXPECT_EQ(loaded.accent, c.accent);
        EXPECT_EQ(settings().particles, c.particles);
    }
}

TEST_F(SettingsFileTest, SaveThenLoadKeepsEveryKeyInTableOrder) {
    Settings changed;
    changed.particles = false;
    changed.lines = false;
    changed.mouse = false;
    changed.glow = false;
    changed.sweep = false;
    changed.particleCount = 150;
    changed.particleSpeed = 1.25f;
    changed.notifications = false;
    changed.tray = false;
    changed.eco = true;
    changed.dryRun = true;
    changed.channel = 1;
    changed.firstRun = false;
    changed.highContrast = true;
    settings() = changed;

    const std::wstring path = temp.path + L"\\settings.ini";
    ASSERT_TRUE(saveSettingsTo(path, 2, 4));

    const std::string text = readFile(path);
    const char* expectedLines[] = {"particles=0", "lines=0",    "mouse=0",    "glow=0",
                                   "sweep=0",     "count=150",  "speed10=13", "notifications=0",
                                   "tray=0",      "language=2", "accent=4",   "eco=1",
                                   "dryrun=1",    "channel=1",  "firstrun=0", "contrast=1"};
    std::size_t at = text.find("[Varnhold]");
    ASSERT_NE(at, std::string::npos) << text;
    for (const char* line : expectedLines) {
        const std::size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " missing or out of order in:\n" << text;
        at = next;
    }

    settings() = Settings{};
    const SettingsFile loaded = loadSettingsFrom(path);
    Settings expected = changed;
    expected.particleSpeed = 1.3f; // written as 13 tenths
    expected.launchAtStartup = readLaunchAtStartup();
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(loaded.language, 2);
    EXPECT_EQ(loaded.accent, 4);
}

TEST_F(SettingsFileTest, UnwritableFileFailsAndKeepsTheValuesInMemory) {
    Settings changed;
    changed.particleCount = 33;
    changed.eco = true;
    settings() = changed;
    EXPECT_FALSE(saveSettingsTo(temp.path + L"\\no such folder\\settings.ini", 0, 0));
    EXPECT_EQ(settings(), changed);
}

TEST(ReportFile, FreedSpaceAccumulatesInKilobytes) {
    TempFolder temp;
    const std::wstring path = temp.path + L"\\report.ini";
    writeFile(path, "[report]\r\ndiskFreedKB=1000\r\n");
    ASSERT_TRUE(reportAddDiskFreedMB(path, 1.5));
    EXPECT_NE(readFile(path).find("diskFreedKB=2536"), std::string::npos) << readFile(path);
    EXPECT_DOUBLE_EQ(reportDiskFreedMB(path), 2536.0 / 1024.0);

    ASSERT_TRUE(reportAddDiskFreedMB(path, 0.25));
    EXPECT_DOUBLE_EQ(reportDiskFreedMB(path), 2792.0 / 1024.0);
}

TEST(ReportFile, NothingFreedLeavesTheFileUntouched) {
    TempFolder temp;
    const std::wstring absent = temp.path + L"\\report.ini";
    for (double mb : {0.0, -1.5}) {
        reportAddDiskFreedMB(absent, mb);
        EXPECT_FALSE(fileExists(absent)) << mb;
    }
    const std::wstring present = temp.path + L"\\present.ini";
    const std::string original = "[report]\r\n; written by hand\r\ndiskFreedKB=77\r\n";
    writeFile(present, original);
    reportAddDiskFreedMB(present, 0.0);
    reportAddDiskFreedMB(present, -4.0);
    EXPECT_EQ(readFile(present), original);
}

TEST(ReportFile, MissingOrOddValuesReadAsLeadingDigits) {
    TempFolder temp;
    EXPECT_EQ(reportDiskFreedMB(temp.path + L"\\absent.ini"), 0.0);
    EXPECT_EQ(reportLastRamGainMB(temp.path + L"\\absent.ini"), 0.0);

    const std::wstring path = temp.path + L"\\report.ini";
    writeFile(path, "[report]\r\ndiskFreedKB=2048xyz\r\nlastRamGainKB=junk\r\n");
    EXPECT_DOUBLE_EQ(reportDiskFreedMB(path), 2.0);
    EXPECT_EQ(reportLastRamGainMB(path), 0.0);
    // Beyond 32-bit: the total is a 64-bit count.
    writeFile(path, "[report]\r\ndiskFreedKB=8589934592\r\n");
    ASSERT_TRUE(reportAddDiskFreedMB(path, 1.0));
    EXPECT_NE(readFile(path).find("diskFreedKB=8589935616"), std::string::npos) << readFile(path);
}

TEST(ReportFile, LastRamGainIsReplacedAndNeverNegative) {
    TempFolder temp;
    const std::wstring path = temp.path + L"\\report.ini";
    ASSERT_TRUE(reportSetLastRamGainMB(path, 1.5));
    EXPECT_NE(readFile(path).find("lastRamGainKB=1536"), std::string::npos);
    EXPECT_DOUBLE_EQ(reportLastRamGainMB(path), 1.5);

    ASSERT_TRUE(reportSetLastRamGainMB(path, -300.0));
    EXPECT_NE(readFile(path).find("lastRamGainKB=0"), std::string::npos) << readFile(path);
    EXPECT_EQ(reportLastRamGainMB(path), 0.0);
}

namespace {

// Every kind of Run value against readLaunchAtStartup.
void checkRunValueTypes() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Varnhold");
    EXPECT_FALSE(readLaunchAtStartup()) << "absent";

    const DWORD number = 1;
    setRunValue(REG_DWORD, &number, sizeof(number));
    EXPECT_FALSE(readLaunchAtStartup()) << "REG_DWORD";
    setRunValue(REG_BINARY, "\"C:\\x.exe\"", 10);
    EXPECT_FALSE(readLaunchAtStartup()) << "REG_BINARY";
    const wchar_t multi[] = L"\"C:\\x.exe\"\0";
    setRunValue(REG_MULTI_SZ, multi, sizeof(multi));
    EXPECT_FALSE(readLaunchAtStartup()) << "REG_MULTI_SZ";

    setRunString(REG_SZ, L"\"C:\\Program Files\\Varnhold\\Varnhold.exe\"");
    EXPECT_TRUE(readLaunchAtStartup()) << "REG_SZ";
    setRunString(REG_EXPAND_SZ, L"\"%LOCALAPPDATA%\\Varnhold.exe\"");
    EXPECT_TRUE(readLaunchAtStartup()) << "REG_EXPAND_SZ";
    // 1022 characters and the terminator are 2046 bytes, the most that counts.
    setRunString(REG_SZ, std::wstring(1022, L'a'));
    EXPECT_TRUE(readLaunchAtStartup()) << "2046 bytes";
    setRunString(REG_SZ, std::wstring(1023, L'a'));
    EXPECT_FALSE(readLaunchAtStartup()) << "2048 bytes";
}

} // namespace

// The child half of the next test. It exists only in the child process that test starts (with
// its own APPDATA), so a normal run neither lists nor skips it.
class LaunchAtStartupChild : public ::testing::Test {
public:
    void TestBody() override;
};

[[maybe_unused]] const bool childRegistered =
    std::getenv(childFlag) != nullptr &&
    (::testing::RegisterTest("LaunchAtStartupChild", "WritesAndDeletesTheRunValue", nullptr, nullptr,
                             __FILE__, __LINE__,
                             []() -> ::testing::Test* { return new LaunchAtStartupChild; }),
     true);

void LaunchAtStartupChild::TestBody() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Varnhold");

    ASSERT_TRUE(applyLaunchAtStartup(true));
    std::wstring text;
    EXPECT_EQ(runValueType(&text), std::optional<DWORD>(REG_SZ));
    EXPECT_EQ(text, L"\"" + exePath() + L"\"");
    EXPECT_TRUE(readLaunchAtStartup());

    Settings& s = settings();
    s.launchAtStartup = false;
    wchar_t appData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    loadSettingsFrom(std::wstring(appData) + L"\\absent.ini");
    EXPECT_TRUE(s.launchAtStartup) << "loading reads the Run value";

    ASSERT_TRUE(applyLaunchAtStartup(false));
    EXPECT_FALSE(runValueType().has_value());
    EXPECT_FALSE(readLaunchAtStartup());
}

// One test for everything that touches the real Run value, so parallel test runs cannot collide.
TEST(LaunchAtStartup, OnlyStringsCountAndChangesGoThroughTheBackupLayer) {
    RunValueGuard guard;
    {
        SCOPED_TRACE("value types");
        checkRunValueTypes();
    }
    TempFolder temp;
    const std::wstring commandLine =
        L"\"" + exePath() + L"\" --gtest_filter=LaunchAtStartupChild.WritesAndDeletesTheRunValue";
    const testsupport::ChildRun run =
        runChild(commandLine, environmentWith(temp.path, {L"VARNHOLD_SETTINGS_CHILD=1"}), temp.path, 120000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << "the child's checks failed";

    // The value did not exist before the first change, and the store says so.
    const std::string backup = readFile(temp.path + L"\\Varnhold\\backup.dat");
    EXPECT_NE(backup.find("U|Software\\Microsoft\\Windows\\CurrentVersion\\Run|Varnhold|-1|\n"),
              std::string::npos)
        << backup;
}
