// Dear ImGui configuration, seen identically by every translation unit.
#pragma once

#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
// The program never writes imgui.ini or a log file; it also never needs the library's own
// shell helpers (it opens folders and links itself).
#define IMGUI_DISABLE_DEFAULT_SHELL_FUNCTIONS
