// The data folder, asked for by data_folder_probe.exe in child processes: the folder is computed
// once per process, so every environment gets a fresh process with its own APPDATA and directory.
#include "support/data_folder.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::environmentWith;
using testsupport::exeFolder;
using testsupport::isFolder;
using testsupport::narrow;
using testsupport::readUtf16File;
using testsupport::runChild;

// A fresh folder under the temporary folder (varnhold_df_...), removed at the end of the test.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder(L"varnhold_df_") {}
};

// Runs the probe and returns the lines it wrote; fails the test if it does not end with 0.
std::vector<std::wstring> probe(const std::optional<std::wstring>& appData, const std::wstring& workDir,
                                int threads = 0) {
    const std::wstring output = workDir + L"\\probe_out.txt";
    std::wstring commandLine = L"\"" + exeFolder() + L"\\data_folder_probe.exe\" \"" + output + L"\"";
    if (threads > 0) commandLine += L" " + std::to_wstring(threads);
    // A hang-guard only: the probe takes milliseconds.
    const testsupport::ChildRun run = runChild(commandLine, environmentWith(appData), workDir, 60000);
    if (!run.started) return {};
    if (!run.ended) ADD_FAILURE() << "probe did not end";
    EXPECT_EQ(run.exitCode, 0u);

    std::vector<std::wstring> lines;
    const std::wstring text = readUtf16File(output);
    DeleteFileW(output.c_str());
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace

TEST(DataFolder, NormalAppDataGivesVarnholdInsideIt) {
    TempFolder temp;
    const std::wstring appData = temp.path + L"\\Roaming";
    ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));

    const auto lines = probe(appData, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], appData + L"\\Varnhold");
    EXPECT_TRUE(isFolder(appData + L"\\Varnhold"));
    EXPECT_FALSE(isFolder(temp.path + L"\\Varnhold"));
}

TEST(DataFolder, ExistingFolderIsKept) {
    TempFolder temp;
    const std::wstring folder = temp.path + L"\\Varnhold";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring marker = folder + L"\\settings.ini";
    const HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    const auto lines = probe(temp.path, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], folder);
    EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DataFolder, MissingOrTooLongAppDataFallsBackToCurrentDirectory) {
    struct Case {
        const char* what;
        std::optional<std::wstring> appData;
    };
    const Case cases[] = {
        {"unset", std::nullopt},
        {"260 characters", L"C:\\" + std::wstring(257, L'a')},
        {"261 characters", L"C:\\" + std::wstring(258, L'b')},
        {"1000 characters", L"C:\\" + std::wstring(997, L'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.appData) {
            ASSERT_GE(c.appData->size(), 260u);
        }
        TempFolder temp;
        const auto lines = probe(c.appData, temp.path);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], L".\\Varnhold");
        EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold")) << "relative to the working directory";
    }
}

TEST(DataFolder, AppDataOf259CharactersIsStillUsed) {
    TempFolder temp;
    const std::wstring appData = L"C:\\" + std::wstring(256, L'd');
    ASSERT_EQ(appData.size(), 259u);
    const auto lines = probe(appData, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], appData + L"\\Varnhold");
    EXPECT_FALSE(isFolder(temp.path + L"\\Varnhold"));
}

TEST(DataFolder, ThreadsAskingAtOnceGetOnePath) {
    // A few rounds, each a new process whose first calls all race.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempFolder temp;
        const auto lines = probe(temp.path, temp.path, 16);
        ASSERT_EQ(lines.size(), 16u);
        for (const std::wstring& line : lines) EXPECT_EQ(line, temp.path + L"\\Varnhold") << narrow(line);
        EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold"));
    }
}
