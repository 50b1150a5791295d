// The shared look: fonts, style, the accent colours, colour helpers and scaled text drawing.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

extern ImFont* fontRegular;
extern ImFont* fontSemibold;
extern ImFont* fontBold;

// Accent colour index 0..4 (settings key "accent"); setting clamps into range.
int accentIndex();
void setAccentIndex(int index);

// Packed colours for the draw lists; alpha is 0..1.
ImU32 accentColor(float alpha);
// Accent `index` (clamped into 0..4) whatever the current choice: the swatches of the picker.
ImU32 accentSwatch(int index, float alpha);
ImU32 accentLight(float alpha);
ImVec4 accentVec(float alpha);
ImU32 warmText(float level, float alpha);
ImU32 tintColor(float alpha);
ImU32 shadeColor(float alpha);
ImU32 mixColors(ImU32 a, ImU32 b, float t);

// Text at unscaled sizes (multiplied by uiScale); positions are floored to whole pixels.
void drawText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view text);
ImVec2 measureText(ImFont* font, float size, std::string_view text);
// Draws one UTF-8 code point at a time, each followed by its glyph width plus `spacing`
// (unscaled). Returns the total advance in pixels.
float drawSpacedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color,
                     std::string_view text, float spacing);
// Width of drawSpacedText's text: the glyph widths plus (characters - 1) x spacing, in pixels.
float spacedTextWidth(ImFont* font, float size, std::string_view text, float spacing);
void labelText(ImFont* font, float size, float grey, std::string_view text, float alpha);

// Stores uiScale, loads the three fonts (regular, semibold, bold) and applies the style.
void setupFontsAndStyle(float scale);
// Applies the style again when higher contrast was switched on or off since it was last applied
// (the frame calls it first thing); nothing otherwise.
void applyContrastStyle();
// The window moved to a monitor of another scale: stores uiScale and applies the style at it, so
// that the fonts are rasterised at the new size and every length follows. Between two frames.
void rescaleFontsAndStyle(float scale);
