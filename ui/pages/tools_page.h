// The tools page (page 5 of the main frame): a segmented control over seven tool tabs, the tab's
// body below it, or a notice when the update manifest has switched that tool off. The tabs'
// bodies are registered by start-up. The page also owns the tools poller that the frame driver
// runs every frame, whatever page is shown, so the tools' completion toasts always appear.
// UI thread only.
#pragma once

// The tabs, in the control's order.
namespace toolstab {
enum Id : int { Services = 0, Debloat, Disk, Processes, Bench, Repair, Hosts };
}
inline constexpr int toolsTabCount = 7;

// The key of a tab in the manifest's list of switched-off tools ("services", "debloat", "disk",
// "processes", "bench", "repair", "hosts"); "" outside 0..6.
const char* toolsTabKey(int tab) noexcept;

// Draws the page at the current cursor, `width` pixels wide.
void drawToolsPage(float width);

// The selected tab (0 when the process starts; not saved). Setting clamps into 0..6; other pages
// select a tab before switching to the tools page.
void selectToolsTab(int tab) noexcept;
int toolsTab() noexcept;

// The body of `tab` (ignored outside 0..6), drawn with the page's width; null clears it. A tab
// without one shows an empty body.
void setToolsTabDrawer(int tab, void (*draw)(float width)) noexcept;

// The tools poller: each registered tick is run once per call with the GUI time, in the order
// they were added (adding the same tick again does nothing).
void addToolsTick(void (*tick)(double now));
void pollTools(double now);

// Forgets the tab, the bodies and the ticks (a new GUI context in tests).
void resetToolsPage() noexcept;
