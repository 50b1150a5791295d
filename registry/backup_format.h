// The text format of backup.dat and the key under which the backup store files a record.
// Portable: no Windows headers; names are UTF-8 here, UTF-16 code units in backupKey.
//
// One record per line, UTF-8, fields separated by '|', no escaping, each line ending with a
// single line feed:
//   root ("M", "U" or "H") | subKey | valueName (empty: default value) | type (decimal, -1: absent) | data
// where data is lower-case hexadecimal, two digits per byte, no separators. "M" is
// HKEY_LOCAL_MACHINE, "U" the current user, "H" HKEY_USERS: the subkey's first level then names
// the hive (a user's SID, or the mount name of the default user hive) and the rest is the key in
// that hive. Every other first field means the current user, as it always did; files written
// before the "H" root hold only "M" and "U" lines, and a run that does not write other users'
// hives writes no "H" line.
//
// A key that did not exist before the program created it has a line of its own with a sixth
// field, the marker "key":
//   root | subKey | (empty) | -1 | (empty) | key
// Fields after the fifth were always ignored, so a build that predates the marker reads such a
// line as "the key's default value did not exist", which is true of a key that did not exist
// either: restoring it there deletes nothing but that default value. Any other sixth field, and
// any seventh, is ignored.
//
// When a file holds several lines for one value (or one key), the first is the original: every
// later one was recorded after the value had been changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace backup {

// Registry type recorded for a value (or key) that did not exist.
inline constexpr std::int32_t kAbsentType = -1;

// The sixth field of a created key's line.
inline constexpr std::string_view kCreatedKeyMarker = "key";

// One record as it stands in a line of the file.
struct LineRecord {
    bool localMachine = false; // "M"; every other first field means the current user
    std::string subKey;        // UTF-8
    std::string valueName;     // UTF-8, empty for the key's default value
    std::int32_t type = kAbsentType;
    std::vector<std::uint8_t> data;
    bool createdKey = false; // the line records a key that did not exist (the marker field)
    bool users = false;      // "H": HKEY_USERS, the subkey starts with the hive's name
                             // (localMachine is then false)

    bool operator==(const LineRecord&) const = default;
};

// Lower-case hexadecimal, two digits per byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);

// Decodes pair by pair from the start. Stops at the first pair that is not two lower-case
// hexadecimal digits (upper case stops it too) and ignores a final single digit.
std::vector<std::uint8_t> hexDecode(std::string_view digits);

// C library atoi rules (leading white space, optional sign, digits; no digits gives 0), except
// that a value outside the 32-bit range saturates instead of being undefined.
std::int32_t parseType(std::string_view field);

// One line without its line feed. A line of fewer than four fields is no record.
std::optional<LineRecord> parseLine(std::string_view line);

// True when a name can stand in a field: no '|' and no line feed.
bool fieldSafe(std::string_view text);

// The record's line including its final line feed. The names must be fieldSafe.
std::string formatLine(const LineRecord& record);

// The lines of a file that ended with their line feed, in order, without the line feed.
// A last piece without a line feed is a torn write (the process or machine stopped while the
// line was written) and is left out: it must never restore anything.
std::vector<std::string_view> completeLines(std::string_view content);

// Length of the part of the content up to and including its last line feed (0 when it has
// none): what remains after cutting off a torn last line.
std::size_t completeLength(std::string_view content);

// The records of a whole file in file order (a value may appear more than once; the first line
// is the one the store keeps).
std::vector<LineRecord> parseFile(std::string_view content);

// Where a record's key lives; the characters are the lines' root fields.
enum class Root : char { CurrentUser = 'U', LocalMachine = 'M', Users = 'H' };

// The record's root.
Root rootOf(const LineRecord& record) noexcept;

// The root letter and "|", the subkey lower-cased, "|", the value name lower-cased; lower-casing
// is the C library's towlower applied to each UTF-16 code unit. "H|" sorts before "M|" and "U|",
// so a store that keeps its records in key order puts other users' hives back first.
std::u16string backupKey(Root root, std::u16string_view subKey, std::u16string_view valueName);
// backupKey(localMachine ? Root::LocalMachine : Root::CurrentUser, ...).
std::u16string backupKey(bool localMachine, std::u16string_view subKey, std::u16string_view valueName);

// How a record is named in the history log: "HKLM\<subKey>", "HKCU\..." or "HKU\<hive>\..." and,
// for a value, " : <name>" ("(default)" for the key's default value); a created key ends in
// " (key)". Control characters are shown as '?', so the name stays on its line.
std::string recordName(const LineRecord& record);

// The history line (without stamp and line feed) for records a restore left alone because the
// program does not write them: "Restore skipped <n> record(s) not written by Varnhold: <names>",
// the names joined by "; ", at most `shown` of them followed by "; and <k> more".
std::string skippedLine(const std::vector<std::string>& names, std::size_t shown = 20);

} // namespace backup
