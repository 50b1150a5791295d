// Crash dumps: crash_victim.exe installs the handler and dies; the dump must be in the crash folder
// of the APPDATA it was given, and the process must end by itself with the exception's code.
// Also the GUI back end's XInput library, whose unload at the window's close crashed a thread.
#include "support/crash_dump.h"
#include "app/startup.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_win32.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::environmentWith;
using testsupport::exeFolder;
using testsupport::isFolder;
using testsupport::namesIn;
using testsupport::narrow;
using testsupport::readFile;
using testsupport::readUtf16File;
using testsupport::runChild;

// A fresh folder under the temporary folder (varnhold_cd_...), removed at the end of the test.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder(L"varnhold_cd_") {}
};

// Runs crash_victim.exe with `arguments`; the exit code, or nothing when it had to be killed
// (a debugger or an error dialog would keep it alive).
std::optional<DWORD> runVictim(const std::wstring& arguments, const std::wstring& appData,
                               const std::wstring& workDir) {
    std::wstring commandLine = L"\"" + exeFolder() + L"\\crash_victim.exe\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    const testsupport::ChildRun run = runChild(commandLine, environmentWith(appData), workDir, 60000);
    if (!run.started || !run.ended) return std::nullopt;
    return run.exitCode;
}

// The XInput library the GUI back end would use, if one is loaded in this process.
HMODULE loadedGamepadLibrary() {
    for (const wchar_t* name :
         {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"})
        if (HMODULE module = GetModuleHandleW(name)) return module;
    return nullptr;
}

} // namespace

// The window's close runs the back end's Shutdown, which frees XInput. Under Wine that unload could
// finish while XInput's device thread (started by the first frame's gamepad query) was still
// returning through the library, and the thread faulted in unmapped code. Pinned at start-up, the
// library is still there after the whole Init, frame, Shutdown sequence.
TEST(GamepadLibrary, StaysLoadedThroughTheGuiBackEndsShutdown) {
    EXPECT_TRUE(keepGamepadLibraryLoaded());

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Varnhold_GamepadLibraryTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ImGui::CreateContext();
    ASSERT_TRUE(ImGui_ImplWin32_Init(hwnd));
    const HMODULE used = loadedGamepadLibrary();
    ASSERT_NE(used, nullptr) << "the back end loaded no XInput library";
    // The back end's first frame asks XInput for a gamepad (Wine's XInput starts its thread here).
    ImGui_ImplWin32_NewFrame();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);

    EXPECT_EQ(loadedGamepadLibrary(), used) << "the back end's Shutdown unloaded XInput";
}

TEST(CrashDump, CrashLeavesTimestampedMinidumpAndEndsQuietly) {
    TempFolder temp;
    // The victim's dump is named for the local time it is handed: a one-digit month and day and
    // small hours show the padding.
    const std::optional<DWORD> code = runVictim(L"at 20260305090407", temp.path, temp.path);

    ASSERT_TRUE(code.has_value()) << "the crashed process did not end by itself";
    EXPECT_EQ(*code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::wstring folder = temp.path + L"\\Varnhold\\crash";
    const std::vector<std::wstring> names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"crash_20260305_090407.dmp") << narrow(names[0]);

    const std::string header = readFile(folder + L"\\" + names[0], 32);
    ASSERT_GE(header.size(), 32u) << "a minidump has a 32-byte header";
    EXPECT_EQ(header.substr(0, 4), "MDMP");
    // The header's stream count; a normal dump with an exception has several streams.
    const std::uint32_t streams = static_cast<unsigned char>(header[8]) |
                                  static_cast<unsigned char>(header[9]) << 8 |
                                  static_cast<unsigned char>(header[10]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(header[11])) << 24;
    EXPECT_GE(streams, 3u);
}

// The crash folder is the user's: files already under the time-stamped names (here hard links to a
// file of someone else's, planted at the names the dump would take first) are never opened, and
// the dump goes to the next name beside them.
TEST(CrashDump, FilesAlreadyUnderTheNameAreLeftAloneAndTheDumpGoesBesideThem) {
    TempFolder temp;
    const std::wstring folder = temp.path + L"\\Varnhold\\crash";
    ASSERT_TRUE(CreateDirectoryW((temp.path + L"\\Varnhold").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring victim = temp.path + L"\\victim.txt";
    const std::string precious = "someone else's file";
    testsupport::writeFile(victim, precious);

    // The names the dump would take first, for the time the victim is handed.
    const std::vector<std::wstring> planted = {L"crash_20261130_235959.dmp", L"crash_20261130_235959_1.dmp"};
    for (const std::wstring& name : planted) {
        const std::wstring path = folder + L"\\" + name;
        ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr)) << GetLastError();
    }

    const std::optional<DWORD> code = runVictim(L"at 20261130235959", temp.path, temp.path);
    ASSERT_TRUE(code.has_value()) << "the crashed process did not end by itself";
    EXPECT_EQ(*code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::string after = readFile(victim);
    EXPECT_TRUE(after == precious) << "the linked file now holds " << after.size() << " bytes";
    std::vector<std::wstring> made;
    for (const std::wstring& name : namesIn(folder))
        if (std::find(planted.begin(), planted.end(), name) == planted.end()) made.push_back(name);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], L"crash_20261130_235959_2.dmp") << narrow(made[0]);
    EXPECT_EQ(readFile(folder + L"\\" + made[0], 4), "MDMP");
}

TEST(CrashDump, UnwritableDataFolderWritesNothingAndStillEndsQuietly) {
    TempFolder temp;
    // A file where the data folder should be, so neither it nor the crash folder can be made.
    const std::wstring blocker = temp.path + L"\\Varnhold";
    const HANDLE h = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "keep", 4, &written, nullptr);
    CloseHandle(h);

    const std::optional<DWORD> code = runVictim(L"", temp.path, temp.path);
    ASSERT_TRUE(code.has_value()) << "the crashed process did not end by itself";
    EXPECT_EQ(*code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::vector<std::wstring> names = namesIn(temp.path);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"Varnhold");
    EXPECT_FALSE(isFolder(blocker));
    EXPECT_EQ(readFile(blocker, 16), "keep");
}

TEST(CrashDump, CrashFolderIsCreatedOnRequest) {
    TempFolder temp;
    const std::wstring output = temp.path + L"\\folder.txt";
    const std::optional<DWORD> code = runVictim(L"folder \"" + output + L"\"", temp.path, temp.path);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);

    const std::wstring reported = readUtf16File(output);
    EXPECT_EQ(reported, temp.path + L"\\Varnhold\\crash");
    EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold\\crash"));
    EXPECT_TRUE(namesIn(temp.path + L"\\Varnhold\\crash").empty());
}
