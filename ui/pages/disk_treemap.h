// The treemap of the Disk tab: the rows shown as rectangles sized by their share, coloured by
// file type group, a folder holding its subfolders one level down when large enough. It draws the
// layout the model keeps (laid out on a job); hovering a rectangle names it with its size and
// share below the map, a click on a folder goes into it as its row does. UI thread only.
#pragma once

#include "tools/treemap.h"

#include <imgui.h>

#include <string>

namespace tools {
class DiskModel;
}

// The map's height and the line under it (unscaled).
inline constexpr float diskTreemapHeight = 260;
inline constexpr float diskTreemapHoverSize = 12.25f; // the hover line's text
inline constexpr float diskTreemapLabelSize = 11.5f;  // the names inside the rectangles

// The line that names rectangle `rect` of the model's layout: "name · size · share".
std::string diskTreemapHoverText(const tools::DiskModel& model, const tools::treemap::Rect& rect);
// The fill of a type group in the theme's palette.
ImU32 diskTreemapColor(tools::treemap::TypeGroup group, float alpha);

// Draws the map at the cursor, `width` pixels wide; true when a click went into a folder (the
// rows changed under the caller).
bool drawDiskTreemap(tools::DiskModel& model, float width);
