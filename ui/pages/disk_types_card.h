// The file types card of the Disk tab: the extensions taking the most space below the shown
// folder, each with its size, a bar of its share and its number of files. UI thread only.
#pragma once

#include "ui/pages/disk_treemap.h"

#include <cstdint>
#include <string>

namespace tools {
class DiskModel;
}

// The card's texts (unscaled sizes): its title, and every text of its rows.
inline constexpr float diskTypesTitleSize = 15.0f;
inline constexpr float diskTypesRowSize = diskTreemapHoverSize;

// "3 files" in the current language.
std::string diskTypesFileCount(std::uint64_t files);
// Draws the card at the cursor, `width` pixels wide; nothing when the model has no types.
void drawDiskTypesCard(const tools::DiskModel& model, float width);
