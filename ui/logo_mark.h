// The brand mark: the logo texture with a glow, or a vector diamond when there is no texture.
#pragma once

#include <imgui.h>

void drawLogoMark(ImDrawList* list, ImVec2 centre, float size, float alpha, double now);
