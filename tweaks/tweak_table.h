// The shapes of what a tweak writes: registry values and system commands (categories 0..3), the
// registry-file values whose texts the registry layer applies (categories 4..6) and the network
// tweaks. The rows themselves are in tweaks/tweak_rows.cpp; the engine in tweak_actions_win32.cpp
// walks them.
// Portable: key and value names are UTF-16 code units (char16_t), so the data is the same natively
// and on Windows.
#pragma once

#include "registry/registry.h"
#include "support/utf16.h"

#include <cstdint>
#include <string>
#include <string_view>

struct NetworkTweakDef; // network/network_commands.h

namespace tweaktable {

// How one tweak is written.
enum class ActionKind : std::uint8_t {
    Values,       // registry values through the registry layer (`values`)
    Commands,     // system commands (`onCommands` / `offCommands`)
    NetworkTweak, // a network tweak's own write (`networkIndex`)
    RegistryFile, // the payload text of the state (`fileValues`), applied by the registry layer (4..6)
};

enum class ValueType : std::uint8_t { Dword, String };

// One registry value of a Values tweak. The on state writes the on column, the off state the off
// column. A value whose `offDeletesKey` is set is written by the on state only; the off state
// deletes the value (its result ignored) and then the key itself, and that deletion decides.
struct ValueWrite {
    RegRoot root;
    const char16_t* subKey;
    const char16_t* valueName; // u"" is the key's default value
    ValueType type;
    std::uint32_t onDword;
    std::uint32_t offDword;
    const char16_t* onText;  // String values only
    const char16_t* offText; // String values only
    // True: this write's result counts, and a failure stops the tweak there (later writes are not
    // made). False: the write is made and its result ignored.
    bool decides;
    bool offDeletesKey;

    std::uint32_t dword(bool on) const noexcept { return on ? onDword : offDword; }
    const char16_t* text(bool on) const noexcept { return on ? onText : offText; }
};

// One system command; `decides` as for ValueWrite.
struct CommandStep {
    const char16_t* commandLine;
    bool decides;
};

// What the off text of a registry file does with a value that the on text sets.
enum class FileOff : std::uint8_t {
    Write,  // sets the off column
    Delete, // deletes the value ("name"=-)
    Keep,   // leaves the value as it is (the line is not in the off text)
};

// One value line of a registry-file text. The texts of both states list the values in table order,
// one section per run of values under the same root and key.
struct FileValue {
    RegRoot root;
    const char16_t* subKey;
    const char16_t* valueName;
    ValueType type;
    std::uint32_t onDword;
    std::uint32_t offDword;
    const char16_t* onText;  // String values only
    const char16_t* offText; // String values with FileOff::Write only
    FileOff off;
};

struct TweakAction {
    ActionKind kind;
    const ValueWrite* values = nullptr;
    int valueCount = 0;
    const CommandStep* onCommands = nullptr;
    int onCommandCount = 0;
    const CommandStep* offCommands = nullptr;
    int offCommandCount = 0;
    int networkIndex = -1;                    // NetworkTweak: the index in the network list
    const FileValue* fileValues = nullptr;    // RegistryFile
    int fileValueCount = 0;                   //
    const NetworkTweakDef* network = nullptr; // NetworkTweak: how that network tweak is written
};

// The action of tweak (category, index) of categories 0..6, from its row; null for a category
// outside 0..6 or an index outside 0..7.
const TweakAction* tweakAction(int category, int index) noexcept;

// The complete registry-file text (REGEDIT5 header, single line feeds) of a RegistryFile action in
// one state: "[HKEY_...\key]" before each run of values under one key, an empty line between
// sections, and per value "name"=dword:xxxxxxxx (lower-case hexadecimal), "name"="text" or
// "name"=- (Delete); a Keep value has no line in the off text. Empty for any other kind.
std::string regFileText(const TweakAction& action, bool on);

// Walks a tweak's steps the way the engine does: every step is run in order; a failing deciding
// step ends the walk with false; true when no deciding step failed.
template <class Step, class Run> bool runSteps(const Step* steps, int count, Run&& run) {
    for (int i = 0; i < count; ++i) {
        const bool ok = run(steps[i]);
        if (steps[i].decides && !ok) return false;
    }
    return true;
}

// The power scheme that "Ultimate power plan" activates, and the balanced one it returns to.
inline constexpr const char16_t* ultimateSchemeGuid = u"e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr const char16_t* balancedSchemeGuid = u"381b4222-f694-41f0-9685-ff5bb260df2e";

// The header of a text made of several payloads.
inline constexpr std::string_view joinedRegHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// More payloads than this in one batch are not collected.
inline constexpr int maxBatchPayloads = 16;

// Collects the payloads of a batch into `out` (room for maxBatchPayloads): for t = 0 .. count - 1,
// lookup(t, states[t]) is kept when not null; the walk stops once maxBatchPayloads are kept.
// Returns the number kept.
template <class Lookup> int collectBatch(Lookup&& lookup, const bool* states, int count, const char** out) {
    int kept = 0;
    for (int t = 0; t < count && kept < maxBatchPayloads; ++t) {
        const char* payload = lookup(t, states[t]);
        if (payload != nullptr) out[kept++] = payload;
    }
    return kept;
}

// A table text as a std::wstring (each UTF-16 unit copied into one wchar_t).
using utf16::wide;

// The text with a carriage return inserted before every line feed that lacks one (a line feed at
// the very start gets one too): what the registry file on disk holds, before UTF-16 conversion.
std::string withCrLf(std::string_view text);

// The file name of a temporary registry file: temporary folder (ending in a backslash), then
// "varnhold_<process id>_<tick count>.reg". Empty when the result would not fit in 260 characters
// with its terminating zero.
std::u16string regTempFileName(std::u16string_view tempFolder, unsigned long processId,
                               unsigned long tickCount);

} // namespace tweaktable
