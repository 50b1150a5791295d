// The cleaner page: a status panel with the running total, a status line, the Scan and Clean now
// buttons and a progress bar, then the ten junk categories as tickable rows in two columns.
// Everything it shows comes from the cleaner model; it only starts scans and cleanings and flips
// the ticks. UI thread only.
#pragma once

// Draws the page at the current cursor, `width` pixels wide (page 1 of the main frame).
void drawCleanerPage(float width);
