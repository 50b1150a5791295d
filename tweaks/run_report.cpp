#include "tweaks/run_report.h"

#include "support/utf16.h"
#include "support/utf8.h"
#include "tweaks/catalogue.h"

#include <cstdint>

namespace runreport {

namespace {

constexpr std::uint32_t replacement = 0xFFFD;

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

void appendField(std::string& out, const char* name, const std::string& jsonValue, bool last = false) {
    out += "  \"";
    out += name;
    out += "\": ";
    out += jsonValue;
    out += last ? "\n" : ",\n";
}

const char* flag(bool on) {
    return on ? "true" : "false";
}

std::string entryText(const Entry& entry) {
    std::string text = "{\"category\": " + std::to_string(entry.category);
    text += ", \"categoryName\": " + jsonString(categoryLogName(entry.category));
    text += ", \"index\": " + std::to_string(entry.index);
    text += ", \"name\": " + jsonString(entry.name);
    text += ", \"wanted\": ";
    text += entry.hasWanted ? flag(entry.wanted) : "null";
    text += ", \"before\": ";
    text += flag(entry.before);
    text += ", \"after\": ";
    text += flag(entry.after);
    text += ", \"result\": \"";
    text += resultName(entry.result);
    text += '"';
    if (!entry.hive.empty()) text += ", \"hive\": " + jsonString(entry.hive);
    text += '}';
    return text;
}

std::string nameOf(int category, int index) {
    if (index < 0 || index >= tweakCount(category)) return {};
    const char* name = tweak(category, index).name;
    return name ? name : "";
}

bool at(const TweakStateGrid& grid, int category, int index) {
    return grid[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)];
}

} // namespace

const char* modeName(Mode mode) noexcept {
    switch (mode) {
    case Mode::Apply:
        return "apply";
    case Mode::Check:
        return "check";
    case Mode::Restore:
        return "restore";
    }
    return "";
}

const char* resultName(Result result) noexcept {
    switch (result) {
    case Result::Written:
        return "written";
    case Result::Failed:
        return "failed";
    case Result::Unchanged:
        return "unchanged";
    }
    return "";
}

std::string jsonString(std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = sequenceLength(utf8, i);
        if (length == 0) {
            utf8::append(out, replacement);
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(utf8.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string utf8Of(std::wstring_view text) {
    return utf16::toUtf8(text);
}

std::string reportText(const Report& report) {
    int written = 0, failed = 0, unchanged = 0, differ = 0;
    for (const Entry& entry : report.entries) {
        written += entry.result == Result::Written ? 1 : 0;
        failed += entry.result == Result::Failed ? 1 : 0;
        unchanged += entry.result == Result::Unchanged ? 1 : 0;
        differ += entry.hasWanted && entry.after != entry.wanted ? 1 : 0;
    }
    std::string text = "{\n";
    appendField(text, "app", jsonString("Varnhold"));
    appendField(text, "version", jsonString(report.version));
    appendField(text, "time", jsonString(report.time));
    appendField(text, "mode", jsonString(modeName(report.mode)));
    appendField(text, "profile", report.profile.empty() ? "null" : jsonString(report.profile));
    appendField(text, "exitCode", std::to_string(report.exitCode));
    appendField(text, "error", report.error.empty() ? "null" : jsonString(report.error));
    appendField(text, "written", std::to_string(written));
    appendField(text, "failed", std::to_string(failed));
    appendField(text, "unchanged", std::to_string(unchanged));
    appendField(text, "differ", std::to_string(differ));
    if (report.restored >= 0) appendField(text, "restored", std::to_string(report.restored));
    if (report.skipped >= 0) appendField(text, "skipped", std::to_string(report.skipped));
    if (report.allUsers) {
        appendField(text, "allUsers", "true");
        std::string hives = "[";
        for (std::size_t i = 0; i < report.hives.size(); ++i) {
            if (i > 0) hives += ", ";
            hives += "{\"hive\": " + jsonString(report.hives[i].hive) +
                     ", \"loaded\": " + flag(report.hives[i].loaded) + "}";
        }
        hives += "]";
        appendField(text, "hives", hives);
    }
    if (report.entries.empty()) {
        appendField(text, "tweaks", "[]", true);
    } else {
        text += "  \"tweaks\": [\n";
        for (std::size_t i = 0; i < report.entries.size(); ++i) {
            text += "    " + entryText(report.entries[i]);
            text += i + 1 < report.entries.size() ? ",\n" : "\n";
        }
        text += "  ]\n";
    }
    text += "}\n";
    return text;
}

std::vector<Entry> applyEntries(const std::vector<tweaks::ApplyItem>& items, const TweakStateGrid& before,
                                const TweakStateGrid& after, const TweakStateGrid& failed) {
    std::vector<Entry> entries;
    for (const tweaks::ApplyItem& item : items) {
        if (item.category < 0 || item.category >= tweakCategoryCount) continue;
        const int count = static_cast<int>(item.states.size()) < maxTweaksPerCategory
                              ? static_cast<int>(item.states.size())
                              : maxTweaksPerCategory;
        for (int i = 0; i < count; ++i) {
            Entry entry;
            entry.category = item.category;
            entry.index = i;
            entry.name = static_cast<std::size_t>(i) < item.names.size()
                             ? item.names[static_cast<std::size_t>(i)]
                             : nameOf(item.category, i);
            entry.wanted = item.states[static_cast<std::size_t>(i)] != 0;
            entry.before = at(before, item.category, i);
            entry.after = at(after, item.category, i);
            if (at(failed, item.category, i))
                entry.result = Result::Failed;
            else
                entry.result = entry.before != entry.wanted ? Result::Written : Result::Unchanged;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::vector<Entry> checkEntries(const profilecheck::Outcome& outcome) {
    std::vector<Entry> entries;
    for (const profilecheck::Item& item : outcome.items) {
        Entry entry;
        entry.category = item.category;
        entry.index = item.index;
        entry.name = nameOf(item.category, item.index);
        entry.wanted = item.wanted;
        entry.before = item.found;
        entry.after = item.found;
        entry.result = Result::Unchanged;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<Entry> restoreEntries(const TweakStateGrid& before, const TweakStateGrid& after) {
    std::vector<Entry> entries;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const int count = tweakCount(c) < maxTweaksPerCategory ? tweakCount(c) : maxTweaksPerCategory;
        for (int i = 0; i < count; ++i) {
            if (at(before, c, i) == at(after, c, i)) continue;
            Entry entry;
            entry.category = c;
            entry.index = i;
            entry.name = nameOf(c, i);
            entry.hasWanted = false;
            entry.before = at(before, c, i);
            entry.after = at(after, c, i);
            entry.result = Result::Written;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace runreport
