// The Hosts tab of the tools page: a switch that adds the marked telemetry block to the system
// hosts file or takes it out, and a button that opens the file in Notepad. It draws a
// tools::HostsModel and calls its operations: reading the state and every change run as the
// model's jobs, and the tools poller's step below announces a change that could not be written.
// UI thread only.
#pragma once

namespace tools {
class HostsModel;
}

// Draws the tab at the current cursor, `width` pixels wide. The first draw starts reading whether
// the block is present.
void drawHostsTab(tools::HostsModel& model, float width);
// The tools poller's hosts step: folds in the model's finished jobs and posts the warning toast
// "hosts" when a change could not be written (the switch has gone back).
void tickHostsTab(tools::HostsModel& model, double now);
