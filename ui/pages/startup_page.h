// The startup page: a Rescan button with the count of entries switched on, then the programs that
// start with Windows as switches in two columns (page 4 of the main frame). It draws a
// tools::StartupModel and calls its operations: the listing and every switch run as the model's
// jobs, and the frame driver's step below announces a switch that could not be written. UI thread
// only.
#pragma once

namespace tools {
class StartupModel;
}

// Draws the page at the current cursor, `width` pixels wide. The first draw starts the listing.
void drawStartupPage(tools::StartupModel& model, float width);
// The frame driver's startup step: folds in the model's finished jobs and posts a warning toast
// for each switch that failed (its row has gone back).
void tickStartupPage(tools::StartupModel& model, double now);
