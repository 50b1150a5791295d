// The tools switched off by the update manifest: the tools page shows a notice in place of a
// tool whose key ("services", "debloat", "disk", "processes", "bench", "repair", "hosts") is in
// the list. The list is empty until the update check fills it. Portable; the list is guarded by
// its own mutex, held only to replace it or to compare one key, so any thread may fill it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Replaces the list; each entry is taken in lower case.
void setDisabledTools(std::vector<std::string> keys);
// `key` in lower case equals one entry of the list (the whole text).
bool isToolDisabled(std::string_view key);

} // namespace tools
