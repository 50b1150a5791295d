/*
 * Checks icons and widget primitives by the vertices, indices and clip rectangles they add to an
 * ImGui draw list, with no pixels rendered. Each check passes a drawing call to draw(), which runs
 * it on the foreground list of one headless frame and returns copies of what was added. The tests
 * then compare counts, bounds and colours with geometry worked out by hand. The macro has to come
 * before the first include that reaches ImGui's headers, because it switches on the ImVec2
 * operators used below.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/shell_state.h"
#include "headless.h"
#include "ui/icons.h"
#include "ui/primitives.h"
#include "ui/theme.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Draws into the foreground list of one frame and keeps the vertices that the call added.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override { setupFontsAndStyle(1.0f); }
    // The scale is a global that outlives the fixture, so it goes back to 1 for the next test in
    // the same process.
    void TearDown() override { uiScale = 1.0f; }

    // Holds copies, because the list's own buffers are used again in the next frame.
    struct Drawn {
        std::vector<ImDrawVert> vertices;
        std::vector<int> triangles; // indices into `vertices`, three per triangle
        int indices = 0;
        std::vector<ImVec4> clipRects; // clip rectangles of the commands that hold the new triangles

        // Bounds of the painted vertices (anti-aliasing fringes are fully transparent).
        ImRect bounds() const {
            return uitest::boundsWhere(vertices,
                                       [](const ImDrawVert& v) { return (v.col & IM_COL32_A_MASK) != 0; });
        }
        // Bounds of every vertex, transparent ones included.
        ImRect extent() const {
            return uitest::boundsWhere(vertices, [](const ImDrawVert&) { return true; });
        }
    };

    // `flat` turns anti-aliasing off, so shapes end exactly at their geometry (plus half the
    // stroke for lines).
    Drawn draw(const std::function<void(ImDrawList*)>& body, bool flat = false) {
        ui.beginFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        // Has to follow GetForegroundDrawList, which resets the list's flags on its first use in a
        // frame. For the same reason the change does not reach the next draw().
        if (flat) list->Flags &= ~(ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill);
        // The sizes before the call mark where its own output begins.
        const int vtx = list->VtxBuffer.Size, idx = list->IdxBuffer.Size, cmd = list->CmdBuffer.Size;
        body(list);
        Drawn d;
        d.vertices.assign(list->VtxBuffer.begin() + vtx, list->VtxBuffer.end());
        d.indices = list->IdxBuffer.Size - idx;
        // Indices count from the start of the list, so the earlier vertices are taken off: with 4
        // vertices already there, index 6 becomes 2.
        for (int i = idx; i < list->IdxBuffer.Size; ++i) d.triangles.push_back(int(list->IdxBuffer[i]) - vtx);
        // Starts one command early, since new triangles join the last open command when clip
        // rectangle and texture stay the same. The max covers a list without commands, and empty
        // commands are left out.
        for (int i = std::max(cmd - 1, 0); i < list->CmdBuffer.Size; ++i)
            if (list->CmdBuffer[i].ElemCount > 0) d.clipRects.push_back(list->CmdBuffer[i].ClipRect);
        ui.endFrame();
        return d;
    }

    HeadlessUi ui;
};

using IconTest = DrawTest;
using WidgetPrimitiveTest = DrawTest;

const ImVec2 kCentre(200, 200);

TEST_F(IconTest, EveryIndexDrawsAndUnknownIndicesDrawNothing) {
    // Icon numbers start at 1, and the last one is kIconCount itself.
    for (int index = 1; index <= kIconCount; ++index) {
        const Drawn d = draw([&](ImDrawList* l) { drawIcon(l, index, kCentre, 16, IM_COL32_WHITE, 1.5f); });
        EXPECT_GT(d.indices, 0) << "icon " << index;
        // Every picture stays inside its square (the stroke may reach a little past it).
        const ImRect r = d.bounds();
        // Size 16 reaches 8 pixels from the centre, and 2 more are allowed for the stroke: from
        // 190 to 210 on both axes.
        EXPECT_GE(r.Min.x, kCentre.x - 8 - 2) << "icon " << index;
        EXPECT_LE(r.Max.x, kCentre.x + 8 + 2) << "icon " << index;
        EXPECT_GE(r.Min.y, kCentre.y - 8 - 2) << "icon " << index;
        EXPECT_LE(r.Max.y, kCentre.y + 8 + 2) << "icon " << index;
    }
    // 30 stands here as an unknown number, so this list has to change once kIconCount reaches 30;
    // the loop above would then expect that icon to draw.
    for (int index : {0, -1, 30, 31, 1000}) {
        const Drawn d = draw([&](ImDrawList* l) { drawIcon(l, index, kCentre, 16, IM_COL32_WHITE, 1.5f); });
        EXPECT_TRUE(d.vertices.empty()) << "icon " << index;
    }
    const Drawn empty =
        draw([&](ImDrawList* l) { drawIcon(l, kIconCheck, kCentre, 0, IM_COL32_WHITE, 1.5f); });
    EXPECT_TRUE(empty.vertices.empty()) << "size 0";
}

TEST_F(IconTest, FixedShapesHaveTheirGeometry) {
    // Size 100 around kCentre: one icon unit is 50 pixels; the stroke is 2 pixels.
    const struct {
        int index;
        // Relative to the centre, with y pointing down. The minimize line has 0 for both y values
        // because it is flat.
        float minX, minY, maxX, maxY; // in icon units
    } cases[] = {
        {kIconDashboard, -0.85f, -0.85f, 0.85f, 0.85f}, {kIconTweaks, -0.9f, -0.82f, 0.9f, 0.82f},
        {kIconClose, -0.6f, -0.6f, 0.6f, 0.6f},         {kIconMinimize, -0.65f, 0, 0.65f, 0},
        {kIconCheck, -0.62f, -0.45f, 0.65f, 0.45f},     {kIconInfo, -0.12f, -0.67f, 0.12f, 0.65f},
        {kIconWarning, -0.12f, -0.65f, 0.12f, 0.72f},   {kIconError, -0.45f, -0.45f, 0.45f, 0.45f},
        {kIconSearch, -0.73f, -0.73f, 0.88f, 0.88f},    {kIconRefresh, -0.72f, -0.72f, 0.72f, 0.72f},
    };
    const float unit = 50, stroke = 2;
    for (const auto& c : cases) {
        // Drawn flat, so the bounds are those of the shape. For the close icon the left edge is
        // expected at 200 - 0.6 * 50 = 170, give or take 2.
        const Drawn d =
            draw([&](ImDrawList* l) { drawIcon(l, c.index, kCentre, 100, IM_COL32_WHITE, stroke); }, true);
        const ImRect r = d.bounds();
        const float slack = stroke; // half the stroke, plus the refresh arrow head's reach
        // The refresh icon gets 12 pixels more at the left and top edges only; its right and
        // bottom edges keep the normal tolerance.
        EXPECT_NEAR(r.Min.x, kCentre.x + c.minX * unit, slack + (c.index == kIconRefresh ? 12 : 0))
            << c.index;
        EXPECT_NEAR(r.Min.y, kCentre.y + c.minY * unit, slack + (c.index == kIconRefresh ? 12 : 0))
            << c.index;
        EXPECT_NEAR(r.Max.x, kCentre.x + c.maxX * unit, slack) << c.index;
        EXPECT_NEAR(r.Max.y, kCentre.y + c.maxY * unit, slack) << c.index;
    }
}

TEST_F(IconTest, DashboardFillsOnlyTheTopLeftTile) {
    // A tile's centre is painted only when the tile is filled; outlines paint near the edges.
    const Drawn d =
        draw([&](ImDrawList* l) { drawIcon(l, kIconDashboard, kCentre, 100, IM_COL32_WHITE, 2); }, true);
    // Looks for a triangle that covers the point. Bounds would not do here, as an outlined tile
    // has the same bounds as a filled one.
    auto painted = [&](ImVec2 p) {
        for (size_t t = 0; t + 2 < d.triangles.size(); t += 3) {
            if (ImTriangleContainsPoint(d.vertices[d.triangles[t]].pos, d.vertices[d.triangles[t + 1]].pos,
                                        d.vertices[d.triangles[t + 2]].pos, p))
                return true;
        }
        return false;
    };
    // A tile runs from 0.12 to 0.85 units, so its centre lies at 0.485 * 50 = 24.25 pixels from
    // the middle on each axis.
    const float m = (0.12f + 0.85f) / 2 * 50; // tile centre offset in pixels
    EXPECT_TRUE(painted(kCentre + ImVec2(-m, -m)));
    EXPECT_FALSE(painted(kCentre + ImVec2(m, -m)));
    EXPECT_FALSE(painted(kCentre + ImVec2(-m, m)));
    EXPECT_FALSE(painted(kCentre + ImVec2(m, m)));
    EXPECT_FALSE(painted(kCentre)) << "the gap between the tiles";
}

TEST_F(IconTest, ZeroThicknessUsesTheDefaultStroke) {
    for (float size : {10.0f, 16.0f, 40.0f}) {
        // The smallest size meets the lower limit: 10 gives 0.85 and so 1, while 16 gives 1.36 and
        // 40 gives 3.4.
        const float expected = std::max(1.0f, 0.085f * size);
        const Drawn byDefault =
            draw([&](ImDrawList* l) { drawIcon(l, kIconMinimize, kCentre, size, IM_COL32_WHITE, 0); });
        const Drawn negative =
            draw([&](ImDrawList* l) { drawIcon(l, kIconMinimize, kCentre, size, IM_COL32_WHITE, -3); });
        const Drawn given =
            draw([&](ImDrawList* l) { drawIcon(l, kIconMinimize, kCentre, size, IM_COL32_WHITE, expected); });
        // Equal counts must hold before the loop, which uses one index for all three vertex lists.
        ASSERT_EQ(byDefault.vertices.size(), given.vertices.size());
        ASSERT_EQ(negative.vertices.size(), given.vertices.size());
        for (size_t i = 0; i < given.vertices.size(); ++i) {
            EXPECT_EQ(byDefault.vertices[i].pos, given.vertices[i].pos) << size;
            EXPECT_EQ(negative.vertices[i].pos, given.vertices[i].pos) << size;
        }
    }
}

TEST_F(WidgetPrimitiveTest, GradientQuadIsOneQuadUnlessFullyTransparent) {
    // Transparent by alpha alone; the red part is still there and must not count as visible.
    const ImU32 clear = IM_COL32(255, 0, 0, 0);
    const Drawn none = draw([&](ImDrawList* l) {
        drawGradientQuad(l, ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 10), ImVec2(0, 10), clear, clear, clear,
                         clear);
    });
    EXPECT_TRUE(none.vertices.empty());
    // Two clear corners and one with an alpha of only 10: a single visible corner is enough for
    // the quad to be drawn, and every corner keeps its own colour.
    const ImU32 cols[4] = {IM_COL32(255, 0, 0, 255), clear, IM_COL32(0, 255, 0, 10), clear};
    const Drawn one = draw([&](ImDrawList* l) {
        drawGradientQuad(l, ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 10), ImVec2(0, 10), cols[0], cols[1],
                         cols[2], cols[3]);
    });
    ASSERT_EQ(one.vertices.size(), 4u);
    EXPECT_EQ(one.indices, 6);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(one.vertices[i].col, cols[i]);
    EXPECT_EQ(one.vertices[2].pos, ImVec2(10, 10));
}

TEST_F(WidgetPrimitiveTest, RadialGlowIsSkippedWhenInvisibleOrFlat) {
    const ImU32 on = IM_COL32(255, 255, 255, 80), clear = IM_COL32(255, 255, 255, 0);
    const struct {
        float rx, ry;
        ImU32 inner, outer;
        // 40 segments give 40 rim points plus the centre, 41 in all. One visible colour of the two
        // is enough, but a radius of zero or less draws nothing.
        size_t vertices;
    } cases[] = {{30, 20, on, clear, 41},
                 {30, 20, clear, on, 41},
                 {30, 20, clear, clear, 0},
                 {0, 20, on, clear, 0},
                 {30, -1, on, clear, 0}};
    for (const auto& c : cases) {
        const Drawn d =
            draw([&](ImDrawList* l) { drawRadialGlow(l, kCentre, c.rx, c.ry, c.inner, c.outer, 40); });
        EXPECT_EQ(d.vertices.size(), c.vertices) << c.rx << " x " << c.ry;
        if (c.vertices) {
            EXPECT_EQ(d.vertices[0].pos, kCentre);
            EXPECT_EQ(d.vertices[0].col, c.inner);
            // Measured with extent(), since bounds() would leave out the rim wherever the outer
            // colour is transparent.
            EXPECT_NEAR(d.extent().GetWidth(), 2 * c.rx, 0.01f);
            EXPECT_NEAR(d.extent().GetHeight(), 2 * c.ry, 0.1f);
        }
    }
}

TEST_F(WidgetPrimitiveTest, LightSweepCrossesTheRectangleClipped) {
    const ImVec2 min(100, 50), max(300, 80); // height 30: band 36 wide, slant 18
    const ImU32 color = IM_COL32(230, 217, 255, 50);
    // Both ends count as outside, so a sweep at rest adds nothing. NAN is in the list because
    // every ordered comparison with it is false, so a plain test for too low or too high would let
    // it through.
    for (float progress : {0.0f, 1.0f, -0.2f, 1.5f, NAN}) {
        const Drawn d = draw([&](ImDrawList* l) { drawLightSweep(l, min, max, progress, color); });
        EXPECT_TRUE(d.vertices.empty()) << "progress " << progress;
    }
    EXPECT_TRUE(draw([&](ImDrawList* l) {
                    drawLightSweep(l, min, max, 0.5f, color & ~IM_COL32_A_MASK);
                }).vertices.empty());

    for (float progress : {0.1f, 0.5f, 0.9f}) {
        const Drawn d = draw([&](ImDrawList* l) { drawLightSweep(l, min, max, progress, color); });
        // Two quads side by side, one fading in and one fading out, with four vertices each.
        ASSERT_EQ(d.vertices.size(), 8u);
        const float band = 36, slant = 18;
        // The band starts wholly left of the rectangle and ends wholly right of it: x runs from 64
        // to 318. At 0.5 it is 191, so the band covers 173 to 227 with its slant.
        const float x = (min.x - band) + ((max.x + slant) - (min.x - band)) * progress;
        EXPECT_NEAR(d.extent().Min.x, x - slant, 0.01f) << "bottom edge shifted left";
        EXPECT_NEAR(d.extent().Max.x, x + band, 0.01f);
        // Transparent at both sides, full in the middle.
        EXPECT_EQ(d.vertices[0].col, color & ~IM_COL32_A_MASK);
        EXPECT_EQ(d.vertices[1].col, color);
        // Vertex 5 is the second corner of the second quad, on the band's far side.
        EXPECT_EQ(d.vertices[5].col, color & ~IM_COL32_A_MASK);
        ASSERT_FALSE(d.clipRects.empty());
        // Needed near the ends: at 0.1 the band reaches from 71.4 to 125.4, and the part left of
        // 100 must not show.
        EXPECT_EQ(d.clipRects.back().x, min.x);
        EXPECT_EQ(d.clipRects.back().z, max.x);
    }
}

TEST_F(WidgetPrimitiveTest, SpinnerIsAnArcOnItsCircle) {
    // Flat drawing matters for the count below: without anti-aliasing each stroke segment is a
    // quad of its own with 4 vertices, 96 in all.
    const Drawn d = draw([&](ImDrawList* l) { drawSpinner(l, kCentre, 8, 2, IM_COL32_WHITE); }, true);
    ASSERT_FALSE(d.vertices.empty());
    for (const ImDrawVert& v : d.vertices) {
        const float r = std::sqrt(ImLengthSqr(v.pos - kCentre));
        // A stroke of 2 on radius 8 runs from 7 to 9, and the limits leave another half pixel on
        // each side for the joints.
        EXPECT_GT(r, 8 - 1.5f);
        EXPECT_LT(r, 8 + 1.5f);
    }
    EXPECT_EQ(d.vertices.size(), 24u * 4) << "24 stroke segments";
}

} // namespace
