// The dashboard (page 0): four stat tiles (processor, memory, storage, health), the live processor
// graph beside the quick optimize ring, the measured line, the system card, the per-core load card
// and the health details card with each factor's fix. It draws the monitoring model and the
// cleaner's ticked junk and calls their operations; nothing here asks the machine anything. Its
// only state is the animation store. UI thread only.
#pragma once

#include <imgui.h>

#include <string>

namespace monitor {
class Model;
}
namespace cleaner {
class Model;
}

// Draws the page at the current cursor, `width` pixels wide.
void drawDashboardPage(monitor::Model& monitor, cleaner::Model& cleaner, float width);

// What the Disk space fix does after switching to the Tools page: start-up points it at the
// operation that selects the Tools page's Disk tab. Nothing when none is registered.
void setDashboardDiskToolHook(void (*hook)());

// One stat tile over the rectangle from `corner` to `corner + size` (pixels): icon, title, value,
// sub text and a bar filled to `fraction`, lit while the mouse is over it.
void statCard(ImVec2 corner, ImVec2 size, int icon, const char* title, const std::string& value,
              const std::string& subText, float fraction);
// The card background of cardEnd over any rectangle of the current window; a rounding below 0
// means the default 14 x uiScale.
void paintCardBackground(ImVec2 min, ImVec2 max, float rounding, float emphasis);
