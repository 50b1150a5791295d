// Profiles: the toggle state of every tweak of the seven categories in a small JSON file. The
// export writes the current toggles; the import sets them and arms the next Apply for all seven
// categories (the tweaks model does both); the command-line mode applies a file directly. The
// text and the reading rules are portable; the file dialogs are in profile_win32.cpp.
#pragma once

#include "support/json.h"
#include "tweaks/catalogue.h"

#include <array>
#include <string>
#include <string_view>

namespace profile {

// The program's version text that an export writes into "version".
inline constexpr const char* programVersion = "2.6.8";
// The default file name the save dialog offers.
inline constexpr const wchar_t* defaultFileName = L"varnhold-profile.json";

// The toggle states of categories 0..6.
using ToggleStates = std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount>;

// The states one category's member of "tweaks" gives: the first `count` tweaks (at most eight).
struct CategoryStates {
    int count = 0;
    std::array<bool, maxTweaksPerCategory> on{};
};

// The exported text: "{", "app", "version", then "tweaks" with one line per category of 1/0
// states separated by ", ", each line ended by a single line feed, closing "}" and a line feed.
std::string profileText(const ToggleStates& states);

// The "tweaks" object of a parsed profile, or null when the root has no "tweaks" that is an object
// (a root that is not an object has none).
const JsonValue* profileTweaks(const JsonValue& root) noexcept;

// What the member named by `category` in decimal ("0" to "6") of a "tweaks" object says: an array
// gives its first elements (at most eight), element i on when asInt64 (default 0) is not zero;
// any other kind (or a missing member) gives a count of 0.
CategoryStates categoryStates(const JsonValue& tweaks, int category) noexcept;

// The result of reading a profile text for the import.
struct ImportResult {
    bool ok = false;     // the text is a profile: valid JSON whose root has a "tweaks" object
    ToggleStates states; // the toggles after the import (the given ones where the file says nothing)
    int changed = 0;     // toggles whose state differs from the given ones
};

// Reads `text` over the current toggles. Not ok: `states` is the given states unchanged.
ImportResult importProfileText(std::string_view text, const ToggleStates& current) noexcept;

// What the save dialog and the write of the chosen file gave.
struct SaveOutcome {
    bool chosen = false;  // a file name was chosen (false: the dialog was cancelled)
    bool written = false; // every byte reached the file
    std::string pathUtf8; // the chosen file
};
// What the open dialog and the read of the chosen file gave.
struct OpenOutcome {
    bool chosen = false; // a file was chosen
    std::string text;    // its bytes; empty when it could not be read
};

// Windows-only, UI thread (the dialogs are modal to `owner`, a window handle or null). Asks for a
// file name with the save dialog and writes `text` to it, replacing what it held.
SaveOutcome saveWithDialog(void* owner, const std::string& text) noexcept;
// Windows-only, UI thread. Asks for a file with the open dialog and reads all of it.
OpenOutcome openWithDialog(void* owner) noexcept;

// Windows-only. The whole of a profile file: a plain disk file of at most maxFileBytes. False (and
// no bytes) for anything else: a folder, a pipe, a console or a device (which could block the
// reading thread for ever), or a larger file (whose parsed tree would take many times its size in
// memory); the read also stops at the limit for a file that grows meanwhile.
inline constexpr long long maxFileBytes = 1 << 20;
bool readFile(const std::wstring& path, std::string& bytes) noexcept;

} // namespace profile
