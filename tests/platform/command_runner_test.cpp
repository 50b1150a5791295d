// Command runner and elevation check under Wine, against real child processes
// (tests/programs/runner_child.cpp, built next to this test).
#include "support/command_runner.h"

#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::exeFolder;
using testsupport::fileExists;
using testsupport::readFile;

// "<folder>\runner_child.exe" <args>, the program path quoted.
std::wstring child(const std::wstring& args) {
    return L"\"" + exeFolder() + L"\\runner_child.exe\" " + args;
}

// A fresh, empty folder for one test's files.
std::wstring scratchFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder =
        std::wstring(temp) + L"varnhold_runner_" + name + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Waits up to `ms` for a file to appear (the child writes its pid file right after it starts).
bool waitForFile(const std::wstring& path, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until) {
        if (fileExists(path) && !readFile(path).empty()) return true;
        Sleep(20);
    }
    return fileExists(path);
}

bool processInSnapshot(DWORD pid) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
        if (entry.th32ProcessID == pid) found = true;
    }
    CloseHandle(snap);
    return found;
}

// A process is alive when it can be opened and has not signalled its end.
bool processAlive(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

unsigned char spewByte(unsigned long long i) {
    return static_cast<unsigned char>((i * 131u + (i >> 8)) & 0xFF);
}

const std::wstring kMissing = L"\"C:\\varnhold_no_such_folder\\no_such_program.exe\" /x";

} // namespace

TEST(RunCommandWait, ExitCodeZeroIsTrue) {
    EXPECT_TRUE(runCommandWait(child(L"exit 0"), 15000));
}

TEST(RunCommandWait, MissingProgramIsFalseAtOnce) {
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(runCommandWait(kMissing, 15000));
    EXPECT_FALSE(runCommandWait(L"", 15000));
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST(RunCommandWait, NonZeroExitCodeIsFalse) {
    EXPECT_FALSE(runCommandWait(child(L"exit 3"), 15000));
    EXPECT_FALSE(runCommandWait(child(L"exit 1"), 15000));
}

TEST(RunCommandWait, SystemCommandRuns) {
    // cmd.exe exists under Wine and on Windows; "exit /b 0" and "exit /b 5" give its exit code.
    EXPECT_TRUE(runCommandWait(L"cmd.exe /c exit /b 0", 15000));
    EXPECT_FALSE(runCommandWait(L"cmd.exe /c exit /b 5", 15000));
}

TEST(RunCommandWait, PastTheLimitTheChildIsEndedAndGone) {
    const std::wstring folder = scratchFolder(L"wait_limit");
    const std::wstring pidFile = folder + L"\\pid.txt";
    const std::wstring marker = folder + L"\\marker.txt";
    DeleteFileW(pidFile.c_str());
    DeleteFileW(marker.c_str());

    const ULONGLONG start = GetTickCount64();
    // The child writes its pid at once, sleeps 6 s and then writes its marker; the limit (1.5 s,
    // room enough for a slow start under a loaded Wine) ends it long before.
    EXPECT_FALSE(runCommandWait(child(L"hold \"" + pidFile + L"\" 6000 \"" + marker + L"\""), 1500));
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 1450u);
    EXPECT_LT(elapsed, 5000u) << "the runner waited for the child instead of ending it";

    ASSERT_TRUE(waitForFile(pidFile, 100)) << "the child had not started within the limit";
    const DWORD pid = std::stoul(readFile(pidFile));
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(processInSnapshot(pid));
    // Had it survived, it would have written the marker 6 s after its start.
    const ULONGLONG since = GetTickCount64() - start;
    if (since < 6800) Sleep(static_cast<DWORD>(6800 - since));
    EXPECT_FALSE(fileExists(marker));
    DeleteFileW(pidFile.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(RunCommandWait, ChildThatEndsBeforeTheLimitIsWaitedFor) {
    const std::wstring folder = scratchFolder(L"wait_ok");
    const std::wstring pidFile = folder + L"\\pid.txt";
    const std::wstring marker = folder + L"\\marker.txt";
    DeleteFileW(marker.c_str());
    EXPECT_TRUE(runCommandWait(child(L"hold \"" + pidFile + L"\" 300 \"" + marker + L"\""), 15000));
    EXPECT_TRUE(fileExists(marker));
    DeleteFileW(pidFile.c_str());
    DeleteFileW(marker.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(RunCommandCapture, MissingProgramIsFalseWithEmptyOutput) {
    std::string output = "previous contents";
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(runCommandCapture(kMissing, output, 15000));
    EXPECT_TRUE(output.empty());
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST(RunCommandCapture, NonZeroExitCodeIsStillTrue) {
    std::string output = "previous contents";
    EXPECT_TRUE(runCommandCapture(child(L"exit 3"), output, 15000));
    EXPECT_TRUE(output.empty()); // emptied first; the child wrote nothing
}

TEST(RunCommandCapture, StandardOutputAndErrorBothCollectedInOrder) {
    std::string output;
    ASSERT_TRUE(runCommandCapture(child(L"mixed"), output, 15000));
    EXPECT_EQ(output, "out1\nerr1\nout2\n");
}

TEST(RunCommandCapture, StandardInputIsNul) {
    // Reading stdin ends at once with 0 bytes instead of waiting for input.
    std::string output;
    ASSERT_TRUE(runCommandCapture(child(L"stdin"), output, 15000));
    EXPECT_EQ(output, "stdin:0");
}

TEST(RunCommandCapture, CommandLineReachesTheChildUnchanged) {
    std::string output;
    const std::wstring line = child(L"args \"two words\" caf\u00e9");
    ASSERT_TRUE(runCommandCapture(line, output, 15000));
    EXPECT_NE(output.find("args \"two words\" caf\xC3\xA9"), std::string::npos) << output;
}

TEST(RunCommandCapture, OneMegabyteCollectedCompletelyAndExactly) {
    constexpr unsigned long kSize = 1048576; // far beyond the pipe's buffer
    std::string output;
    ASSERT_TRUE(runCommandCapture(child(L"spew " + std::to_wstring(kSize)), output, 60000));
    ASSERT_EQ(output.size(), kSize);
    std::size_t firstWrong = kSize;
    for (std::size_t i = 0; i < kSize; ++i) {
        if (static_cast<unsigned char>(output[i]) != spewByte(i)) {
            firstWrong = i;
            break;
        }
    }
    EXPECT_EQ(firstWrong, kSize) << "bytes differ from offset " << firstWrong;
}

TEST(RunCommandCapture, PastTheLimitKeepsOutputAndEndsTheChild) {
    std::string output;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(runCommandCapture(child(L"talk 60000"), output, 1500));
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 1450u);
    EXPECT_LT(elapsed, 10000u);
    EXPECT_EQ(output, "hello");
}

TEST(RunCommandCapture, PastTheLimitTheChildIsGone) {
    const std::wstring folder = scratchFolder(L"capture_limit");
    const std::wstring pidFile = folder + L"\\pid.txt";
    const std::wstring marker = folder + L"\\marker.txt";
    DeleteFileW(pidFile.c_str());
    DeleteFileW(marker.c_str());
    std::string output;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(
        runCommandCapture(child(L"hold \"" + pidFile + L"\" 60000 \"" + marker + L"\""), output, 1500));
    EXPECT_LT(GetTickCount64() - start, 10000u);
    ASSERT_TRUE(waitForFile(pidFile, 100)) << "the child had not started within the limit";
    const DWORD pid = std::stoul(readFile(pidFile));
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(processInSnapshot(pid));
    EXPECT_FALSE(fileExists(marker));
    DeleteFileW(pidFile.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(RunCommandCapture, ChildThatNeverStopsTalkingStillMeetsTheLimit) {
    // 2 GiB of output would take far longer than the limit; the runner must not read for ever.
    std::string output;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(runCommandCapture(child(L"spew 2147483647"), output, 1500));
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_GT(output.size(), 0u);
    for (std::size_t i = 0; i < output.size() && i < 65536; ++i)
        ASSERT_EQ(static_cast<unsigned char>(output[i]), spewByte(i)) << "at " << i;
}

TEST(RunCommandCapture, SeveralThreadsAtOnce) {
    // No shared state: parallel captures each get exactly their own child's output.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&good, t] {
            std::string output;
            const unsigned long size = 100000 + static_cast<unsigned long>(t) * 1000;
            if (runCommandCapture(child(L"spew " + std::to_wstring(size)), output, 60000) &&
                output.size() == size)
                ++good;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 4);
}

TEST(IsElevated, TrueUnderWine) {
    // Observation, not a faked path: Wine gives every process an elevated token (TokenIsElevated = 1,
    // see platform-notes). On Windows with UAC a standard start gives false, which this test does not
    // produce; callers that must handle "not elevated" take the elevation as an input in their tests.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool underWine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!underWine) GTEST_SKIP() << "only Wine's answer is known in advance";
    EXPECT_TRUE(isElevated());
    EXPECT_EQ(isElevated(), isElevated());
}
