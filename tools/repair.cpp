/*
 * Looks up the fixed repair tools and runs one at a time on a job. startRepair launches a tool,
 * and pollRepair, called each frame, takes the result and so makes room for the next start.
 * loadOnce asks about elevation on a job of its own, whose answer pollRepair also folds in. The
 * jobs capture the system pointer and a tool number, not the model, so the model's fields stay
 * with the calling thread.
 */
#include "tools/repair.h"

#include <algorithm>

namespace tools {
namespace {

// clang-format off
const RepairTable table = {{
    {"System File Checker (sfc /scannow)",
     "V\xC3\xA9rificateur de fichiers syst\xC3\xA8me (sfc /scannow)",
     "Repairs corrupted Windows files", "R\xC3\xA9pare les fichiers Windows corrompus",
     L"sfc.exe /scannow"},
    {"DISM health scan", "Analyse de sant\xC3\xA9 DISM",
     "Checks the component store", "V\xC3\xA9rifie le magasin de composants",
     L"DISM.exe /Online /Cleanup-Image /ScanHealth"},
    {"DISM restore health", "DISM restauration de la sant\xC3\xA9",
     "Repairs the component store (needs internet)",
     "R\xC3\xA9pare le magasin de composants (internet requis)",
     L"DISM.exe /Online /Cleanup-Image /RestoreHealth"},
}};
// clang-format on

} // namespace

const RepairTable& repairTable() noexcept {
    return table;
}

const RepairTool& repairTool(int tool) noexcept {
    // Clamping comes before the cast, since a negative int would become a huge index: 7 gives
    // entry 2.
    return table[static_cast<std::size_t>(std::clamp(tool, 0, repairToolCount - 1))];
}

RepairModel::RepairModel(RepairSystem& system, jobs::JobService& jobs) noexcept
    : system_(system), jobs_(jobs) {}

void RepairModel::loadOnce() noexcept {
    if (elevationStarted_) return;
    try {
        RepairSystem* system = &system_;
        elevationJob_ = jobs_.start<bool>([system](const jobs::StopToken&) { return system->isElevated(); });
        elevationStarted_ = true;
    } catch (...) {
        // No job now: the next draw tries again.
    }
}

bool RepairModel::startRepair(int tool) noexcept {
    // A run that has finished but is not yet collected by pollRepair still refuses a new one.
    if (job_.valid() || tool < 0 || tool >= repairToolCount) return false;
    try {
        RepairSystem* system = &system_;
        job_ = jobs_.start<repair::Out>([system, tool](const jobs::StopToken&) {
            return repair::Out{tool, system->runTool(tool)};
        });
    } catch (...) {
        return false;
    }
    // Set after the start succeeded, so a refused start keeps the earlier number.
    lastTool_ = tool;
    return true;
}

std::optional<repair::Out> RepairModel::pollRepair() {
    if (elevationJob_.ready()) {
        if (const std::optional<bool> elevated = elevationJob_.take()) {
            elevated_ = *elevated;
            elevationKnown_ = true;
        }
    }
    if (!job_.ready()) return std::nullopt;
    std::optional<repair::Out> out = job_.take();
    if (out) out->tool = lastTool_;
    return out;
}

} // namespace tools
