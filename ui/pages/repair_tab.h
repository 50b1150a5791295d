// The Repair tab of the tools page: System File Checker and the two DISM component-store
// operations, one card each with a Run button. It draws a tools::RepairModel and calls its
// operations: a tool runs as the model's job, one at a time, and the tools poller's step below
// announces its end, whatever page is shown. UI thread only.
#pragma once

namespace tools {
class RepairModel;
}

// Draws the tab at the current cursor, `width` pixels wide. The first draw asks, on a job,
// whether the process is elevated.
void drawRepairTab(tools::RepairModel& model, float width);
// The tools poller's repair step: when the running tool has finished, posts the toast titled
// "System repair": a success toast when it finished cleanly, a warning toast otherwise.
void tickRepairTab(tools::RepairModel& model, double now);
