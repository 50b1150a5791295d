// The program's small INI files (settings.ini, report.ini, tools.ini, services.ini) as whole
// texts. A save never edits a file in place: it takes the old file's text, sets its keys in one
// section, and the whole new text replaces the old file in one step, so a reader (or a process
// killed in the middle of a save) sees the old file or the new one. Everything else the old file
// held (other sections, other keys, comments) is kept line for line, as the profile functions
// keep it.
//
// The text rules are portable and work on UTF-16 units (std::u16string, as Windows has them).
// Reading stays with the profile functions, which read both encodings written here: the system's
// ANSI code page (plain ASCII as the program's own values are) and UTF-16 LE with a byte order
// mark. The Windows-only part reads the old file and writes the new one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ini {

// One key and the value to write for it.
struct Entry {
    std::u16string key;
    std::u16string value;
    bool operator==(const Entry&) const = default;
};
using Entries = std::vector<Entry>;

// How a file's bytes are encoded, told by its first bytes.
enum class Encoding {
    Narrow,  // no byte order mark: the system's ANSI code page (plain ASCII as the program writes it)
    Utf8,    // EF BB BF
    Utf16Le, // FF FE
    Utf16Be, // FE FF
};
Encoding encodingOf(std::string_view bytes) noexcept;

// The text of a file as UTF-16 units (the byte order mark dropped; an odd last byte of UTF-16
// dropped; invalid UTF-8 sequences each give U+FFFD). Narrow bytes each give the unit of their
// value, whatever the code page: the text rules only look at ASCII, so a narrow file goes through
// them byte for byte (narrowBytes gives the bytes back).
std::u16string decodeText(std::string_view bytes, Encoding encoding);

// `text` with the keys of `entries` set in `section`, the way WritePrivateProfileString sets them
// one by one:
//   - lines are split at line feeds (a carriage return before one is dropped) and written back
//     with CR LF;
//   - a section line is "[name]" after optional blanks; names and keys compare without regard to
//     ASCII letter case, keys and names trimmed of blanks; the first section of the name is the
//     one read, so it is the one written;
//   - an entry whose key is in that section replaces the first such line with "key=value", in its
//     place; the others are added in their order after the section's last non-empty line;
//   - without the section, "[section]" and all entries are added at the end of the text;
//   - every other line is kept as it was.
// A carriage return or line feed inside a key or value would make a line of its own: each is
// written as a space.
std::u16string setValues(std::u16string_view text, std::u16string_view section, const Entries& entries);

// True when every unit is below 0x80.
bool isAscii(std::u16string_view text) noexcept;

// Units below 0x100 as the bytes of their values (the inverse of decoding narrow bytes); a unit
// above is written as '?'.
std::string narrowBytes(std::u16string_view units);
// UTF-16 LE after the mark FF FE.
std::string utf16Bytes(std::u16string_view text);

// ---- Windows only ----

// Sets `entries` in `section` of the INI file at `path` and writes the whole file again: the old
// file is read (a missing one is empty), its keys set (setValues), and the new text goes to a
// new file beside it that then replaces it in one step (safefile::writeAtomically). A file without
// a byte order mark stays so, every byte of the lines it keeps as it was, as long as the system's ANSI
// code page holds the new keys and values exactly; otherwise, and for a file that had a mark, the
// new file is UTF-16 LE with its mark. Writers of this process take turns, so two saves of one
// file never lose each other's keys.
// False, with the old file as it was, when the old file cannot be read (not a plain file with one
// link, too large, a read failure) or the new one cannot be written. Each written file is noted
// to the write hook ("file").
bool writeValues(const std::wstring& path, std::wstring_view section,
                 const std::vector<std::pair<std::wstring, std::wstring>>& entries) noexcept;

} // namespace ini
