// Command runner and elevation check under Wine, against real child processes
// (tests/programs/runner_child.cpp, built next to this test).
#include "support/command_runner.h"

#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <iterator>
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
    // Wine hands out process ids again from run to run: files an earlier test process of the same
    // id left here (a pid file, a marker) must not answer for this one.
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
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

// The names a planted program takes: the system programs the runner starts by a bare name, but for
// the windowed Notepad and System Restore.
const wchar_t* const kPlantedNames[] = {L"powercfg", L"sc",  L"netsh", L"reg",     L"cmd",
                                        L"ipconfig", L"sfc", L"dism",  L"bcdedit", L"powershell"};

std::wstring systemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n < MAX_PATH ? n : 0);
}

// Copies of planted_program.exe under every system program's name in `folder`.
void plantPrograms(const std::wstring& folder) {
    const std::wstring planted = exeFolder() + L"\\planted_program.exe";
    for (const wchar_t* name : kPlantedNames) {
        const std::wstring copy = folder + L"\\" + name + L".exe";
        ASSERT_TRUE(CopyFileW(planted.c_str(), copy.c_str(), FALSE)) << testsupport::narrow(copy);
    }
}

// The marker files ("<name>.exe.ran") that planted copies in `folder` wrote when they ran.
std::vector<std::wstring> markersIn(const std::wstring& folder) {
    std::vector<std::wstring> found;
    for (const std::wstring& name : testsupport::namesIn(folder)) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, L".ran") == 0) found.push_back(name);
    }
    return found;
}

std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A fresh folder for the planted-program test, removed at the end of its scope. The folder that was
// the children's current folder can stay busy for a moment after they end (seen under Wine), so
// the removal is retried for a few seconds.
class PlantFolder {
public:
    PlantFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"varnhold_planted_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount64());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~PlantFolder() {
        for (int attempt = 0; attempt < 50 && testsupport::isFolder(path); ++attempt) {
            if (attempt > 0) Sleep(100);
            testsupport::removeTree(path);
        }
    }
    PlantFolder(const PlantFolder&) = delete;
    PlantFolder& operator=(const PlantFolder&) = delete;

    std::wstring file(const std::wstring& name) const { return path + L"\\" + name; }

    std::wstring path;
};

// Puts the current folder back at the end of a scope.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t old[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, old);
        old_ = old;
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring old_;
};

} // namespace

TEST(RunCommandPrograms, ProgramsPlantedBesideTheRunnerOrInTheCurrentFolderNeverRun) {
    // A copy of runner_child.exe hosts the runner in a folder full of planted programs, and its
    // current folder is another such folder: Windows would look in both before the system folder.
    PlantFolder root;
    const std::wstring host = root.file(L"host");
    const std::wstring current = root.file(L"current");
    ASSERT_TRUE(CreateDirectoryW(host.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
    const std::wstring hostExe = host + L"\\runner_child.exe";
    ASSERT_TRUE(CopyFileW((exeFolder() + L"\\runner_child.exe").c_str(), hostExe.c_str(), FALSE));
    plantPrograms(host);
    plantPrograms(current);

    const std::wstring byFullPath = L"\"" + host + L"\\powercfg.exe\" /list";
    struct Step {
        const char* line;
        int expected; // 1 or 0 from the runner, -1 when the system's own answer may be either
    };
    const bool powercfgExists = fileExists(systemFolder() + L"\\powercfg.exe");
    const Step steps[] = {
        {"wait cmd.exe /c exit /b 0", 1},
        {"wait cmd /c exit /b 5", 0}, // the real cmd.exe: the planted one exits 0
        {"wait reg.exe query HKCU\\Software", 1},
        {"wait reg query HKCU\\NoSuchVarnholdKey", 0},
        {"wait sc query Spooler", -1},
        {"wait netsh int tcp show global", -1},
        {"wait ipconfig /all", -1},
        {"wait powershell.exe -NoProfile -Command exit", -1},
        {"wait powercfg /hibernate off", powercfgExists ? -1 : 0},
        {"capture powercfg /list", powercfgExists ? 1 : 0},
        {"capture sc.exe query Spooler", 1},
        {"capture cmd.exe /c echo planted", 1},
        {"capture netsh int ip show config", 1},
        // Paths relative to the current folder and unknown bare names start nothing at all.
        {"wait .\\powercfg.exe /list", 0},
        {"wait current\\..\\powercfg.exe /list", 0},
        {"capture .\\sc.exe query", 0},
        {"wait runner_child.exe exit 0", 0},
        {"wait runner_child exit 0", 0},
        // A start that does not wait follows the same rules.
        {"start cmd.exe /c exit /b 0", 1},
        {"start .\\powercfg.exe /list", 0},
        {"start current\\..\\sc.exe query", 0},
        {"start runner_child exit 0", 0},
    };
    std::string list;
    for (const Step& step : steps) list += std::string(step.line) + "\n";
    list += "wait " + utf8(byFullPath) + "\n"; // an absolute path runs what it names
    testsupport::writeFile(root.file(L"list.txt"), list);

    wchar_t appData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    const testsupport::ChildRun run =
        testsupport::runChild(L"\"" + hostExe + L"\" run \"" + root.file(L"list.txt") + L"\" \"" +
                                  root.file(L"results.txt") + L"\"",
                              testsupport::environmentWith(std::wstring(appData)), current, 240000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.exitCode, 0u);

    const std::string results = readFile(root.file(L"results.txt"));
    ASSERT_EQ(results.size(), (std::size(steps) + 1) * 2) << results;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].expected < 0) continue;
        EXPECT_EQ(results[i * 2] - '0', steps[i].expected) << steps[i].line;
    }
    EXPECT_EQ(results[std::size(steps) * 2], '1') << "the planted copy did not run by its full path";

    // Only the start by full path reached a planted copy, and only that one.
    EXPECT_EQ(markersIn(current), std::vector<std::wstring>());
    const std::vector<std::wstring> markers = markersIn(host);
    ASSERT_EQ(markers, std::vector<std::wstring>{L"powercfg.exe.ran"});
    EXPECT_EQ(readFile(host + L"\\powercfg.exe.ran"), utf8(byFullPath) + "\n");
}

TEST(RunCommandPrograms, RelativeAndUnknownProgramsStartNothing) {
    // runner_child.exe is in this test's own folder, which is also the current folder here:
    // a search would find it either way.
    CurrentFolder here(exeFolder());
    std::string output = "previous contents";
    for (const wchar_t* line :
         {L"runner_child.exe exit 0", L"runner_child exit 0", L".\\runner_child.exe exit 0",
          L"\"runner_child.exe\" exit 0", L"tests\\..\\runner_child.exe exit 0"}) {
        EXPECT_FALSE(runCommandWait(line, 15000)) << testsupport::narrow(line);
        EXPECT_FALSE(runCommandCapture(line, output, 15000)) << testsupport::narrow(line);
        EXPECT_TRUE(output.empty());
    }
    EXPECT_TRUE(runCommandWait(child(L"exit 0"), 15000)); // the same program by its full path
}

TEST(StartProgram, ReturnsWhileTheProgramRunsOn) {
    const std::wstring folder = scratchFolder(L"start_hold");
    const std::wstring pidFile = folder + L"\\pid.txt";
    const std::wstring marker = folder + L"\\done.txt";
    // The child holds for a minute: a start that waited would return only after it.
    ASSERT_TRUE(
        startProgram(child(L"hold \"" + pidFile + L"\" 60000 \"" + marker + L"\""), StartWindow::Hidden));
    ASSERT_TRUE(waitForFile(pidFile, 15000));
    const DWORD pid = static_cast<DWORD>(std::stoul(readFile(pidFile)));
    EXPECT_TRUE(processInSnapshot(pid));
    EXPECT_FALSE(fileExists(marker));
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

TEST(StartProgram, TheChildStartsInTheFolderAskedFor) {
    const std::wstring folder = scratchFolder(L"start_cwd");
    const std::wstring inside = folder + L"\\current";
    CreateDirectoryW(inside.c_str(), nullptr);
    struct Case {
        std::wstring currentFolder;
        std::wstring expected;
    };
    const Case cases[] = {{inside, inside}, {L"", exeFolder()}};
    CurrentFolder here(exeFolder());
    int n = 0;
    for (const Case& c : cases) {
        const std::wstring file = folder + L"\\cwd" + std::to_wstring(n++) + L".txt";
        for (const StartWindow window : {StartWindow::Hidden, StartWindow::Normal}) {
            DeleteFileW(file.c_str());
            ASSERT_TRUE(startProgram(child(L"cwd \"" + file + L"\""), window, c.currentFolder));
            ASSERT_TRUE(waitForFile(file, 15000));
            EXPECT_EQ(readFile(file), utf8(c.expected)) << testsupport::narrow(c.currentFolder);
        }
    }
}

TEST(StartProgram, RelativeUnknownAndElevatedPathsStartNothing) {
    CurrentFolder here(exeFolder());
    for (const wchar_t* line :
         {L"runner_child.exe exit 0", L"runner_child exit 0", L".\\runner_child.exe exit 0",
          L"\"runner_child.exe\" exit 0", L"tests\\..\\runner_child.exe exit 0", L""}) {
        EXPECT_FALSE(startProgram(line, StartWindow::Hidden)) << testsupport::narrow(line);
        EXPECT_FALSE(startProgram(line, StartWindow::Normal)) << testsupport::narrow(line);
    }
    for (const wchar_t* path : {L"runner_child.exe", L".\\runner_child.exe", L"", L"notepad"}) {
        EXPECT_FALSE(startElevated(path, L"exit 0")) << testsupport::narrow(path);
    }
}

TEST(StartElevated, StartsTheProgramByItsFullPath) {
    const std::wstring folder = scratchFolder(L"start_elevated");
    const std::wstring file = folder + L"\\cwd.txt";
    ASSERT_TRUE(startElevated(exeFolder() + L"\\runner_child.exe", L"cwd \"" + file + L"\""));
    EXPECT_TRUE(waitForFile(file, 15000));
}

TEST(RunCommandPrograms, SystemProgramPathIsInTheSystemFolder) {
    const std::wstring system = systemFolder();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(systemProgramPath(L"notepad.exe"), system + L"\\notepad.exe");
    EXPECT_TRUE(fileExists(systemProgramPath(L"notepad.exe")));
    EXPECT_EQ(systemProgramPath(L"PowerShell"), system + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_TRUE(fileExists(systemProgramPath(L"powershell.exe")));
    EXPECT_EQ(systemProgramPath(L"rstrui.exe"), system + L"\\rstrui.exe");
    EXPECT_TRUE(systemProgramPath(L"planted_program.exe").empty());
    EXPECT_TRUE(systemProgramPath(system + L"\\notepad.exe").empty());
}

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

// The shutdown's stop ends the children the runners wait on (a job waiting on a 40-minute repair
// must not hold the program open), and nothing starts after it. Each runner waits on a child that
// would otherwise sleep a minute and then exit 0 with its marker written.
TEST(RunCommandStop, RaisedStopEndsTheChildrenAndStartsNothingMore) {
    const std::wstring folder = scratchFolder(L"stop");
    const struct {
        const wchar_t* name;
        bool capture;
    } runners[] = {{L"wait", false}, {L"capture", true}};
    std::vector<std::wstring> pidFiles, markers;
    for (const auto& r : runners) {
        pidFiles.push_back(folder + L"\\" + r.name + L".pid");
        markers.push_back(folder + L"\\" + r.name + L".marker");
        DeleteFileW(pidFiles.back().c_str());
        DeleteFileW(markers.back().c_str());
    }
    std::atomic<int> returned{0};
    std::atomic<bool> results[2] = {true, true};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(runners); ++i) {
        threads.emplace_back([&, i] {
            const std::wstring line = child(L"hold \"" + pidFiles[i] + L"\" 60000 \"" + markers[i] + L"\"");
            std::string output;
            results[i] =
                runners[i].capture ? runCommandCapture(line, output, 120000) : runCommandWait(line, 120000);
            ++returned;
        });
    }
    for (const std::wstring& pidFile : pidFiles) ASSERT_TRUE(waitForFile(pidFile, 20000));
    EXPECT_EQ(returned.load(), 0);

    stopRunningCommands();
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < std::size(runners); ++i) {
        SCOPED_TRACE(runners[i].name);
        EXPECT_FALSE(results[i].load()) << "the child ran to its end";
        EXPECT_FALSE(fileExists(markers[i]));
        const DWORD pid = std::stoul(readFile(pidFiles[i]));
        EXPECT_FALSE(processAlive(pid));
        EXPECT_FALSE(processInSnapshot(pid));
    }
    // Once stopped, nothing more starts, not even a quick command.
    const std::wstring late = folder + L"\\late.pid";
    std::string output;
    EXPECT_FALSE(runCommandWait(child(L"hold \"" + late + L"\" 0 \"" + late + L".m\""), 15000));
    EXPECT_FALSE(runCommandCapture(child(L"hold \"" + late + L"\" 0 \"" + late + L".m\""), output, 15000));
    EXPECT_FALSE(fileExists(late));

    allowCommandsAgain();
    EXPECT_TRUE(runCommandWait(child(L"exit 0"), 15000));
    for (std::size_t i = 0; i < pidFiles.size(); ++i) DeleteFileW(pidFiles[i].c_str());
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
