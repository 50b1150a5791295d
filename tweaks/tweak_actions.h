// What each tweak writes to the system when switched on or off. Runs on the apply run's
// background thread, in the command-line mode and (registry-file imports) on the UI thread for
// the RAM profile; never touches the toggles. What each tweak writes is its row's action
// (tweaks/tweak_rows.h, shapes in tweaks/tweak_table.h); regPayload and joinRegPayloads are
// portable, the rest is Windows-only.
#pragma once

#include <string>

// Writes one tweak's state of categories 0..6 as its row says: values, commands or network tweak
// (categories 0..3), a registry-file import of the tweak's payload (4..6); any other category or
// index: false.
bool applyTweak(int category, int index, bool on) noexcept;
// Writes the states of the first `count` tweaks of a registry-file category (4..6) as one import
// of at most 16 payloads. False when the category is not 4..6 or `states` is null; true without
// writing anything when no payload was collected.
bool applyRegBatch(int category, const bool* states, int count) noexcept;
// The registry-file text of one tweak in one state (built from its row on first use), or null
// when there is none. Portable.
const char* regPayload(int category, int index, bool on) noexcept;
// One registry-file text from several payloads: the joined header, then each payload without its
// own header line, followed by one line feed. Null entries are skipped. Portable.
std::string joinRegPayloads(const char* const* payloads, int count);
// Makes the changes of a registry-file text (registry/reg_text.h) through the registry layer: the
// originals of every value it names are recorded first, then every section's key is created and
// its values set or deleted as an import does, each change on its own. No file and no other
// program take part. False for an empty text or one that is not understood in full (nothing is
// then recorded or written), and when any change failed (the others are still made).
// Inside a UserHiveScope (registry/registry.h) the three write functions above write only per-user
// values, to the scope's hive: a value under the current user goes to HKEY_USERS\<hive>, a
// registry-file text applies its current-user sections there (true without a change when it has
// none); machine values, commands and network tweaks are left out and count as done.
bool importRegText(const std::string& text) noexcept;
// reg.exe import of one file; true when reg.exe ended within 20 s with exit code 0. The write
// engine does not use it (the benchmark compares against it).
bool runRegImport(const std::wstring& filePath) noexcept;
// A hidden system command with a 15 s limit; true when it ended in time with exit code 0.
bool runTweakCommand(const std::wstring& commandLine) noexcept;
