#include "tweaks/preview_changes.h"

#include "network/network_commands.h"
#include "support/utf16.h"
#include "support/utf8.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tweaks {

namespace {

using tweaktable::ActionKind;
using tweaktable::FileOff;
using tweaktable::ValueType;

PlannedValue plannedDword(std::uint32_t value) {
    PlannedValue planned;
    planned.kind = PlannedValue::Kind::Dword;
    planned.dword = value;
    return planned;
}

PlannedValue plannedText(const char16_t* text) {
    PlannedValue planned;
    planned.kind = PlannedValue::Kind::Text;
    planned.text = text;
    return planned;
}

PlannedValue plannedDeletion() {
    PlannedValue planned;
    planned.kind = PlannedValue::Kind::Deleted;
    return planned;
}

// Collects the rows of one tweak, reading each value's current state as it goes.
class RowList {
public:
    RowList(ValueReader& reader, std::vector<PreviewRow>& rows) : reader_(reader), rows_(rows) {}

    void value(RegRoot root, const char16_t* subKey, const char16_t* name, PlannedValue next) {
        PreviewRow row;
        row.kind = PreviewRowKind::Value;
        row.root = root;
        row.subKey = subKey;
        row.valueName = name;
        row.current = reader_.read(root, row.subKey, row.valueName);
        row.next = std::move(next);
        rows_.push_back(std::move(row));
    }
    void keyDeletion(RegRoot root, const char16_t* subKey) {
        PreviewRow row;
        row.kind = PreviewRowKind::KeyDeletion;
        row.root = root;
        row.subKey = subKey;
        row.keyPresent = reader_.keyExists(root, row.subKey);
        rows_.push_back(std::move(row));
    }
    void command(std::u16string line) {
        PreviewRow row;
        row.kind = PreviewRowKind::Command;
        row.command = std::move(line);
        rows_.push_back(std::move(row));
    }

private:
    ValueReader& reader_;
    std::vector<PreviewRow>& rows_;
};

std::u16string narrowUnits(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

void valueRows(const tweaktable::TweakAction& action, bool on, RowList& rows) {
    for (int v = 0; v < action.valueCount; ++v) {
        const tweaktable::ValueWrite& write = action.values[v];
        if (!on && write.offDeletesKey) {
            // The value goes first (the store records it), then the key itself.
            rows.value(write.root, write.subKey, write.valueName, plannedDeletion());
            rows.keyDeletion(write.root, write.subKey);
        } else if (write.type == ValueType::Dword) {
            rows.value(write.root, write.subKey, write.valueName, plannedDword(write.dword(on)));
        } else if (const char16_t* text = write.text(on)) {
            rows.value(write.root, write.subKey, write.valueName, plannedText(text));
        }
    }
}

void commandRows(const tweaktable::TweakAction& action, bool on, RowList& rows) {
    const tweaktable::CommandStep* steps = on ? action.onCommands : action.offCommands;
    const int count = on ? action.onCommandCount : action.offCommandCount;
    for (int i = 0; i < count; ++i) rows.command(steps[i].commandLine);
}

void fileRows(const tweaktable::TweakAction& action, bool on, RowList& rows) {
    for (int v = 0; v < action.fileValueCount; ++v) {
        const tweaktable::FileValue& value = action.fileValues[v];
        if (!on && value.off == FileOff::Keep) continue; // the off text has no line for it
        if (!on && value.off == FileOff::Delete) {
            rows.value(value.root, value.subKey, value.valueName, plannedDeletion());
            continue;
        }
        if (value.type == ValueType::Dword) {
            rows.value(value.root, value.subKey, value.valueName,
                       plannedDword(on ? value.onDword : value.offDword));
        } else if (const char16_t* text = on ? value.onText : value.offText) {
            rows.value(value.root, value.subKey, value.valueName, plannedText(text));
        }
    }
}

void networkRows(const tweaktable::TweakAction& action, bool on, RowList& rows) {
    const NetworkTweakDef* def = action.network ? action.network : networkTweakDef(action.networkIndex);
    if (def == nullptr) return;
    switch (def->kind) {
    case NetworkTweakKind::NoDelay:
    case NetworkTweakKind::Dword:
        for (int v = 0; v < def->valueCount && v < 2; ++v) {
            const NetworkDword& value = def->values[v];
            rows.value(RegRoot::LocalMachine, value.subKey, value.valueName,
                       plannedDword(on ? value.onValue : value.offValue));
        }
        break;
    case NetworkTweakKind::Command:
        rows.command(narrowUnits(tcpAutotuningCommand(on)));
        break;
    case NetworkTweakKind::AdapterProperty: {
        std::vector<std::wstring> keywords;
        for (int k = 0; k < def->keywordCount && k < 2; ++k)
            keywords.emplace_back(def->keywords[k],
                                  def->keywords[k] + std::char_traits<char16_t>::length(def->keywords[k]));
        // Switching the tweak on disables the property.
        const std::wstring line = adapterPropertyCommand(keywords, !on);
        if (!line.empty()) rows.command(narrowUnits(line));
        break;
    }
    }
}

// Walks the text's code points: each one and true, or a lone surrogate's unit and false.
template <class Visit> void forEachCodePoint(std::u16string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const utf16::Decoded d = utf16::decodeAt(text, i);
        const bool lone = d.length == 1 && utf16::isSurrogate(text[i]);
        visit(lone ? static_cast<char32_t>(text[i]) : d.code, !lone);
        i += d.length;
    }
}

std::string rootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? "HKLM" : "HKCU";
}

} // namespace

PreviewList buildPreview(const std::vector<int>& categories, const TweakStateGrid& current,
                         const TweakStateGrid& wanted, ValueReader& reader) {
    PreviewList list;
    std::vector<int> seen;
    for (int category : categories) {
        if (category < 0 || category >= tweakCategoryCount) continue;
        if (std::find(seen.begin(), seen.end(), category) != seen.end()) continue;
        seen.push_back(category);
        const auto c = static_cast<std::size_t>(category);
        for (int index = 0; index < std::min(tweakCount(category), maxTweaksPerCategory); ++index) {
            const auto i = static_cast<std::size_t>(index);
            if (wanted[c][i] == current[c][i]) continue;
            const tweaktable::TweakAction* action = tweaktable::tweakAction(category, index);
            if (action == nullptr) continue;
            PreviewTweak tweak;
            tweak.category = category;
            tweak.index = index;
            tweak.on = wanted[c][i];
            tweak.kind = action->kind;
            RowList rows(reader, tweak.rows);
            switch (action->kind) {
            case ActionKind::Values:
                valueRows(*action, tweak.on, rows);
                break;
            case ActionKind::Commands:
                commandRows(*action, tweak.on, rows);
                break;
            case ActionKind::RegistryFile:
                fileRows(*action, tweak.on, rows);
                break;
            case ActionKind::NetworkTweak:
                networkRows(*action, tweak.on, rows);
                break;
            }
            list.push_back(std::move(tweak));
        }
    }
    return list;
}

std::string dwordText(std::uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lu (0x%08lx)", static_cast<unsigned long>(value),
                  static_cast<unsigned long>(value));
    return text;
}

std::string quotedText(std::u16string_view text) {
    std::string out = "\"";
    forEachCodePoint(text, [&out](char32_t c, bool valid) {
        if (!valid || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            utf8::append(out, c);
        }
    });
    out += "\"";
    return out;
}

std::string utf8Of(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t c, bool valid) { utf8::append(out, valid ? c : U'\uFFFD'); });
    return out;
}

std::string rowTarget(const PreviewRow& row, const PreviewWords& words) {
    switch (row.kind) {
    case PreviewRowKind::Value:
        return rootName(row.root) + "\\" + utf8Of(row.subKey) + "\\" +
               (row.valueName.empty() ? std::string(words.defaultValue) : utf8Of(row.valueName));
    case PreviewRowKind::KeyDeletion:
        return rootName(row.root) + "\\" + utf8Of(row.subKey);
    case PreviewRowKind::Command:
        break;
    }
    return utf8Of(row.command);
}

std::string currentText(const PreviewRow& row, const PreviewWords& words) {
    switch (row.kind) {
    case PreviewRowKind::Value:
        switch (row.current.kind) {
        case ValueKind::Missing:
            return words.notSet;
        case ValueKind::Dword:
            return dwordText(row.current.dword);
        case ValueKind::Text:
            return quotedText(row.current.text);
        case ValueKind::Other:
            return words.otherType;
        case ValueKind::Unreadable:
            return words.unreadable;
        }
        break;
    case PreviewRowKind::KeyDeletion:
        return row.keyPresent ? words.keyPresent : words.keyAbsent;
    case PreviewRowKind::Command:
        break;
    }
    return {};
}

std::string newText(const PreviewRow& row, const PreviewWords& words) {
    switch (row.kind) {
    case PreviewRowKind::Value:
        switch (row.next.kind) {
        case PlannedValue::Kind::Dword:
            return dwordText(row.next.dword);
        case PlannedValue::Kind::Text:
            return quotedText(row.next.text);
        case PlannedValue::Kind::Deleted:
            return words.deleted;
        }
        break;
    case PreviewRowKind::KeyDeletion:
        return words.keyDeleted;
    case PreviewRowKind::Command:
        break;
    }
    return {};
}

// ---- PreviewModel ---------------------------------------------------------------------------

PreviewModel::PreviewModel(ValueReader& reader, jobs::JobService& jobs) : reader_(reader), jobs_(jobs) {}

void PreviewModel::update(bool previewOn, const std::vector<int>& categories, const TweakStateGrid& current,
                          const TweakStateGrid& wanted) {
    if (!previewOn) {
        if (!active_) return;
        active_ = false;
        job_.reset(); // a read in flight runs on to its end; its list is not wanted
        list_.clear();
        hasList_ = false;
        fresh_ = false;
        return;
    }
    active_ = true;
    if (asked_.categories != categories || asked_.current != current || asked_.wanted != wanted) {
        asked_.categories = categories;
        asked_.current = current;
        asked_.wanted = wanted;
        fresh_ = false;
    }
    if (job_.ready()) {
        std::optional<Outcome> outcome = job_.take();
        if (outcome && outcome->done) {
            list_ = std::move(outcome->list);
            hasList_ = true;
        }
        // A read that failed is not tried again until something else is asked.
        fresh_ = reading_ == asked_;
    }
    if (!job_.valid() && !fresh_) startRead();
}

void PreviewModel::startRead() {
    try {
        reading_ = asked_;
        ValueReader* reader = &reader_;
        job_ = jobs_.start<Outcome>([reader, request = reading_](const jobs::StopToken&) {
            return Outcome{buildPreview(request.categories, request.current, request.wanted, *reader), true};
        });
        ++readsStarted_;
    } catch (...) {
        // No memory for the request's copy: tried again on the next frame.
    }
}

} // namespace tweaks
