#include "monitor/support_text.h"

namespace monitor {

std::vector<std::string_view> logLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::string supportText(const SupportInput& input) {
    const HardwareInventory& inv = input.inventory;
    std::string text;
    const auto line = [&text](std::string_view part) {
        text += part;
        text += "\r\n";
    };
    line("Varnhold " + input.version);
    line(input.osVersion);
    line("CPU: " + input.cpuName);
    line("GPU: " + input.gpuName);
    line("RAM: " + inv.totalRam + " (" + inv.ramSpeed + ", " + inv.ramSlots + ")");
    line("Firmware: " + inv.biosMode + ", Secure Boot: " + inv.secureBoot +
         ", Virtualization: " + inv.virtualization);
    line(std::string("Administrator: ") + (input.elevated ? "yes" : "no"));
    line("Backed-up registry values: " + std::to_string(input.backupEntryCount));
    line("");
    line("--- last changes ---");
    const std::vector<std::string_view> history = logLines(input.historyLog);
    const std::size_t first = history.size() > supportHistoryLines ? history.size() - supportHistoryLines : 0;
    for (std::size_t i = first; i < history.size(); ++i) line(history[i]);
    return text;
}

} // namespace monitor
