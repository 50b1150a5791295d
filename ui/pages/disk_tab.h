// The Disk tab of the tools page: what takes the most space in one folder. The current path with
// "Up" and "Scan" on top; while a scan runs its progress bar and a note; after a scan the 40
// largest entries as rows with a proportional bar, where a folder row scans into the folder and
// each row's open button shows the folder (or the file's folder) in the file manager; before the
// first scan a hint. A step into a folder or "Up" to one the last scans cover shows its kept
// sizes as rows at once, with "Updating..." beside "Up" until its new measure replaces them. It draws a
// tools::DiskModel and calls its operations; scans run as the model's jobs and the tools poller's step below
// folds the result in. UI thread only.
#pragma once

namespace tools {
class DiskModel;
}

// Draws the tab at the current cursor, `width` pixels wide.
void drawDiskTab(tools::DiskModel& model, float width);
// The tools poller's disk step: when a scan has finished, its list and path are shown.
void tickDiskTab(tools::DiskModel& model, double now);
