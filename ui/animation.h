// Eased values for hover, press and state changes, keyed by 32-bit ids.
#pragma once

#include <imgui.h>

// First sight of an id stores and returns the target (no animation). Afterwards
// value += (target - value) x (1 - exp(-speed x frame delta)), snapping to the target when
// closer than 0.0005; with the system's animations off the value is the target at once.
float animateTo(ImGuiID id, float target, float speed);
// Top-level animations are keyed by the string hash of their own name ("##winalpha").
float animateTo(const char* name, float target, float speed);
void setAnimValue(ImGuiID id, float value);
void setAnimValue(const char* name, float value);

// The id of a widget's sub-value: the string hash of a suffix ("h", "p", "s", "on", ...)
// seeded with the widget's item id.
ImGuiID animId(ImGuiID itemId, const char* suffix);
ImGuiID animId(const char* name);

// Forgets every stored value (tests and a new GUI context).
void clearAnimations();

// Windows' "Show animations in Windows" (the shell reads it at start and when the system's
// settings change). Off: every animated value jumps to its target, the background scene stands
// still and the light sweep is not drawn. On by default.
void setSystemAnimations(bool on);
bool systemAnimations();
