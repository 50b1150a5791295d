/*
 * Measures the contrast of each visible glyph in a finished ImGui frame and recolours those that
 * fall short. raiseTextContrast first walks the draw commands, sorting triangles into shapes and
 * glyphs under one running order number. It then files the shapes in a Grid, so that each glyph is
 * tested against the shapes near its centre alone, blends those drawn earlier into a background
 * colour, and asks readableColour for a replacement if needed. It writes into the vertex buffers,
 * so it must run after the draw data is built and before it is rendered.
 */
#include "ui/contrast.h"

#include "storage/settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace contrast {

namespace {

bool systemTheme = false;

// Undoes the sRGB transfer curve, which has a straight piece near black; luminance must be summed
// from linear values.
float linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba unpack(ImU32 c) {
    const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    return {v.x, v.y, v.z, v.w};
}

float luminanceOf(const Rgba& c) {
    return luminance(c.r, c.g, c.b);
}

// Moves from a (t = 0) to b (t = 1) and returns an opaque colour whatever the two alphas are.
Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// A shape's triangle as the renderer fills it.
struct Triangle {
    ImVec2 p[3];
    ImU32 c[3];
    ImVec4 clip;
    // Comes from the same counter as Glyph::order, so the two can be compared to tell which was
    // drawn first.
    int order = 0;
};

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to one of them.
bool inClip(const ImVec4& clip, ImVec2 p) {
    return p.x >= clip.x && p.y >= clip.y && p.x < clip.z && p.y < clip.w;
}

// Barycentric weights of p in the triangle; false when p lies outside (or it has no area).
bool weights(const Triangle& t, ImVec2 p, float w[3]) {
    const ImVec2 a = t.p[0], b = t.p[1], c = t.p[2];
    // Twice the signed area. Dividing by it cancels the sign, so both winding directions work.
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (std::fabs(d) < 1e-6f) return false;
    w[0] = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
    w[1] = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
    w[2] = 1 - w[0] - w[1];
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

struct Glyph {
    ImDrawVert* vertices[6];
    ImVec2 centre;
    int order = 0;
};

// Shapes sorted into square cells of the display, each cell's list in drawing order.
class Grid {
public:
    Grid(ImVec2 origin, ImVec2 size) : origin_(origin) {
        columns_ = std::max(1, static_cast<int>(std::ceil(size.x / kCell)));
        rows_ = std::max(1, static_cast<int>(std::ceil(size.y / kCell)));
        cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    }
    void add(const Triangle& t, int index) {
        float minX = std::min({t.p[0].x, t.p[1].x, t.p[2].x}),
              maxX = std::max({t.p[0].x, t.p[1].x, t.p[2].x});
        float minY = std::min({t.p[0].y, t.p[1].y, t.p[2].y}),
              maxY = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
        // Cutting the bounds to the clip rectangle keeps a large shape out of cells where it
        // cannot show.
        minX = std::max(minX, t.clip.x);
        minY = std::max(minY, t.clip.y);
        maxX = std::min(maxX, t.clip.z);
        maxY = std::min(maxY, t.clip.w);
        if (minX > maxX || minY > maxY) return;
        const int x0 = column(minX), x1 = column(maxX), y0 = row(minY), y1 = row(maxY);
        // Fills every cell the bounding box touches, a superset of the triangle, so a reader must
        // still test the point itself. Indices must be added in rising order: the search under a
        // glyph stops at the first later shape.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                cells_[static_cast<std::size_t>(y * columns_ + x)].push_back(index);
    }
    const std::vector<int>& at(ImVec2 p) const {
        return cells_[static_cast<std::size_t>(row(p.y) * columns_ + column(p.x))];
    }

private:
    static constexpr float kCell = 32;
    int column(float x) const {
        // Positions off the display land in the edge cells. add and at share this clamping, so a
        // point there still finds the shapes that cover it.
        return std::clamp(static_cast<int>((x - origin_.x) / kCell), 0, columns_ - 1);
    }
    int row(float y) const { return std::clamp(static_cast<int>((y - origin_.y) / kCell), 0, rows_ - 1); }
    ImVec2 origin_;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<int>> cells_;
};

// The smallest move of `text` towards `target` that reaches `minimum` against `under`; false when
// even the target does not.
bool moveTowards(const Rgba& text, const Rgba& target, float under, float minimum, float& amount) {
    if (ratio(luminanceOf(target), under) < minimum) return false;
    float lo = 0, hi = 1;
    // Bisection: hi starts at the target, which passes, and moves only to amounts that pass, so
    // the result reaches the minimum however the ratio runs in between. After 24 halvings the
    // interval is 2^-24 wide.
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        if (ratio(luminanceOf(mix(text, target, mid)), under) >= minimum)
            hi = mid;
        else
            lo = mid;
    }
    amount = hi;
    return true;
}

ImU32 readableColour(const Rgba& text, const Rgba& under, float minimum) {
    const float lum = luminanceOf(under);
    const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
    // 2 lies beyond any real amount, which is at most 1. When both directions work the smaller
    // move wins, and a tie goes to white.
    float up = 2, down = 2;
    const bool lighter = moveTowards(text, white, lum, minimum, up);
    const bool darker = moveTowards(text, black, lum, minimum, down);
    Rgba chosen;
    if (lighter && (!darker || up <= down))
        chosen = mix(text, white, up);
    else if (darker)
        chosen = mix(text, black, down);
    else
        chosen = ratio(1, lum) >= ratio(0, lum) ? white : black;
    return ImGui::ColorConvertFloat4ToU32(ImVec4(chosen.r, chosen.g, chosen.b, 1));
}

} // namespace

float luminance(float r, float g, float b) noexcept {
    return 0.2126f * linear(r) + 0.7152f * linear(g) + 0.0722f * linear(b);
}

// The arguments may come in either order. White on black gives 1.05 / 0.05 = 21, and equal
// luminances give 1.
float ratio(float luminanceA, float luminanceB) noexcept {
    const float hi = std::max(luminanceA, luminanceB), lo = std::min(luminanceA, luminanceB);
    return (hi + 0.05f) / (lo + 0.05f);
}

void setSystemHighContrast(bool on) noexcept {
    systemTheme = on;
}

bool systemHighContrast() noexcept {
    return systemTheme;
}

bool active() noexcept {
    return settings().highContrast || systemTheme;
}

void raiseTextContrast(ImDrawData* data, ImVec4 clear, float minimum) {
    if (!data || !data->Valid) return;
    // Vertices of solid shapes all sit on this texture coordinate, which is how they are told from
    // glyph quads.
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    std::vector<Triangle> shapes;
    std::vector<Glyph> glyphs;
    int order = 0;
    for (ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            // Only the font atlas holds glyphs and the white pixel; images are neither.
            const bool atlas = cmd.TexRef._TexData != nullptr;
            const unsigned end =
                std::min(cmd.IdxOffset + cmd.ElemCount, static_cast<unsigned>(list->IdxBuffer.Size));
            // The step is left to the body: a glyph uses up six indices, a shape three.
            for (unsigned i = cmd.IdxOffset; i + 3 <= end;) {
                ImDrawVert* v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset +
                                                             list->IdxBuffer[static_cast<int>(i) + k])];
                const bool solid = v[0]->uv.x == white.x && v[0]->uv.y == white.y && v[1]->uv.x == white.x &&
                                   v[1]->uv.y == white.y && v[2]->uv.x == white.x && v[2]->uv.y == white.y;
                if (atlas && !solid && i + 5 < end) {
                    Glyph g;
                    ImVec2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
                    for (int k = 0; k < 6; ++k) {
                        // Two corners are shared by the quad's triangles and so appear twice. The
                        // pointers stay valid because nothing resizes the vertex buffer during the
                        // pass.
                        g.vertices[k] = &list->VtxBuffer[static_cast<int>(
                            cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i) + k])];
                        lo = ImVec2(std::min(lo.x, g.vertices[k]->pos.x),
                                    std::min(lo.y, g.vertices[k]->pos.y));
                        hi = ImVec2(std::max(hi.x, g.vertices[k]->pos.x),
                                    std::max(hi.y, g.vertices[k]->pos.y));
                    }
                    g.centre = ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
                    g.order = order++;
                    // A glyph whose centre is clipped away is left out and keeps its colour.
                    if (inClip(cmd.ClipRect, g.centre)) glyphs.push_back(g);
                    i += 6;
                    continue;
                }
                if (atlas && solid) {
                    Triangle t;
                    for (int k = 0; k < 3; ++k) {
                        t.p[k] = v[k]->pos;
                        t.c[k] = v[k]->col;
                    }
                    t.clip = cmd.ClipRect;
                    t.order = order++;
                    // Triangles with no alpha at any corner cannot change the background, so they
                    // are dropped here.
                    if ((t.c[0] | t.c[1] | t.c[2]) & IM_COL32_A_MASK) shapes.push_back(t);
                }
                i += 3;
            }
        }
    }
    if (glyphs.empty()) return;

    Grid grid(data->DisplayPos, data->DisplaySize);
    for (std::size_t i = 0; i < shapes.size(); ++i) grid.add(shapes[i], static_cast<int>(i));

    for (const Glyph& g : glyphs) {
        Rgba under{clear.x, clear.y, clear.z, 1};
        for (const int index : grid.at(g.centre)) {
            const Triangle& t = shapes[static_cast<std::size_t>(index)];
            // Each cell's list is in drawing order, so all that follow were drawn over the glyph
            // too.
            if (t.order > g.order) break;
            float w[3];
            if (!inClip(t.clip, g.centre) || !weights(t, g.centre, w)) continue;
            Rgba c;
            for (int k = 0; k < 3; ++k) {
                const Rgba ck = unpack(t.c[k]);
                c.r += ck.r * w[k];
                c.g += ck.g * w[k];
                c.b += ck.b * w[k];
                c.a += ck.a * w[k];
            }
            // Ordinary alpha blending: white at alpha 0.5 over black leaves 0.5 in each channel.
            under = {under.r + (c.r - under.r) * c.a, under.g + (c.g - under.g) * c.a,
                     under.b + (c.b - under.b) * c.a, 1};
        }
        // The first vertex's colour stands for the whole glyph.
        const Rgba text = unpack(g.vertices[0]->col);
        const Rgba seen{under.r + (text.r - under.r) * text.a, under.g + (text.g - under.g) * text.a,
                        under.b + (text.b - under.b) * text.a, 1};
        // Judged as it appears, with its alpha blended in. White at alpha 0.4 on black is seen as
        // 0.4 grey, a ratio of about 3.7, so it is recoloured; readableColour starts from the
        // unblended white and returns it opaque.
        if (ratio(luminanceOf(seen), luminanceOf(under)) >= minimum) continue;
        const ImU32 colour = readableColour(text, under, minimum);
        for (ImDrawVert* v : g.vertices) v->col = colour;
    }
}

} // namespace contrast
