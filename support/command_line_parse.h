// Which program file a command line for the command runner starts. Portable: the text is UTF-16
// code units (std::u16string) so that the rules behave the same natively and on Windows.
//
// Windows looks a bare program name up in the starting program's own folder and the current
// folder before the system folder, so a file planted next to Varnhold.exe would run with its
// rights. The runner therefore never lets Windows search: it names the program file itself, from
// these rules.
#pragma once

#include <string>
#include <string_view>

namespace commandline {

enum class ProgramKind {
    Refused,       // nothing may be started
    SystemProgram, // a known system program named bare: `path` is relative to the system folder
    FullPath,      // an absolute path: `path` is that path, without its quotes
};

struct Program {
    ProgramKind kind = ProgramKind::Refused;
    std::u16string path;
};

// The program that `commandLine` starts. Its first token is read the way Windows reads a program
// name: from an opening double quote to the next one, or else up to the first space or tab.
//  - A bare name (no backslash, slash or colon) that is one of the known system programs, with or
//    without ".exe", in any letter case: SystemProgram, e.g. "powercfg" -> "powercfg.exe",
//    "powershell.exe" -> "WindowsPowerShell\v1.0\powershell.exe".
//  - A drive path ("C:\...", "C:/...") or a share path ("\\server\share\..."): FullPath. The path
//    must name the file exactly, extension included (nothing is appended or searched).
//  - Anything else is Refused: an empty line or one that starts with a blank, a bare name that is
//    not on the list, a relative path ("tools\x.exe", ".\x.exe", "\x.exe", "C:x.exe"), a quote that
//    is not closed, a quote inside an unquoted token, text right after the closing quote, and any
//    line holding a zero code unit.
[[nodiscard]] Program programOf(std::u16string_view commandLine);

// The known system programs: bcdedit, cmd, DISM, ipconfig, netsh, notepad, powercfg, powershell,
// reg, rstrui, sc and sfc. For one of their names (with or without ".exe", any letter case) the
// file's path relative to the system folder; empty for any other text.
[[nodiscard]] std::u16string systemProgramFile(std::u16string_view name);

} // namespace commandline
