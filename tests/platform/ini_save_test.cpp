// The program's INI files (settings.ini, report.ini, tools.ini, services.ini) saved whole, read
// back with the profile functions:
//   - a hard link planted under the file's name: the save must not change the linked file;
//   - ini_saver.exe saving in a loop and killed at many moments: every time, the file holds all of
//     one save or all of the other, and whatever else it held is still there;
//   - other sections and keys, and the file's encoding, survive a save.
#include "storage/settings.h"
#include "tests/programs/ini_saver_sets.h"
#include "tools/processes.h"
#include "tools/services.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::exeFolder;
using testsupport::fileExists;
using testsupport::narrow;
using testsupport::readFile;
using testsupport::writeFile;

using Section = std::map<std::wstring, std::wstring>;

// One section as the profile functions read it.
Section readSection(const std::wstring& path, const wchar_t* section) {
    std::vector<wchar_t> buffer(1 << 16);
    const DWORD n =
        GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    Section out;
    for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p; p += wcslen(p) + 1) {
        const std::wstring line = p;
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            out[line] = L"<no value>";
        } else {
            out[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return out;
}

std::string describe(const Section& section) {
    std::string out;
    for (const auto& [key, value] : section) out += narrow(key) + "=" + narrow(value) + "\n";
    return out;
}

std::string asciiLines(const wchar_t* section, const Section& values) {
    std::string out = "[" + narrow(section) + "]\r\n";
    for (const auto& [key, value] : values) out += narrow(key) + "=" + narrow(value) + "\r\n";
    return out;
}

// A section of the test's own after the one saved, large enough that a rewrite takes a while.
Section otherSection() {
    Section out;
    for (int i = 0; i < 200; ++i)
        out[L"key" + std::to_wstring(i)] = L"a value the save must keep, number " + std::to_wstring(i);
    return out;
}

// One INI file of the program: its section, the two sets ini_saver alternates between, and a save
// of set B through the program's own code.
struct IniFile {
    const char* kind;
    const wchar_t* name;
    const wchar_t* section;
    std::function<Section(int)> set;
    std::function<bool(const std::wstring&)> saveB;
};

Section settingsValues(int which) {
    const SettingsRaw raw = encodeSettings(inisaver::settingsSet(which));
    Section out;
    for (std::size_t i = 0; i < settingKeyCount; ++i) out[settingKeys[i]] = std::to_wstring(raw[i]);
    return out;
}

Section reportValues(int which) {
    return {{L"diskFreedKB", L"777"},
            {L"lastRamGainKB", std::to_wstring(ramGainKB(inisaver::ramGainSetMb(which)))}};
}

Section toolsValues(int which) {
    const tools::GameModeSettings set = inisaver::gameModeSet(which);
    return {{L"gameMode", set.gameMode ? L"1" : L"0"},
            {L"gameList", std::wstring(set.gameList.begin(), set.gameList.end())}};
}

Section servicesValues(int which) {
    return {{L"DiagTrack", L"2"},
            {L"WSearch", L"3"},
            {L"XblGameSave", L"3"},
            {inisaver::rememberedService, std::to_wstring(inisaver::startTypeSet(which))}};
}

std::vector<IniFile> iniFiles() {
    return {
        {"settings", L"settings.ini", L"Varnhold", settingsValues,
         [](const std::wstring& path) {
             const SettingsFile file = inisaver::settingsSet(1);
             settings() = file.values;
             return saveSettingsTo(path, file.language, file.accent);
         }},
        {"report", L"report.ini", L"report", reportValues,
         [](const std::wstring& path) { return reportSetLastRamGainMB(path, inisaver::ramGainSetMb(1)); }},
        {"tools", L"tools.ini", L"tools", toolsValues,
         [](const std::wstring& path) {
             return tools::makeProcessesSystem(path)->saveGameModeSettings(inisaver::gameModeSet(1));
         }},
        {"services", L"services.ini", L"start", servicesValues,
         [](const std::wstring& path) {
             // Nothing comes back from remembering: whether it took is read back.
             tools::makeServicesSystem(path)->rememberStartType(inisaver::rememberedService,
                                                                inisaver::startTypeSet(1));
             return static_cast<int>(GetPrivateProfileIntW(L"start", inisaver::rememberedService, 0,
                                                           path.c_str())) == inisaver::startTypeSet(1);
         }},
    };
}

// Keeps the process-wide settings that a settings save takes its values from.
class IniSaveTest : public ::testing::Test {
protected:
    void SetUp() override { saved = settings(); }
    void TearDown() override { settings() = saved; }
    Settings saved;
};

TEST_F(IniSaveTest, AHardLinkPlantedAtTheNameIsNotWrittenThrough) {
    for (const IniFile& file : iniFiles()) {
        SCOPED_TRACE(file.kind);
        testsupport::TempFolder folder(L"varnhold_ini_link_");
        const std::wstring victim = folder.file(L"victim.ini");
        // Another file of the user's, which a link under the INI file's name points at.
        const std::string precious = asciiLines(file.section, file.set(0)) + "; not the program's\r\n";
        ASSERT_NO_FATAL_FAILURE(writeFile(victim, precious));
        const std::wstring path = folder.file(file.name);
        ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr)) << GetLastError();

        EXPECT_FALSE(file.saveB(path)) << "the save went through a planted link";
        EXPECT_EQ(readFile(victim), precious);
        EXPECT_EQ(readFile(path), precious);
    }
}

TEST_F(IniSaveTest, ASaveKeepsOtherSectionsAndKeysAndTheFileIsNoLink) {
    for (const IniFile& file : iniFiles()) {
        SCOPED_TRACE(file.kind);
        testsupport::TempFolder folder(L"varnhold_ini_keep_");
        const std::wstring path = folder.file(file.name);
        Section before = file.set(0);
        before[L"unknownKey"] = L"kept";
        ASSERT_NO_FATAL_FAILURE(writeFile(path, "; the user's note\r\n" + asciiLines(file.section, before) +
                                                    asciiLines(L"other", otherSection())));

        ASSERT_TRUE(file.saveB(path));
        Section expected = file.set(1);
        expected[L"unknownKey"] = L"kept";
        EXPECT_EQ(readSection(path, file.section), expected) << describe(readSection(path, file.section));
        EXPECT_EQ(readSection(path, L"other"), otherSection());
        const std::string text = readFile(path);
        EXPECT_EQ(text.rfind("; the user's note\r\n", 0), 0u) << text.substr(0, 80);

        // The new file is a file of its own, and nothing else is left beside it.
        const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info = {};
        EXPECT_TRUE(GetFileInformationByHandle(h, &info));
        CloseHandle(h);
        EXPECT_EQ(info.nNumberOfLinks, 1u);
        EXPECT_EQ(testsupport::namesIn(folder.path), std::vector<std::wstring>{file.name});
    }
}

TEST_F(IniSaveTest, AUtf16FileStaysUtf16AndTextBeyondAsciiSurvives) {
    testsupport::TempFolder folder(L"varnhold_ini_wide_");
    const std::wstring path = folder.file(L"tools.ini");
    // A file in UTF-16 with its mark, as an editor may save it, with a section of its own.
    const std::u16string text = u"[other]\r\nname=caf\u00E9 \u6E38\u620F\r\n[tools]\r\ngameMode=0\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    ASSERT_NO_FATAL_FAILURE(writeFile(path, bytes));

    const std::unique_ptr<tools::ProcessesSystem> system = tools::makeProcessesSystem(path);
    // UTF-8 of "jeu\u00E9.exe, \u6E38\u620F.exe"
    const tools::GameModeSettings wanted{true, "jeu\xC3\xA9.exe, \xE6\xB8\xB8\xE6\x88\x8F.exe"};
    ASSERT_TRUE(system->saveGameModeSettings(wanted));
    EXPECT_EQ(readFile(path).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(system->loadGameModeSettings(), wanted);
    wchar_t other[64] = {};
    GetPrivateProfileStringW(L"other", L"name", L"", other, 64, path.c_str());
    EXPECT_EQ(std::wstring(other), L"caf\u00E9 \u6E38\u620F");

    // A new file with such a list is written so that it reads back the same.
    const std::wstring fresh = folder.file(L"fresh.ini");
    ASSERT_TRUE(tools::makeProcessesSystem(fresh)->saveGameModeSettings(wanted));
    EXPECT_EQ(tools::makeProcessesSystem(fresh)->loadGameModeSettings(), wanted);
}

TEST_F(IniSaveTest, AFileWithoutAMarkKeepsEveryByteOfTheLinesItKeeps) {
    testsupport::TempFolder folder(L"varnhold_ini_bytes_");
    const std::wstring path = folder.file(L"report.ini");
    // Every byte value but the line ends, whatever the code page makes of them.
    std::string odd;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r') odd += static_cast<char>(b);
    const std::string before =
        "[other]\r\nname=" + odd + "\r\n[report]\r\ndiskFreedKB=77\r\nlastRamGainKB=\r\n";
    ASSERT_NO_FATAL_FAILURE(writeFile(path, before));
    ASSERT_TRUE(reportSetLastRamGainMB(path, 1.5));
    EXPECT_TRUE(readFile(path) ==
                "[other]\r\nname=" + odd + "\r\n[report]\r\ndiskFreedKB=77\r\nlastRamGainKB=1536\r\n");
    EXPECT_DOUBLE_EQ(reportLastRamGainMB(path), 1.5);
    EXPECT_DOUBLE_EQ(reportDiskFreedMB(path), 77.0 / 1024.0);
}

TEST_F(IniSaveTest, AMissingFolderOrAFolderAtTheNameFailsAndChangesNothing) {
    testsupport::TempFolder folder(L"varnhold_ini_missing_");
    for (const IniFile& file : iniFiles()) {
        SCOPED_TRACE(file.kind);
        EXPECT_FALSE(file.saveB(folder.file(L"no such folder\\") + file.name));
        const std::wstring blocked = folder.file(file.name);
        ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
        EXPECT_FALSE(file.saveB(blocked));
        EXPECT_TRUE(testsupport::isFolder(blocked));
        EXPECT_TRUE(testsupport::namesIn(blocked).empty());
    }
    EXPECT_EQ(testsupport::namesIn(folder.path).size(), iniFiles().size());
}

// ---- Killed in the middle of saves ----

// ini_saver.exe saving `kind` to `path`, killed in the middle of its saves (testsupport::killSaverMidway).
bool saveAndKill(const char* kind, const std::wstring& path, int round) {
    return testsupport::killSaverMidway(
        L"ini_saver.exe", std::wstring(kind, kind + strlen(kind)) + L" \"" + path + L"\"", round);
}

// Kills ini_saver on `file` at many moments of its saves; after each kill the file must read as one
// whole save, with the test's other section untouched.
void killWhileSaving(const IniFile& file) {
    constexpr int rounds = 24;
    testsupport::TempFolder folder(L"varnhold_ini_kill_");
    const std::wstring path = folder.file(file.name);
    ASSERT_NO_FATAL_FAILURE(
        writeFile(path, asciiLines(file.section, file.set(0)) + asciiLines(L"other", otherSection())));
    const Section a = file.set(0);
    const Section b = file.set(1);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(saveAndKill(file.kind, path, round));
        ASSERT_TRUE(fileExists(path));
        const Section now = readSection(path, file.section);
        ASSERT_TRUE(now == a || now == b) << "a half save:\n" << describe(now);
        ASSERT_EQ(readSection(path, L"other"), otherSection());
    }
}

TEST_F(IniSaveTest, AKillAtAnyMomentOfASaveLeavesTheOldFileOrTheNewOne) {
    for (const IniFile& file : iniFiles()) {
        SCOPED_TRACE(file.kind);
        killWhileSaving(file);
    }
}

} // namespace
