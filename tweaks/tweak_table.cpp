// Reading the tweak rows' actions, the registry-file text of a row, and the temporary file's
// name and line ends.
#include "tweaks/tweak_table.h"

#include "support/utf16.h"
#include "support/utf8.h"
#include "tweaks/tweak_rows.h"

#include <cstdio>

namespace tweaktable {

const TweakAction* tweakAction(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return nullptr;
    const tweakrows::TweakRow* row = tweakrows::tweakRow(category, index);
    return row != nullptr ? &row->action : nullptr;
}

namespace {

void appendUtf8(std::string& out, const char16_t* text) {
    if (text != nullptr) out += utf16::toUtf8(std::u16string_view(text));
}

bool sameKey(const FileValue& a, const FileValue& b) {
    return a.root == b.root && std::u16string_view(a.subKey) == std::u16string_view(b.subKey);
}

} // namespace

std::string regFileText(const TweakAction& action, bool on) {
    if (action.kind != ActionKind::RegistryFile || action.fileValues == nullptr) return {};
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (int v = 0; v < action.fileValueCount; ++v) {
        const FileValue& value = action.fileValues[v];
        if (v == 0 || !sameKey(value, action.fileValues[v - 1])) {
            text +=
                value.root == RegRoot::LocalMachine ? "\n[HKEY_LOCAL_MACHINE\\" : "\n[HKEY_CURRENT_USER\\";
            appendUtf8(text, value.subKey);
            text += "]\n";
        }
        if (!on && value.off == FileOff::Keep) continue;
        text += '"';
        appendUtf8(text, value.valueName);
        text += "\"=";
        if (!on && value.off == FileOff::Delete) {
            text += '-';
        } else if (value.type == ValueType::Dword) {
            char number[16];
            std::snprintf(number, sizeof(number), "dword:%08x",
                          static_cast<unsigned>(on ? value.onDword : value.offDword));
            text += number;
        } else {
            text += '"';
            appendUtf8(text, on ? value.onText : value.offText);
            text += '"';
        }
        text += '\n';
    }
    return text;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

std::u16string regTempFileName(std::u16string_view tempFolder, unsigned long processId,
                               unsigned long tickCount) {
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "varnhold_%lu_%lu.reg", processId, tickCount);
    std::u16string name(tempFolder);
    for (const char* p = numbers; *p != '\0'; ++p) name.push_back(static_cast<char16_t>(*p));
    if (name.size() >= 260) return {};
    return name;
}

} // namespace tweaktable
