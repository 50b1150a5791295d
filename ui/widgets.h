// The program's own widgets, drawn on the draw lists and eased through the animation store.
//
// Every widget registers an item (item size, item add, button behaviour), so layout, clipping,
// disabling (BeginDisabled) and hit-testing work as for the library's widgets. Sizes and widths
// passed in are pixels (callers multiply their fixed lengths by uiScale); a width of 0 or less
// means the available content width, and a size takes the library's rules (0 = natural size,
// negative = up to that far from the right edge). The widgets' own lengths are scaled inside. Colours are
// looked up each frame and faded by the current style alpha. Labels may carry a hidden id
// suffix ("Apply###apply", "Name##row3"); only the part before "##" is drawn.
#pragma once

#include "ui/animation.h"

#include <imgui.h>

#include <cstddef>

// `color` with its alpha multiplied by the current style alpha (window fade, disabled blocks):
// every colour the widgets and the pages draw themselves goes through it.
ImU32 faded(ImU32 color);
// An alpha value multiplied by the current style alpha, for colours built from an alpha.
inline float faded(float alpha) {
    return alpha * ImGui::GetStyle().Alpha;
}

enum PillStyle : int { kPillPrimary = 0, kPillSecondary = 1, kPillGhost = 2 };

// Cards: a child window of the given width whose height follows its content, with a bold title
// and an optional subtitle. Always pair with cardEnd, which paints the card behind the child.
// Returns whether the child is visible (like BeginChild).
bool cardBegin(const char* id, float width, const char* title, const char* subtitle = nullptr);
void cardEnd();
// The card background of cardEnd over any rectangle (the dashboard's tiles pass their hover
// value as emphasis). A rounding below 0 means the default 14 x uiScale.
void drawCardBackground(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding = -1, float emphasis = 0);

// Buttons. Each returns true on the frame it was clicked. A busy pill shows a spinner instead of
// its content and ignores clicks; `icon` 0 means no icon.
bool pillButton(const char* label, ImVec2 size, int style = kPillPrimary, int icon = 0, bool busy = false);
bool iconButton(const char* id, int icon, ImVec2 size, float iconSize, bool danger = false);

// Rows that hold a bool. A click anywhere on the row flips the value, marks the item edited and
// returns true. Toggle rows are 64 high with a description, 44 without; check rows are 64 high.
bool toggleRow(const char* label, const char* description, bool* value, float width, bool cardStyle = true);
bool checkRow(const char* label, const char* description, const char* rightText, bool* value, float width);

// A 46-high slider; the whole row is the hit area. `format` prints the float value ("%.1f").
// Returns true when the value changed.
bool slider(const char* label, float* value, float min, float max, const char* format, float width);
bool intSlider(const char* label, int* value, int min, int max, float width);

// A 38-high row of `count` segments; a click on another segment selects it and returns true.
bool segmented(const char* id, const char* const* labels, int count, int* selected, float width);

// A 46-high text input with an optional icon (0 none) and placeholder. With a reveal flag the
// field is a password field while the flag is false, and an eye button flips the flag. Returns
// what the library's InputText returns (true when the text changed, by default).
bool textField(const char* id, const char* placeholder, char* buffer, size_t capacity, int icon = 0,
               bool* reveal = nullptr, float width = 0, ImGuiInputTextFlags flags = 0);

// Display widgets. progressBar registers an item of the given size; ringGauge and sparkline draw
// on the current window's draw list without an item.
void progressBar(const char* id, float fraction, ImVec2 size);
void ringGauge(ImVec2 centre, float radius, float thickness, float fraction);
// `scroll` in 0..1 slides the curve one step to the left; negative means no slide.
void sparkline(ImVec2 min, ImVec2 max, const float* values, int count, float minValue, float maxValue,
               float scroll);

// A 30-high row: name on the left, value right-aligned, optional separator line below.
void keyValueRow(const char* name, const char* value, float width, bool separator = false);
// A small letter-spaced heading followed by space of its own size.
void sectionLabel(const char* text);
// Text centred on `centreX` with its top at `y`, on the current window's draw list. `size` is
// unscaled like drawText's.
void centredText(ImFont* font, float size, float centreX, float y, ImU32 color, const char* text);
