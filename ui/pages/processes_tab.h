// The Processes tab of the tools page: the eighteen processes that use the most memory, each with
// its priority button (a click cycles Normal -> High -> Low) and an end button, then the game mode
// card with its switch and list of game executables. It draws a tools::ProcessesModel and a
// tools::GameMode and calls their operations: the listing, the priority changes, the ends, the
// watcher's searches and boosts and the save of tools.ini run as the models' jobs, and the tools
// poller's step below announces what came back. UI thread only.
#pragma once

namespace tools {
class GameMode;
class ProcessesModel;
} // namespace tools

// Draws the tab at the current cursor, `width` pixels wide; `now` is the GUI time, for the
// list's refresh every two seconds.
void drawProcessesTab(tools::ProcessesModel& model, tools::GameMode& game, float width, double now);
// The tools poller's processes step: folds in the models' finished jobs, runs the game-mode
// watcher (and its pending save) and posts the toasts: a priority that could not be set, a process
// ended, an end refused or failed, a game boosted, the boosted game closed.
void tickProcessesTab(tools::ProcessesModel& model, tools::GameMode& game, double now);
