// Registry-file reader: any text reads without faults, names never span lines, line feeds read
// the same as carriage return plus line feed, and every value it names, written back as a
// section and a quoted name with its escapes, reads back as the same value. A text that is read
// into changes changes exactly the values it names, in the same order, so that recording the named
// values covers every change.
#include "fuzz_support.h"
#include "registry/reg_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzsupport::check;

// The value as a registry file writes it: its section, then the name quoted and escaped.
std::string written(const regtext::NamedValue& value) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[";
    text += value.localMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\";
    text += value.subKey;
    text += "]\r\n\"";
    for (char c : value.valueName) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text += "\"=-\r\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto values = regtext::namedValues(text);

    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(values.size() <= lines);
    for (const regtext::NamedValue& value : values) {
        check(value.subKey.find_first_of("\n]") == std::string::npos);
        check(value.valueName.find('\n') == std::string::npos);
        check(value.subKey.size() + value.valueName.size() <= text.size());
        const auto again = regtext::namedValues(written(value));
        check(again.size() == 1 && again[0] == value);
    }

    const auto edits = regtext::parseEdits(text);
    if (edits) {
        std::vector<regtext::NamedValue> changed;
        for (const regtext::Edit& edit : *edits)
            if (edit.kind != regtext::EditKind::CreateKey)
                changed.push_back({edit.localMachine, edit.subKey, edit.valueName});
        check(changed == values);
    }

    if (text.find('\r') == std::string_view::npos) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        check(regtext::namedValues(crlf) == values);
        check(regtext::parseEdits(crlf) == edits);
    }
    return 0;
}
