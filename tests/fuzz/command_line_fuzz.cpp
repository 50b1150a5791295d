// Which program a command line starts. The input's bytes are UTF-16 code units one each, except
// that 0xFE takes the next two bytes as one unit (little-endian), so any unit is reachable. A
// refused line names nothing; a system program is only ever a bare name from the known list; a
// full path is always absolute, quote-free and the line's own first token; and arguments after
// the program never change which program it is.
#include "fuzz_support.h"
#include "support/command_line_parse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using commandline::Program;
using commandline::ProgramKind;

using fuzzsupport::check;

std::u16string unitsOf(const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFE && i + 2 < size) {
            out += static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
            i += 2;
        } else {
            out += static_cast<char16_t>(data[i]);
        }
    }
    return out;
}

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string lowered(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = lower(c);
    return out;
}

std::u16string uppered(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

constexpr std::array<std::u16string_view, 12> knownNames = {
    u"bcdedit",  u"cmd",        u"dism", u"ipconfig", u"netsh", u"notepad",
    u"powercfg", u"powershell", u"reg",  u"rstrui",   u"sc",    u"sfc"};

bool known(std::u16string_view name) {
    std::u16string n = lowered(name);
    if (n.size() > 4 && n.ends_with(u".exe")) n.resize(n.size() - 4);
    for (std::u16string_view k : knownNames)
        if (n == k) return true;
    return false;
}

void checkSystemFile(std::u16string_view name) {
    const std::u16string file = commandline::systemProgramFile(name);
    check(file.empty() != known(name));
    if (file.empty()) return;
    check(file.ends_with(u".exe"));
    check(!isSeparator(file.front()) && file.find(u':') == std::u16string::npos);
    check(file.find(u"..") == std::u16string::npos);
    check(commandline::systemProgramFile(uppered(name)) == file);
}

// The program's first token as the reader must have seen it, for a line that was not refused.
std::u16string_view tokenOf(std::u16string_view line) {
    if (line.front() == u'"') return line.substr(1, line.find(u'"', 1) - 1);
    return line.substr(0, line.find_first_of(u" \t"));
}

void checkProgram(std::u16string_view line) {
    const Program program = commandline::programOf(line);
    if (program.kind == ProgramKind::Refused) {
        check(program.path.empty());
    } else {
        check(!line.empty() && line.front() != u' ' && line.front() != u'\t');
        check(line.find(u'\0') == std::u16string_view::npos);
        check(!program.path.empty() && program.path.find(u'"') == std::u16string::npos);
    }
    if (line.find(u'\0') != std::u16string_view::npos) check(program.kind == ProgramKind::Refused);

    if (program.kind == ProgramKind::SystemProgram) {
        const std::u16string_view token = tokenOf(line);
        check(token.find_first_of(u"\\/:") == std::u16string_view::npos);
        check(known(token));
        check(program.path == commandline::systemProgramFile(token));
        // Letter case never matters for a system program's name.
        check(commandline::programOf(uppered(line)).path == program.path);
    }
    if (program.kind == ProgramKind::FullPath) {
        check(program.path == tokenOf(line));
        const std::u16string& p = program.path;
        const bool drive =
            p.size() >= 3 && lower(p[0]) >= u'a' && lower(p[0]) <= u'z' && p[1] == u':' && isSeparator(p[2]);
        const bool share = p.size() >= 3 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]);
        check(drive || share);
        if (line.front() != u'"') check(p.find_first_of(u" \t") == std::u16string::npos);
    }

    // Arguments after the program never change it.
    for (std::u16string_view tail : {u" /x", u"\t\"C:\\other.exe\"", u" "}) {
        const Program longer = commandline::programOf(std::u16string(line) + std::u16string(tail));
        check(longer.kind == program.kind && longer.path == program.path);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string line = unitsOf(data, size);
    checkProgram(line);
    checkSystemFile(line);
    // The same text as a quoted program name.
    checkProgram(u"\"" + line + u"\" /s");
    return 0;
}
