// The report of a command-line run (--report OUT.json): what the run was, how it ended and, for
// every tweak it wrote or checked, the state it wanted, the state found before and after, and what
// happened to it. Records in, JSON text out; the command-line mode fills the records and puts the
// text in place. Portable.
#pragma once

#include "tweaks/apply_plan.h"
#include "tweaks/probe_table.h"
#include "tweaks/profile_check.h"

#include <string>
#include <string_view>
#include <vector>

namespace runreport {

enum class Mode { Apply, Check, Restore };

// What a run did to one tweak.
enum class Result {
    Written,   // written, and it did not read as wanted before the run
    Failed,    // its write (or its registry-file batch) failed
    Unchanged, // nothing changed it: a check, or a write of the state it already had
};

struct Entry {
    int category = 0;
    int index = 0;
    std::string name; // the catalogue's English name
    // The state the profile asks for; a restore asks for none (written as null).
    bool hasWanted = true;
    bool wanted = false;
    bool before = false; // probed before the run
    bool after = false;  // probed after the run (a check: the same probe)
    Result result = Result::Unchanged;
    // The user hive the entry is about (UTF-8 SID, or the default user hive's mount name) when a
    // run with --all-users wrote or checked another user's hive; empty for the running account's
    // own pass (written as no field at all).
    std::string hive;
};

// One hive of a run with --all-users besides the running account's own.
struct HiveStatus {
    std::string hive; // UTF-8
    bool loaded = false;
};

struct Report {
    std::string version; // the program's version text
    std::string time;    // the run's local time, "%Y-%m-%d %H:%M:%S" as in history.log
    Mode mode = Mode::Apply;
    std::string profile; // UTF-8 path of the profile; empty for a restore (written as null)
    int exitCode = 0;
    std::string error;             // why the input was refused; empty when it was not (written as null)
    int restored = -1;             // a restore: the originals put back; below 0 not written
    int skipped = -1;              // a restore: the records left alone (not a place the program
                                   // writes); below 0 not written
    bool allUsers = false;         // the run had --all-users: "allUsers" and "hives" are written
    std::vector<HiveStatus> hives; // with allUsers: the other hives, loaded or not
    std::vector<Entry> entries;
};

// "apply", "check", "restore"; "written", "failed", "unchanged".
const char* modeName(Mode mode) noexcept;
const char* resultName(Result result) noexcept;

// The text as a JSON string literal, quotes included: '"', '\\' and control characters escaped,
// bytes that are not well-formed UTF-8 replaced by U+FFFD, so the document is always valid.
std::string jsonString(std::string_view utf8);

// UTF-8 of a wide text (UTF-16 where wchar_t is 16 bits); unpaired surrogates become U+FFFD.
std::string utf8Of(std::wstring_view text);

// The whole document: one object with app, version, time, mode, profile, exitCode, error, the
// counts (written, failed, unchanged, and differ: entries whose state after the run is not the
// wanted one), restored and skipped for a restore, for a run with --all-users "allUsers": true and "hives"
// (one {"hive", "loaded"} object per hive; a hive that is not loaded was not written), and
// "tweaks", one object per entry on a line of its own (with "hive" when the entry has one).
// Single line feeds, ends with one.
std::string reportText(const Report& report);

// The entries of an apply: every tweak of the items in their order, with the probes taken before
// and after the run and the tweaks whose write failed. A tweak that did not fail is Written when
// `before` differed from the wanted state, else Unchanged.
std::vector<Entry> applyEntries(const std::vector<tweaks::ApplyItem>& items, const TweakStateGrid& before,
                                const TweakStateGrid& after, const TweakStateGrid& failed);

// The entries of a check: every tweak the profile names, before and after being the one probe,
// all Unchanged.
std::vector<Entry> checkEntries(const profilecheck::Outcome& outcome);

// The entries of a restore: every tweak of categories 0..6 whose probed state moved, as Written
// and without a wanted state.
std::vector<Entry> restoreEntries(const TweakStateGrid& before, const TweakStateGrid& after);

} // namespace runreport
