// Helpers shared by the headless UI tests: mouse input with the frames the library needs, frame
// stepping, the test window, draw-list vertices and colours, and reading drawn text back out of
// the draw lists.
#pragma once

#include "ui/shell_state.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace uitest {

// ---------------------------------------------------------------------------------------------
// Colours

inline ImU32 rgbOf(ImU32 c) {
    return c & ~IM_COL32_A_MASK;
}
inline int alphaOf(ImU32 c) {
    return static_cast<int>(c >> IM_COL32_A_SHIFT);
}

// 8-bit channels of a packed colour: red, green, blue, alpha.
struct Channels {
    int r, g, b, a;
    bool operator==(const Channels&) const = default;
};
inline Channels channels(ImU32 c) {
    return {int(c >> IM_COL32_R_SHIFT & 0xFF), int(c >> IM_COL32_G_SHIFT & 0xFF),
            int(c >> IM_COL32_B_SHIFT & 0xFF), int(c >> IM_COL32_A_SHIFT & 0xFF)};
}
inline std::ostream& operator<<(std::ostream& os, const Channels& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// ---------------------------------------------------------------------------------------------
// Vertices

// A copy of every vertex a draw list holds.
inline std::vector<ImDrawVert> copyVertices(const ImDrawList* list) {
    return std::vector<ImDrawVert>(list->VtxBuffer.begin(), list->VtxBuffer.end());
}

// Bounds of the vertices `keep` accepts; inverted (Min > Max) when it accepts none.
template <class Keep> ImRect boundsWhere(const std::vector<ImDrawVert>& vertices, Keep&& keep) {
    ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImDrawVert& v : vertices)
        if (keep(v)) r.Add(v.pos);
    return r;
}

// The number of vertices that `draw` adds to `list`.
template <class Draw> int addedVertices(const ImDrawList* list, Draw&& draw) {
    const int before = list->VtxBuffer.Size;
    draw();
    return list->VtxBuffer.Size - before;
}

// ---------------------------------------------------------------------------------------------
// Frames

// A full-screen, undecorated, transparent window for a test's drawing; ImGui::End closes it.
inline void beginTestWindow(const char* name = "##test") {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
}

// Runs `frame` n times; returns what the last one returned (when it returns something).
template <class Frame> auto runFrames(int n, Frame&& frame) {
    using Result = std::invoke_result_t<Frame&>;
    if constexpr (std::is_void_v<Result>) {
        for (int i = 0; i < n; ++i) frame();
    } else {
        Result last{};
        for (int i = 0; i < n; ++i) last = frame();
        return last;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

inline void mouseAt(ImVec2 p) {
    ImGui::GetIO().AddMousePosEvent(p.x, p.y);
}
inline void mouseButton(bool down) {
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, down);
}
// Off every window, so nothing stays hovered.
inline void mouseAway() {
    mouseAt(ImVec2(-100, -100));
}

// Moves to p and runs `hoverFrames` frames (the library takes a press only on an item hovered in
// the previous frame), then presses and releases the left button, one frame each.
template <class Frame> void click(ImVec2 p, Frame&& frame, int hoverFrames = 2) {
    mouseAt(p);
    for (int i = 0; i < hoverFrames; ++i) frame();
    mouseButton(true);
    frame();
    mouseButton(false);
    frame();
}

// ---------------------------------------------------------------------------------------------
// Reading the drawn text back: every glyph is a quad whose texture coordinates are those of one
// glyph of one baked font, so a draw list can be turned back into the strings that were drawn.

inline void appendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A font at an unscaled size (drawn at size x uiScale).
struct Face {
    ImFont* font;
    float size;
};

struct GlyphRun {
    int face = -1;       // index of the face its glyphs were found in
    float bakedSize = 0; // the size of the bake they come from
    std::string text;
    ImVec2 pen;       // where the text was drawn (its drawText position)
    int maxAlpha = 0; // of its glyphs
};

// The runs of text on `list` in drawing order. Each glyph is looked up in the faces in turn;
// with `matchWidth` its quad must also be as wide as the glyph at the face's size, which tells
// apart sizes that share a bake (13 and 12.5). Neighbouring glyphs of one face on one line form
// one run, with a space for each gap a space wide.
inline std::vector<GlyphRun> readGlyphRuns(const ImDrawList* list, std::span<const Face> faces,
                                           bool matchWidth) {
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    const ImVector<ImDrawVert>& v = list->VtxBuffer;
    std::vector<GlyphRun> runs;
    bool continues = false; // the previous vertex group was a glyph of the last run
    float nextPen = 0;      // where the last run's next glyph would start without a space
    for (int i = 0; i + 3 < v.Size;) {
        if (v[i].uv.x == white.x && v[i].uv.y == white.y) {
            continues = false;
            ++i;
            continue;
        }
        const ImFontGlyph* found = nullptr;
        ImFontBaked* foundBaked = nullptr;
        int face = -1;
        float scale = 1;
        const float quadWidth = v[i + 1].pos.x - v[i].pos.x;
        for (std::size_t f = 0; f < faces.size() && !found; ++f) {
            ImFontBaked* baked = faces[f].font->GetFontBaked(faces[f].size * uiScale);
            const float faceScale = faces[f].size * uiScale / baked->Size;
            for (const ImFontGlyph& g : baked->Glyphs)
                if (g.Visible && g.U0 == v[i].uv.x && g.V0 == v[i].uv.y && g.U1 == v[i + 2].uv.x &&
                    g.V1 == v[i + 2].uv.y &&
                    (!matchWidth || std::fabs((g.X1 - g.X0) * faceScale - quadWidth) < 0.01f)) {
                    found = &g;
                    foundBaked = baked;
                    face = static_cast<int>(f);
                    scale = faceScale;
                    break;
                }
        }
        if (!found) {
            continues = false;
            i += 4;
            continue;
        }
        const ImVec2 pen(v[i].pos.x - found->X0 * scale, v[i].pos.y - found->Y0 * scale);
        GlyphRun* run = runs.empty() ? nullptr : &runs.back();
        const bool same = continues && run && run->face == face && std::fabs(run->pen.y - pen.y) < 0.5f &&
                          pen.x >= nextPen - 0.5f;
        if (!same) {
            runs.push_back({face, foundBaked->Size, {}, pen, 0});
            run = &runs.back();
        } else {
            const float space = foundBaked->FindGlyph(' ')->AdvanceX * scale;
            for (float gap = pen.x - nextPen; gap > 0.5f * space; gap -= space) run->text += ' ';
        }
        appendUtf8(run->text, found->Codepoint);
        for (int k = 0; k < 4; ++k) run->maxAlpha = std::max(run->maxAlpha, alphaOf(v[i + k].col));
        nextPen = pen.x + found->AdvanceX * scale;
        continues = true;
        i += 4;
    }
    return runs;
}

} // namespace uitest
