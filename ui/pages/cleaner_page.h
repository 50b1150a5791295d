// The cleaner page: a status panel with the running total, a status line, the Scan and Clean now
// buttons and a progress bar, then the ten junk categories as tickable rows in two columns.
// Everything it shows comes from the cleaner model; it only starts scans and cleanings and flips
// the ticks. UI thread only.
#pragma once

namespace cleaner {
class Model;
}

// Draws the page at the current cursor, `width` pixels wide (page 1 of the main frame).
void drawCleanerPage(cleaner::Model& model, float width);
// The frame driver's cleaner step: ticks the model with the GUI time and posts the toast of a run
// that completes on this frame.
void tickCleanerPage(cleaner::Model& model, double now);
