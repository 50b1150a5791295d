// Registry-file reader for the values an import will change.
#include "registry/reg_text.h"
#include "support/ascii.h"

#include <optional>

namespace regtext {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii::upper(text[i]) != prefix[i]) return false;
    }
    return true;
}

namespace {

struct Section {
    bool localMachine = false;
    std::string subKey;
};

// A "[...]" line: the section it opens, or none (key deletion, unknown root, no closing bracket).
// reg.exe accepts the root names in any letter case, so they are matched that way here.
std::optional<Section> sectionOf(std::string_view line) {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos || line.size() < 2 || line[1] == '-') return std::nullopt;
    const std::string_view name = line.substr(1, close - 1);
    static constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE\\";
    static constexpr std::string_view kUser = "HKEY_CURRENT_USER\\";
    if (startsWithNoCase(name, kMachine)) return Section{true, std::string(name.substr(kMachine.size()))};
    if (startsWithNoCase(name, kUser)) return Section{false, std::string(name.substr(kUser.size()))};
    return std::nullopt;
}

// A line starting with a double quote: the unescaped name up to the closing quote, if any.
// `end` receives the position just after the closing quote.
std::optional<std::string> quotedName(std::string_view line, std::size_t* end = nullptr) {
    std::string name;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (end != nullptr) *end = i + 1;
            return name;
        }
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            name.push_back(line[++i]);
            continue;
        }
        name.push_back(c);
    }
    return std::nullopt;
}

// Calls `line` for every line of the text (split at line feeds, a carriage return before the
// feed removed); stops and returns false as soon as `line` does.
template <class Line> bool eachLine(std::string_view text, Line&& line) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) feed = text.size();
        std::string_view current = text.substr(start, feed - start);
        start = feed + 1;
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        if (!line(current)) return false;
    }
    return true;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool hexDigit(char c, std::uint32_t& value) {
    if (c >= '0' && c <= '9')
        value = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        value = static_cast<std::uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// "dword:" and one to eight hexadecimal digits, nothing else.
std::optional<std::uint32_t> dwordOf(std::string_view data) {
    static constexpr std::string_view kDword = "dword:";
    if (!startsWithNoCase(data, "DWORD:")) return std::nullopt;
    const std::string_view digits = data.substr(kDword.size());
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (!hexDigit(c, digit)) return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

// A section line that opens a key to write: root, the key below it, a closing bracket at the end.
std::optional<Section> writableSectionOf(std::string_view line) {
    if (line.size() < 2 || line.back() != ']' || line.find(']') != line.size() - 1) return std::nullopt;
    std::optional<Section> section = sectionOf(line);
    if (!section) return std::nullopt;
    const std::string& key = section->subKey;
    if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos)
        return std::nullopt;
    return section;
}

// A value line of a section: the change it makes, or none when it is not understood.
std::optional<Edit> valueEditOf(std::string_view line, const Section& section) {
    Edit edit;
    edit.localMachine = section.localMachine;
    edit.subKey = section.subKey;
    std::size_t after = 0;
    if (line.front() == '"') {
        std::optional<std::string> name = quotedName(line, &after);
        if (!name) return std::nullopt;
        edit.valueName = std::move(*name);
    } else if (line.front() == '@') {
        after = 1;
    } else {
        return std::nullopt;
    }
    if (after >= line.size() || line[after] != '=') return std::nullopt;
    const std::string_view data = line.substr(after + 1);
    if (data == "-") {
        edit.kind = EditKind::DeleteValue;
    } else if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        std::optional<std::string> text = quotedName(data, &end);
        if (!text || end != data.size()) return std::nullopt;
        edit.kind = EditKind::SetString;
        edit.text = std::move(*text);
    } else if (const std::optional<std::uint32_t> value = dwordOf(data)) {
        edit.kind = EditKind::SetDword;
        edit.dword = *value;
    } else {
        return std::nullopt;
    }
    return edit;
}

} // namespace

std::optional<std::vector<Edit>> parseEdits(std::string_view text) {
    static constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
    std::vector<Edit> edits;
    std::optional<Section> section;
    bool first = true;
    const bool understood = eachLine(text, [&](std::string_view line) {
        if (first) {
            first = false;
            return line == kHeader;
        }
        if (blank(line) || line.front() == ';') return true;
        if (line.front() == '[') {
            section = writableSectionOf(line);
            if (!section) return false;
            Edit edit;
            edit.localMachine = section->localMachine;
            edit.subKey = section->subKey;
            edits.push_back(std::move(edit));
            return true;
        }
        if (!section) return false;
        std::optional<Edit> edit = valueEditOf(line, *section);
        if (!edit) return false;
        edits.push_back(std::move(*edit));
        return true;
    });
    if (!understood || first) return std::nullopt;
    return edits;
}

std::vector<NamedValue> namedValues(std::string_view text) {
    std::vector<NamedValue> values;
    std::optional<Section> section;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) feed = text.size();
        std::string_view line = text.substr(start, feed - start);
        start = feed + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        if (line.front() == '[') {
            section = sectionOf(line);
        } else if (!section) {
            continue;
        } else if (line.front() == '"') {
            if (auto name = quotedName(line))
                values.push_back({section->localMachine, section->subKey, *name});
        } else if (line.size() >= 2 && line[0] == '@' && line[1] == '=') {
            values.push_back({section->localMachine, section->subKey, std::string()});
        }
    }
    return values;
}

} // namespace regtext
