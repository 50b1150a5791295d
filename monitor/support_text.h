// The plain-text summary of the machine and of the program's recent changes that the System Info
// page and the settings page put on the clipboard for a support request. Built from one input
// record that the caller fills (inventory, elevation, backup count, the history log's text); lines
// end in CR LF. Portable.
#pragma once

#include "monitor/inventory.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

// The number of history.log lines the text carries at most.
inline constexpr std::size_t supportHistoryLines = 30;

struct SupportInput {
    std::string version;   // the program's version, for example 2.6.8
    std::string osVersion; // osVersionText
    std::string cpuName;
    std::string gpuName;
    HardwareInventory inventory;
    bool elevated = false;
    std::size_t backupEntryCount = 0;
    std::string historyLog; // history.log's whole text; empty when missing or unreadable
};

// The lines of a text read line by line: split at LF, a CR before it dropped; a last line
// without LF counts, nothing after a final LF does.
std::vector<std::string_view> logLines(std::string_view text);

// The summary, every line ended by "\r\n": the version, Windows, processor, graphics, memory,
// firmware, elevation and backup lines, an empty line, "--- last changes ---" and the last 30
// lines of the history log.
std::string supportText(const SupportInput& input);

} // namespace monitor
