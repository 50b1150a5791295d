// The Debloat tab of the tools page: the preinstalled Store apps of a fixed table that are
// installed for the current user, as check rows, with "Remove selected" and "Refresh". It draws a
// tools::DebloatModel and calls its operations: the listing and the removal run as the model's
// jobs, one at a time, and the tools poller's step below announces a finished removal. UI thread
// only.
#pragma once

namespace tools {
class DebloatModel;
}

// Draws the tab at the current cursor, `width` pixels wide. The first draw starts the listing.
void drawDebloatTab(tools::DebloatModel& model, float width);
// The tools poller's Store-app step: folds in the model's finished job; after a removal run the
// selections are cleared and the success toast "Debloat" / "Selected apps removed" is posted.
void tickDebloatTab(tools::DebloatModel& model, double now);
