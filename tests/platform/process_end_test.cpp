// The windowed program's end with a job left behind: exit_victim.exe shuts its jobs down, leaving
// one that keeps running over an object with a static destructor, and ends. Through endProcess
// nothing is torn down under that job and what the finished job wrote is in its file; returning to
// the C runtime instead runs the destructor under it, which the job reports with exit code 3 (the
// fault the program's end avoids, shown by the same fixture).
#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::exeFolder;
using testsupport::narrow;
using testsupport::readFile;
using testsupport::runChild;

TEST(ProcessEnd, NothingIsTornDownUnderAJobLeftBehind) {
    struct Case {
        const wchar_t* mode;
        int rounds;
        DWORD exitCode;
    };
    // Several rounds of the program's own end: a teardown race would show in some of them.
    const Case cases[] = {{L"end", 5, 0}, {L"return", 1, 3}};
    for (const Case& c : cases) {
        for (int round = 1; round <= c.rounds; ++round) {
            testsupport::TempFolder folder(L"varnhold_pe_");
            const std::wstring file = folder.file(L"written.txt");
            const std::wstring commandLine =
                L"\"" + exeFolder() + L"\\exit_victim.exe\" " + c.mode + L" \"" + file + L"\"";
            const testsupport::ChildRun run =
                runChild(commandLine, testsupport::environmentWithout({}, {}), folder.path, 60000);
            const std::string where = narrow(c.mode) + " round " + std::to_string(round);
            ASSERT_TRUE(run.started) << where;
            ASSERT_TRUE(run.ended) << where << ": the process did not end";
            EXPECT_EQ(run.exitCode, c.exitCode) << where;
            // Shutdown waited for the job that writes, whichever way the process then ended.
            EXPECT_EQ(readFile(file), "stopped\n") << where;
        }
    }
}

} // namespace
