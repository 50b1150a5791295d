// Which program file the command runner starts for a command line.
#include "support/command_line_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using commandline::ProgramKind;
using commandline::programOf;
using commandline::systemProgramFile;

// Checks which program file a command line leads to, by feeding tables of lines to programOf and a
// few bare names to systemProgramFile. A row of a table pairs a line with the kind and path
// expected, and the loops compare both, so a refusal has to come with an empty path as well. Three
// outcomes are told apart: a listed bare name gives the file in the list's own spelling, an
// absolute path is kept as written with its arguments cut off, and the rest is refused. The tables
// are local to their tests, so the tests can run in any order.
struct Case {
    std::u16string line;
    ProgramKind kind;
    std::u16string path;
};

// Makes a line printable in a failure message. A UTF-16 unit of 0x80 or more becomes one '?', so
// the line with the Cyrillic letter prints as "?eg.exe query". A zero unit is copied like other
// ASCII and does not end the text.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(CommandLineProgram, CommandLinesOfTheProgram) {
    // Every system command line the program runs names a system program bare and keeps it there.
    const Case cases[] = {
        {u"reg.exe import \"C:\\Users\\me\\AppData\\Local\\Temp\\vh1.reg\"", ProgramKind::SystemProgram,
         u"reg.exe"},
        {u"powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 "
         u"e9a42b02-d5df-448d-aa00-03f14749eb61",
         ProgramKind::SystemProgram, u"powercfg.exe"},
        {u"powercfg /hibernate off", ProgramKind::SystemProgram, u"powercfg.exe"},
        {u"sc config SysMain start= disabled", ProgramKind::SystemProgram, u"sc.exe"},
        {u"netsh int tcp set global autotuninglevel=normal", ProgramKind::SystemProgram, u"netsh.exe"},
        {u"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter -Physical\"",
         ProgramKind::SystemProgram, u"WindowsPowerShell\\v1.0\\powershell.exe"},
        {u"ipconfig /flushdns", ProgramKind::SystemProgram, u"ipconfig.exe"},
        {u"cmd.exe /c exit /b 0", ProgramKind::SystemProgram, u"cmd.exe"},
        {u"sfc.exe /scannow", ProgramKind::SystemProgram, u"sfc.exe"},
        {u"DISM.exe /Online /Cleanup-Image /ScanHealth", ProgramKind::SystemProgram, u"Dism.exe"},
        {u"bcdedit /enum", ProgramKind::SystemProgram, u"bcdedit.exe"},
        {u"notepad.exe", ProgramKind::SystemProgram, u"notepad.exe"},
        {u"rstrui.exe", ProgramKind::SystemProgram, u"rstrui.exe"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a wrong row, and the streamed line tells
    // which row it was.
    for (const Case& c : cases) {
        const commandline::Program program = programOf(c.line);
        EXPECT_EQ(program.kind, c.kind) << narrow(c.line);
        EXPECT_EQ(program.path, c.path) << narrow(c.line);
    }
}

// The path expected is the list's spelling, not the caller's: "SC.EXE" gives "sc.exe". A missing
// ".exe" is added, but another ending is not swapped for it, so "reg.com" and "reg." are refused,
// and "reg.exe.exe" does not lose two endings. The name ends at a space or a tab, which makes "re
// g" a request for "re".
TEST(CommandLineProgram, BareNamesAnyCaseWithOrWithoutExtension) {
    const Case cases[] = {
        {u"PowerCfg /list", ProgramKind::SystemProgram, u"powercfg.exe"},
        {u"SC.EXE query", ProgramKind::SystemProgram, u"sc.exe"},
        {u"PowerShell -Command exit", ProgramKind::SystemProgram, u"WindowsPowerShell\\v1.0\\powershell.exe"},
        {u"\"netsh.exe\" int ip show config", ProgramKind::SystemProgram, u"netsh.exe"},
        {u"\"netsh\"", ProgramKind::SystemProgram, u"netsh.exe"},
        {u"reg\tquery HKCU", ProgramKind::SystemProgram, u"reg.exe"},
        {u"cmd", ProgramKind::SystemProgram, u"cmd.exe"},
        // Not on the list, or not exactly one of its names: nothing starts.
        {u"runner_child.exe exit 0", ProgramKind::Refused, u""},
        {u"calc.exe", ProgramKind::Refused, u""},
        {u"regedit.exe", ProgramKind::Refused, u""},
        {u"reg.com import x.reg", ProgramKind::Refused, u""},
        {u"reg. import x.reg", ProgramKind::Refused, u""},
        {u"reg.exe.exe import x.reg", ProgramKind::Refused, u""},
        {u"re g", ProgramKind::Refused, u""},
        {u".exe", ProgramKind::Refused, u""},
        {u"\u0440eg.exe query", ProgramKind::Refused, u""}, // a Cyrillic "r"
    };
    for (const Case& c : cases) {
        const commandline::Program program = programOf(c.line);
        EXPECT_EQ(program.kind, c.kind) << narrow(c.line);
        EXPECT_EQ(program.path, c.path) << narrow(c.line);
    }
}

// A path counts as absolute when it starts with one letter, a colon and a slash of either
// direction, or with exactly two backslashes. It is returned as typed, without quotes: "z:/work"
// keeps its small letter and forward slashes. The kind tells how the program was written, not
// where it lies, so the full path of reg.exe in System32 is a FullPath and not a SystemProgram.
TEST(CommandLineProgram, AbsolutePathsAreKeptAndRelativeOnesRefused) {
    const Case cases[] = {
        {u"\"C:\\Program Files\\Tests\\runner_child.exe\" exit 0", ProgramKind::FullPath,
         u"C:\\Program Files\\Tests\\runner_child.exe"},
        {u"C:\\tests\\runner_child.exe exit 0", ProgramKind::FullPath, u"C:\\tests\\runner_child.exe"},
        {u"z:/work/build/tests/runner_child.exe", ProgramKind::FullPath,
         u"z:/work/build/tests/runner_child.exe"},
        {u"C:\\Windows\\System32\\reg.exe import \"x.reg\"", ProgramKind::FullPath,
         u"C:\\Windows\\System32\\reg.exe"},
        {u"\\\\server\\share\\tool.exe /x", ProgramKind::FullPath, u"\\\\server\\share\\tool.exe"},
        {u"\"\\\\?\\C:\\tools\\tool.exe\"", ProgramKind::FullPath, u"\\\\?\\C:\\tools\\tool.exe"},
        // Relative to the current folder or drive: the file found would depend on where we are.
        {u"tools\\powercfg.exe /list", ProgramKind::Refused, u""},
        {u".\\powercfg.exe /list", ProgramKind::Refused, u""},
        {u"..\\powercfg.exe", ProgramKind::Refused, u""},
        {u"./sc.exe query", ProgramKind::Refused, u""},
        {u"\\Windows\\System32\\sc.exe query", ProgramKind::Refused, u""},
        {u"C:sc.exe query", ProgramKind::Refused, u""},
        {u"\\\\\\server\\x.exe", ProgramKind::Refused, u""},
        {u"1:\\x.exe", ProgramKind::Refused, u""},
        {u"CC:\\x.exe", ProgramKind::Refused, u""},
    };
    for (const Case& c : cases) {
        const commandline::Program program = programOf(c.line);
        EXPECT_EQ(program.kind, c.kind) << narrow(c.line);
        EXPECT_EQ(program.path, c.path) << narrow(c.line);
    }
}

TEST(CommandLineProgram, LinesThatCanBeReadMoreThanOneWayAreRefused) {
    // Joined from pieces because a plain literal would be cut at the zero when converted to a
    // string. This way the line has 12 + 1 + 1 = 14 units; cut short it would read "sc.exe query",
    // which is an accepted line.
    const std::u16string withZero = std::u16string(u"sc.exe query") + u'\0' + u"x";
    // A blank in front is refused instead of skipped. A quoted name has to be non-empty, closed,
    // and followed by a blank or the end of the line, as in "netsh" in quotes, which another test
    // accepts.
    const std::u16string lines[] = {
        u"",
        u" reg query HKCU",
        u"\treg query HKCU",
        u"\"",
        u"\"\" reg query HKCU",
        u"\"C:\\tools\\x.exe /x",        // no closing quote
        u"\"C:\\tools\\x\".exe /x",      // text glued to the closing quote
        u"\"reg\"edit",                  // the same
        u"C:\\Program\" Files\"\\x.exe", // a quote inside an unquoted token
        u"reg\"\" query",                // the same
        withZero,
    };
    for (const std::u16string& line : lines) {
        const commandline::Program program = programOf(line);
        EXPECT_EQ(program.kind, ProgramKind::Refused) << narrow(line);
        EXPECT_TRUE(program.path.empty()) << narrow(line);
    }
}

// Unlike programOf, this takes a name and not a command line, so nothing is cut off at a blank:
// "notepad.exe " with its trailing space gives an empty result, as do a path, a name with
// arguments and a name that is not listed.
TEST(CommandLineProgram, SystemProgramFileTakesOneNameOnly) {
    EXPECT_EQ(systemProgramFile(u"notepad.exe"), u"notepad.exe");
    EXPECT_EQ(systemProgramFile(u"NOTEPAD"), u"notepad.exe");
    EXPECT_EQ(systemProgramFile(u"powershell.exe"), u"WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(systemProgramFile(u"rstrui.exe"), u"rstrui.exe");
    // The braced list holds plain character pointers; declaring the loop variable as a string
    // converts each one, so that narrow can take it too.
    for (const std::u16string name :
         {u"", u"notepad.exe C:\\x.txt", u"C:\\Windows\\notepad.exe", u"notepad.exe ", u"evil.exe"})
        EXPECT_TRUE(systemProgramFile(name).empty()) << narrow(name);
}

} // namespace
