// Registry-file reader for the values an import will change.
#include "tweaks/reg_text.h"

#include <optional>

namespace regtext {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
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
std::optional<std::string> quotedName(std::string_view line) {
    std::string name;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return name;
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            name.push_back(line[++i]);
            continue;
        }
        name.push_back(c);
    }
    return std::nullopt;
}

} // namespace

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
