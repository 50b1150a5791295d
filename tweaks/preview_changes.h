// What an apply run would change, listed before anything runs: for the categories Apply would
// write, every tweak whose wanted state differs from the probed one, with the registry values it
// would write (each one's current value from the registry as it is now, and the new one), the
// keys it would delete, the commands it would run and the values of its registry-file payload.
// The list is read on a job (PreviewModel below) through a ValueReader; texts are formatted here
// with the words the interface hands in, so the list stays free of any language. Portable.
#pragma once

#include "support/jobs.h"
#include "tweaks/probe_table.h"
#include "registry/registry.h"
#include "tweaks/tweak_table.h"
#include "tweaks/value_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tweaks {

// What a write would leave in a value.
struct PlannedValue {
    enum class Kind : std::uint8_t { Dword, Text, Deleted };
    Kind kind = Kind::Dword;
    std::uint32_t dword = 0;
    std::u16string text;
    bool operator==(const PlannedValue&) const = default;
};

enum class PreviewRowKind : std::uint8_t {
    Value,       // a registry value written or deleted
    KeyDeletion, // a registry key deleted
    Command,     // a system command run
};

struct PreviewRow {
    PreviewRowKind kind = PreviewRowKind::Value;
    RegRoot root = RegRoot::CurrentUser;
    std::u16string subKey;
    std::u16string valueName; // Value; empty is the key's default value
    RegValue current;         // Value: what the registry holds now
    PlannedValue next;        // Value: what the write leaves
    bool keyPresent = false;  // KeyDeletion: the key exists now
    std::u16string command;   // Command: the command line as the run starts it
};

// One tweak whose state would change.
struct PreviewTweak {
    int category = 0;
    int index = 0;
    bool on = false; // the state the run would give it
    tweaktable::ActionKind kind = tweaktable::ActionKind::Values;
    std::vector<PreviewRow> rows; // in the order the run writes them
};

using PreviewList = std::vector<PreviewTweak>;

// The preview of a run over `categories` (0..6, in run order; others are skipped, a category named
// twice is listed once): each tweak whose `wanted` state differs from `current` (the probe), in
// category then tweak order. A value that the off state of a registry-file payload leaves alone
// is not listed; a network tweak lists its global values (the copy under the active adapter's
// interface key is found when writing). Reads the current values through `reader`.
PreviewList buildPreview(const std::vector<int>& categories, const TweakStateGrid& current,
                         const TweakStateGrid& wanted, ValueReader& reader);

// The words a formatted row uses, in the interface's language.
struct PreviewWords {
    const char* notSet = "(not set)";
    const char* deleted = "(deleted)";
    const char* otherType = "(other type)";
    const char* unreadable = "(unreadable)";
    const char* defaultValue = "(default)";
    const char* keyPresent = "(key present)";
    const char* keyAbsent = "(no key)";
    const char* keyDeleted = "(key deleted)";
};

// "1 (0x00000001)".
std::string dwordText(std::uint32_t value);
// The text in double quotes, UTF-8; control characters (and lone surrogates) as \uXXXX.
std::string quotedText(std::u16string_view text);
// "HKCU\<key>\<name>" (the default value named by the words), "HKLM\<key>" for a key deletion,
// the command line for a command.
std::string rowTarget(const PreviewRow& row, const PreviewWords& words);
// The current and the new value as shown; empty for a command.
std::string currentText(const PreviewRow& row, const PreviewWords& words);
std::string newText(const PreviewRow& row, const PreviewWords& words);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8Of(std::u16string_view text);

// The preview list of what the next Apply would change, kept up to date while preview mode is on.
// UI thread only: update is called once per frame and never waits; the reads run on a job.
class PreviewModel {
public:
    // The reader and the job service must outlive the model's jobs.
    PreviewModel(ValueReader& reader, jobs::JobService& jobs);
    PreviewModel(const PreviewModel&) = delete;
    PreviewModel& operator=(const PreviewModel&) = delete;

    // Folds in a finished read; in preview mode starts a read when what is asked (the categories,
    // the probed and the wanted states) differs from what the list was read for, one read at a
    // time. Out of preview mode the list is dropped and nothing is read.
    void update(bool previewOn, const std::vector<int>& categories, const TweakStateGrid& current,
                const TweakStateGrid& wanted);

    bool active() const noexcept { return active_; }
    // The list is not (yet) the one for what was last asked: a read is in flight or due.
    bool reading() const noexcept { return active_ && (job_.valid() || !fresh_); }
    // A list was read since preview mode came on (possibly for an older request while reading).
    bool hasList() const noexcept { return hasList_; }
    const PreviewList& list() const noexcept { return list_; }
    // Reads started so far (tests).
    int readsStarted() const noexcept { return readsStarted_; }

private:
    struct Request {
        std::vector<int> categories;
        TweakStateGrid current{};
        TweakStateGrid wanted{};
        bool operator==(const Request&) const = default;
    };
    struct Outcome {
        PreviewList list;
        bool done = false;
    };
    void startRead();

    ValueReader& reader_;
    jobs::JobService& jobs_;
    bool active_ = false;
    Request asked_;   // what the page asks for now
    Request reading_; // what the job in flight (or the list) was started for
    jobs::Job<Outcome> job_;
    PreviewList list_;
    bool hasList_ = false;
    bool fresh_ = false; // list_ is for asked_
    int readsStarted_ = 0;
};

} // namespace tweaks
