// The Services tab of the tools page: the services of a fixed table that exist on the machine,
// each with a switch that turns it off (start type disabled, remembered original) and back on.
// It draws a tools::ServicesModel and calls its operations: the listing and every change run as
// the model's jobs, and the tools poller's step below announces a change that was refused. UI
// thread only.
#pragma once

namespace tools {
class ServicesModel;
}

// Draws the tab at the current cursor, `width` pixels wide. The first draw starts the listing.
void drawServicesTab(tools::ServicesModel& model, float width);
// The tools poller's services step: folds in the model's finished jobs and posts a warning toast,
// titled with the service's display name, for each change that was refused (its switch has gone
// back).
void tickServicesTab(tools::ServicesModel& model, double now);
