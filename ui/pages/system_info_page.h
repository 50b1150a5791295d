// The System Info page (page 6): the hardware and OS inventory in six cards under two section
// headings, and "Copy for support", which asks the monitoring model for the support text; the
// frame's monitoring step puts it on the clipboard when it is ready. Everything shown comes from
// the model's inventory record (fallback texts until it arrives). UI thread only.
#pragma once

namespace monitor {
class Model;
}
namespace tweaks {
class Model;
}

// Draws the page at the current cursor, `width` pixels wide.
void drawSystemInfoPage(monitor::Model& monitor, tweaks::Model& tweaks, float width);

// The page-level heading: an accent bar, an icon and the letter-spaced label in a 24-high band,
// then a spacer of `width` x 30.
void sectionHeading(const char* label, int icon, float width);
