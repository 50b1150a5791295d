#include "support/command_line_parse.h"

#include "support/ascii.h"

#include <array>
#include <utility>

namespace commandline {
namespace {

struct SystemProgramRow {
    std::u16string_view name; // lower case, without ".exe"
    std::u16string_view file; // relative to the system folder
};

constexpr std::array<SystemProgramRow, 12> systemPrograms{{
    {u"bcdedit", u"bcdedit.exe"},
    {u"cmd", u"cmd.exe"},
    {u"dism", u"Dism.exe"},
    {u"ipconfig", u"ipconfig.exe"},
    {u"netsh", u"netsh.exe"},
    {u"notepad", u"notepad.exe"},
    {u"powercfg", u"powercfg.exe"},
    {u"powershell", u"WindowsPowerShell\\v1.0\\powershell.exe"},
    {u"reg", u"reg.exe"},
    {u"rstrui", u"rstrui.exe"},
    {u"sc", u"sc.exe"},
    {u"sfc", u"sfc.exe"},
}};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool isBareName(std::u16string_view token) {
    return token.find_first_of(u"\\/:") == std::u16string_view::npos;
}

bool isAbsolutePath(std::u16string_view token) {
    if (token.size() >= 3 && token[1] == u':' && isSeparator(token[2])) {
        const char16_t drive = ascii::lower(token[0]);
        return drive >= u'a' && drive <= u'z';
    }
    // A share path: two separators, then the server's name.
    return token.size() >= 3 && isSeparator(token[0]) && isSeparator(token[1]) && !isSeparator(token[2]);
}

// The program token of `line`, or false when the line has none that can be read one way only.
bool firstToken(std::u16string_view line, std::u16string_view& token) {
    if (line.empty() || isBlank(line.front())) return false;
    if (line.front() == u'"') {
        const std::size_t close = line.find(u'"', 1);
        if (close == std::u16string_view::npos) return false;
        if (close + 1 < line.size() && !isBlank(line[close + 1])) return false;
        token = line.substr(1, close - 1);
        return !token.empty();
    }
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    token = line.substr(0, end);
    return token.find(u'"') == std::u16string_view::npos;
}

} // namespace

std::u16string systemProgramFile(std::u16string_view name) {
    constexpr std::u16string_view extension = u".exe";
    if (name.size() > extension.size() &&
        ascii::equalNoCase<char16_t>(name.substr(name.size() - extension.size()), extension))
        name.remove_suffix(extension.size());
    for (const SystemProgramRow& row : systemPrograms) {
        if (ascii::equalNoCase<char16_t>(name, row.name)) return std::u16string(row.file);
    }
    return {};
}

Program programOf(std::u16string_view commandLine) {
    Program program;
    if (commandLine.find(u'\0') != std::u16string_view::npos) return program;
    std::u16string_view token;
    if (!firstToken(commandLine, token)) return program;
    if (isBareName(token)) {
        std::u16string file = systemProgramFile(token);
        if (!file.empty()) {
            program.kind = ProgramKind::SystemProgram;
            program.path = std::move(file);
        }
    } else if (isAbsolutePath(token)) {
        program.kind = ProgramKind::FullPath;
        program.path = std::u16string(token);
    }
    return program;
}

} // namespace commandline
