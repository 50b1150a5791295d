/*
 * Drives the widgets and the animation store through headless ImGui frames and checks what they
 * return, what they change through their pointers and what they draw. A test passes a body to the
 * fixture, which runs it in a full-screen window and hands back a copy of that window's vertices;
 * colour, alpha and position then tell the parts of a widget apart. Animation values and the
 * accent index live outside the fixture, so they are reset around each test. Within a test they
 * persist from frame to frame, so the order of frames, clicks and value changes matters. The macro
 * has to precede the first ImGui header, or the ImVec2 arithmetic used below is not declared.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "ui/animation.h"
#include "ui/icons.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Widgets that draw at the cursor have their top-left corner here, so click points and expected
// edges are written as offsets from it.
constexpr ImVec2 kOrigin(40, 40);

using uitest::alphaOf;
using uitest::rgbOf;

// The vertices one frame left in the test window's draw list.
struct Vertices {
    // An owned copy, so the result of one frame can still be compared after later frames have run.
    std::vector<ImDrawVert> all;
    ImVec2 whiteUv;

    // Colours match by RGB alone and alpha is a separate threshold: the default of 1 drops fully
    // transparent fringe vertices, while 255 keeps just the opaque ones.
    int count(ImU32 color, int minAlpha = 1) const {
        int n = 0;
        for (const ImDrawVert& v : all) n += rgbOf(v.col) == rgbOf(color) && alphaOf(v.col) >= minAlpha;
        return n;
    }
    // Returns 0 both when the colour is absent and when it is present but fully transparent.
    int maxAlpha(ImU32 color) const {
        int a = 0;
        for (const ImDrawVert& v : all)
            if (rgbOf(v.col) == rgbOf(color)) a = std::max(a, alphaOf(v.col));
        return a;
    }
    // Bounds of the vertices of one colour whose alpha is at least minAlpha (anti-aliasing
    // fringes are fully transparent and left out).
    ImRect bounds(ImU32 color, int minAlpha = 1) const {
        return uitest::boundsWhere(all, [&](const ImDrawVert& v) {
            return rgbOf(v.col) == rgbOf(color) && alphaOf(v.col) >= minAlpha;
        });
    }
    // The plain mean of the vertex positions, which is the middle of a symmetric shape such as a
    // dot. With no match it returns (-1, -1), a point no test expects, so a missing shape fails
    // the position checks.
    ImVec2 centre(ImU32 color, int minAlpha) const {
        ImVec2 sum(0, 0);
        int n = 0;
        for (const ImDrawVert& v : all)
            if (rgbOf(v.col) == rgbOf(color) && alphaOf(v.col) >= minAlpha) {
                sum += v.pos;
                ++n;
            }
        return n ? sum / static_cast<float>(n) : ImVec2(-1, -1);
    }
    // Glyph quads are the only vertices that sample the atlas away from its white pixel.
    int text() const {
        // Counts vertices, not characters. This relies on SetUp turning textured lines off, as
        // those would also sample away from the white pixel.
        int n = 0;
        for (const ImDrawVert& v : all) n += v.uv.x != whiteUv.x || v.uv.y != whiteUv.y;
        return n;
    }
    bool onlyColour(ImU32 color) const {
        for (const ImDrawVert& v : all)
            if (rgbOf(v.col) != rgbOf(color)) return false;
        // An empty list gives false, so a widget that draws nothing at all cannot pass as "only
        // the track".
        return !all.empty();
    }
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Left-over values would make an id count as already seen, and a widget would then ease
        // from an old state instead of starting at its target.
        clearAnimations();
        setAccentIndex(0);
        setupFontsAndStyle(1.0f);
        // Lines as plain geometry, so glyphs are the only textured vertices.
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    }
    void TearDown() override {
        clearAnimations();
        setAccentIndex(0);
        uiScale = 1.0f;
    }

    // One frame with `body` inside a full-screen window, the cursor at kOrigin.
    Vertices frame(const std::function<void()>& body) {
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        body();
        ImGui::Dummy(ImVec2(0, 0)); // bodies that only draw still end on an item
        // The list belongs to the current window, so it is fetched before End(). Its vertices are
        // copied after the frame has ended but before another one begins and reuses the list.
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ui.endFrame();
        Vertices v{uitest::copyVertices(list), ImGui::GetFontTexUvWhitePixel()};
        return v;
    }
    // With 90 to 200 frames the eased values have time to settle; small counts are for pictures
    // that need no easing.
    Vertices frames(int n, const std::function<void()>& body) {
        return uitest::runFrames(n, [&] { return frame(body); });
    }

    // Moves to p (two frames, so the item under the mouse is hovered before the press, as with
    // a real mouse), presses, releases, then one quiet frame; counts the frames where body
    // returned true.
    int click(ImVec2 p, const std::function<bool()>& body) {
        // The count adds up over all the frames of the click, so a widget that reports one press
        // twice gives 2 instead of 1. The mouse stays at p afterwards, which later hover checks
        // build on.
        int count = 0;
        auto run = [&] { frame([&] { count += body() ? 1 : 0; }); };
        uitest::click(p, run);
        run();
        return count;
    }

    // GoogleTest builds a new fixture for each test, so this exists before SetUp runs and is
    // destroyed after TearDown.
    HeadlessUi ui;
};

// ---------------------------------------------------------------------------------------------
// Animation store

TEST_F(WidgetTest, AnimationNewIdShowsItsTargetThenEasesAndSnaps) {
    ImGuiIO& io = ImGui::GetIO();
    const struct {
        float start, target, speed, dt;
    } cases[] = {{0.8f, 0.0f, 10, 1.0f / 60}, {0.0f, 1.0f, 14, 1.0f / 60}, {2.0f, -1.0f, 3, 1.0f / 30}};
    for (const auto& c : cases) {
        clearAnimations();
        // No frame runs in this test, so the time step that animateTo() sees is set by hand.
        io.DeltaTime = c.dt;
        const ImGuiID id = animId("##case");
        // The id is new after clearAnimations(), so asking for c.start returns it unchanged and
        // also stores it as the starting point for the loop below.
        EXPECT_EQ(animateTo(id, c.start, c.speed), c.start) << "first sight is the target itself";
        float value = c.start;
        int steps = 0;
        // The step limit ends the loop if the value never lands on the target; the check after it
        // then fails instead of the test hanging.
        while (value != c.target && steps < 10000) {
            // Exponential easing covers a fixed share of the remaining distance per step. In the
            // first case the share is 1 - exp(-10/60), about 0.154, so 0.8 goes to about 0.677.
            float expected = value + (c.target - value) * (1.0f - std::exp(-c.speed * c.dt));
            // The easing alone only approaches the target, so the last 0.0005 is jumped. The first
            // case gets there on step 45.
            if (std::fabs(expected - c.target) < 0.0005f) expected = c.target;
            value = animateTo(id, c.target, c.speed);
            ASSERT_FLOAT_EQ(value, expected) << "step " << steps;
            ++steps;
        }
        EXPECT_EQ(value, c.target) << "reaches the target exactly";
        EXPECT_GT(steps, 5) << "eases over several frames";
    }
}

TEST_F(WidgetTest, AnimationSnapsOnlyInsideTheThreshold) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    const ImGuiID id = animId("##snap");
    // The value is 0.0004 from its target, inside the 0.0005 threshold. Speed 0.01 moves it by
    // less than 0.02% of that gap, so reaching exactly 1 must come from the snap. The 0.999 below
    // is 0.001 away and has to stay short.
    setAnimValue(id, 0.9996f);
    EXPECT_EQ(animateTo(id, 1.0f, 0.01f), 1.0f);
    setAnimValue(id, 0.999f);
    EXPECT_LT(animateTo(id, 1.0f, 0.01f), 1.0f);
    // A stored value is not "new": speed 0 keeps it where it is.
    setAnimValue(id, 0.3f);
    EXPECT_FLOAT_EQ(animateTo(id, 1.0f, 0.0f), 0.3f);
}

TEST_F(WidgetTest, AnimationIdsAreDerivedFromTheItem) {
    const ImGuiID item = animId("##button");
    // The same suffix under two items, and two suffixes under one item, must give different ids,
    // or their animations would overwrite each other.
    EXPECT_NE(animId(item, "h"), animId(item, "p"));
    EXPECT_NE(animId(item, "h"), animId(animId("##other"), "h"));
    // Stores by label and reads back by id, which shows that both forms name the same entry. Speed
    // 0 returns the stored value untouched; an unknown id would have returned the target, 1.
    setAnimValue("##winalpha", 0.25f);
    EXPECT_FLOAT_EQ(animateTo(animId("##winalpha"), 1.0f, 0.0f), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Buttons

TEST_F(WidgetTest, PillButtonClicksUnlessBusyOrDisabled) {
    const struct {
        const char* name;
        bool busy, disabled;
        int clicks;
    } cases[] = {{"normal", false, false, 1}, {"busy", true, false, 0}, {"disabled", false, true, 0}};
    for (int style : {kPillPrimary, kPillSecondary, kPillGhost}) {
        for (const auto& c : cases) {
            // The point is the middle of the 120 by 38 button, so a count of 0 comes from the busy
            // or disabled state and not from a miss.
            const int clicks = click(kOrigin + ImVec2(60, 19), [&] {
                if (c.disabled) ImGui::BeginDisabled();
                // The label is the same for all styles, so the pushed id keeps the animation state
                // of one style from carrying over to the next.
                ImGui::PushID(style);
                const bool pressed = pillButton("Apply###apply", ImVec2(120, 38), style, kIconCheck, c.busy);
                ImGui::PopID();
                if (c.disabled) ImGui::EndDisabled();
                return pressed;
            });
            EXPECT_EQ(clicks, c.clicks) << c.name << ", style " << style;
        }
    }
}

TEST_F(WidgetTest, BusyPillShowsASpinnerInsteadOfItsLabel) {
    auto draw = [&](bool busy) {
        return frames(2, [&] { pillButton("Scan###scan", ImVec2(120, 38), kPillSecondary, 0, busy); });
    };
    const Vertices idle = draw(false), busy = draw(true);
    // Shows that glyphs are detected in the idle button, which gives the zero for the busy one its
    // meaning.
    EXPECT_GT(idle.text(), 0);
    EXPECT_EQ(busy.text(), 0);
    // The spinner is drawn in the text colour (level 0.78 for a secondary pill at rest).
    EXPECT_EQ(idle.count(warmText(0.78f, 1)), idle.text());
    EXPECT_GT(busy.count(warmText(0.78f, 1)), 0);
}

// ImGui hashes the text after ## or ### into the id but does not display it. Glyph vertices stand
// in for the visible length of the label.
TEST_F(WidgetTest, HiddenIdSuffixesAreNotDrawn) {
    auto glyphs = [&](const char* label) {
        return frames(2, [&] { pillButton(label, ImVec2(160, 38), kPillGhost); }).text();
    };
    const int plain = glyphs("Reset");
    EXPECT_GT(plain, 0);
    EXPECT_EQ(glyphs("Reset###undo"), plain);
    EXPECT_EQ(glyphs("Reset##row3"), plain);
    // The control case: visible extra text does raise the count, so the equal counts above are not
    // an accident of the measure.
    EXPECT_GT(glyphs("Reset undo"), plain);
}

TEST_F(WidgetTest, IconButtonClicksAndFillsOnHover) {
    auto body = [&] { return iconButton("##close", kIconClose, ImVec2(34, 28), 11, true); };
    EXPECT_EQ(click(kOrigin + ImVec2(17, 14), body), 1);
    // The float channels times 255, rounded: 234.6 to 235, 71.4 to 71 and 132.6 to 133.
    const ImU32 danger = IM_COL32(235, 71, 133, 255); // (0.92, 0.28, 0.52)
    // The mouse still rests on the button after the click, so these frames let the hover fill ease
    // in fully.
    const Vertices hovered = frames(90, [&] { body(); });
    EXPECT_GT(hovered.count(danger), 0) << "danger fill while hovered";
    EXPECT_GT(hovered.count(warmText(1.0f, 1)), 0) << "icon at full level while hovered";
    ImGui::GetIO().AddMousePosEvent(600, 600);
    const Vertices away = frames(90, [&] { body(); });
    EXPECT_EQ(away.count(danger), 0) << "no fill at rest";
    EXPECT_GT(away.count(warmText(0.6f, 1)), 0) << "icon at the resting level of the danger style";
}

// ---------------------------------------------------------------------------------------------
// Rows

TEST_F(WidgetTest, RowsFlipOnClickAndReportTheEditOnce) {
    const struct {
        const char* name;
        std::function<bool(bool*)> draw;
        float height;
    } cases[] = {
        {"card toggle", [](bool* v) { return toggleRow("Game mode##t1", "Raises priority", v, 420); }, 64},
        {"plain toggle", [](bool* v) { return toggleRow("Particles##t2", nullptr, v, 420, false); }, 44},
        {"check row", [](bool* v) { return checkRow("Temp files##c1", "Old files", "1.2 GB", v, 420); }, 64},
    };
    for (const auto& c : cases) {
        bool value = false;
        int edits = 0;
        ImVec2 size;
        auto body = [&] {
            const bool changed = c.draw(&value);
            // ImGui's item queries refer to the last submitted item, so the edit flag and the size
            // are read inside the body, right after the row is drawn.
            edits += ImGui::IsItemEdited() ? 1 : 0;
            size = ImGui::GetItemRectSize();
            return changed;
        };
        EXPECT_EQ(click(kOrigin + ImVec2(200, 20), body), 1) << c.name;
        EXPECT_TRUE(value) << c.name;
        EXPECT_EQ(edits, 1) << c.name;
        EXPECT_EQ(size, ImVec2(420, c.height)) << c.name;
        // Close to the left edge, where the first click was near the middle: the row reacts across
        // its width, and a second click turns the value off again.
        EXPECT_EQ(click(kOrigin + ImVec2(5, 30), body), 1) << c.name;
        EXPECT_FALSE(value) << c.name;
        // For a 64-pixel row this lands 84 below the origin, past its bottom edge, so neither the
        // result nor the value may change.
        EXPECT_EQ(click(kOrigin + ImVec2(200, c.height + 20), body), 0) << c.name << ": click below the row";
        EXPECT_FALSE(value) << c.name;
    }
}

TEST_F(WidgetTest, FirstSightIsTheFinalStateAndLaterChangesEase) {
    // Switched on from the first frame: the track is fully accent-coloured at once.
    bool on = true;
    // A single frame is enough because an id seen for the first time starts at its target.
    const Vertices first = frame([&] { toggleRow("First##a", nullptr, &on, 300); });
    EXPECT_EQ(first.maxAlpha(accentColor(1)), 255);

    bool later = false;
    // This frame stores the off state under its own id; without it the switched-on row would count
    // as new and show no fade.
    frame([&] { toggleRow("Later##b", nullptr, &later, 300); });
    later = true;
    const Vertices next = frame([&] { toggleRow("Later##b", nullptr, &later, 300); });
    EXPECT_LT(next.maxAlpha(accentColor(1)), 128)
        << "one frame after the change the track is still fading in";
    const Vertices settled = frames(120, [&] { toggleRow("Later##b", nullptr, &later, 300); });
    EXPECT_EQ(settled.maxAlpha(accentColor(1)), 255);
}

TEST_F(WidgetTest, AccentChangeRecoloursOnTheNextFrame) {
    bool on = true;
    const auto body = [&] { toggleRow("Accent##r", nullptr, &on, 300); };
    // Taken before the switch, because accentColor() follows the current index and returns a
    // different colour afterwards.
    const ImU32 violet = accentColor(1);
    EXPECT_GT(frame(body).count(violet, 255), 0);
    setAccentIndex(3);
    const Vertices v = frame(body);
    EXPECT_GT(v.count(accentColor(1), 255), 0);
    // No vertex may keep the old colour, so the accent itself changes at once and is not eased
    // like a toggle.
    EXPECT_EQ(v.count(violet), 0);
}

// ---------------------------------------------------------------------------------------------
// Sliders and the segmented control

TEST_F(WidgetTest, SliderFollowsTheMouseWhileHeld) {
    float value = 50;
    int changes = 0;
    auto run = [&] { frame([&] { changes += slider("Speed##sp", &value, 0, 100, "%.0f", 414) ? 1 : 0; }); };
    ImGuiIO& io = ImGui::GetIO();
    // Mouse positions are whole pixels: a 400-pixel track keeps the fractions exact.
    const float trackLeft = kOrigin.x + 7, trackWidth = 414 - 14;

    io.AddMousePosEvent(trackLeft + 0.25f * trackWidth, kOrigin.y + 20);
    // Two frames with the button up, so the slider is hovered before the press arrives.
    run();
    run();
    EXPECT_EQ(changes, 0) << "hovering alone changes nothing";
    io.AddMouseButtonEvent(0, true);
    run();
    EXPECT_NEAR(value, 25, 0.01f) << "pressed on click";
    EXPECT_EQ(changes, 1);
    run();
    EXPECT_EQ(changes, 1) << "holding still reports nothing";
    // The drag continues although the mouse has left the slider. The value clamps to 100 here and
    // to 0 at the other end, which with the press makes three changes.
    io.AddMousePosEvent(900, 300); // far outside: clamped
    run();
    EXPECT_FLOAT_EQ(value, 100);
    io.AddMousePosEvent(0, 300);
    run();
    EXPECT_FLOAT_EQ(value, 0);
    EXPECT_EQ(changes, 3);
    // The release gets a frame of its own, so the move after it arrives with the button up. A drag
    // still running would set 80 instead of leaving 0.
    io.AddMouseButtonEvent(0, false);
    run();
    io.AddMousePosEvent(trackLeft + 0.8f * trackWidth, kOrigin.y + 20);
    run();
    EXPECT_FLOAT_EQ(value, 0) << "released: moving no longer drags";
}

TEST_F(WidgetTest, IntSliderRoundsAndReportsOnlyIntegerChanges) {
    int value = 0;
    int changes = 0;
    auto body = [&] { return intSlider("Count##n", &value, 0, 10, 400); };
    // Here the track is 400 - 14 = 386 wide, so positions fall between pixels; the fractions below
    // stay far enough from a rounding boundary for that not to matter.
    const float trackLeft = kOrigin.x + 7, trackWidth = 400 - 14;
    // On a range of 0 to 10, 0.33 is about 3.3 and gives 3, while 0.36 is about 3.6 and gives 4.
    // The order matters: 0.38 also rounds to 4, so it follows 0.36 to test a move that leaves the
    // integer alone.
    const struct {
        float at;
        int expected;
    } cases[] = {{0.33f, 3}, {0.36f, 4}, {0.38f, 4}, {1.0f, 10}};
    for (const auto& c : cases) {
        // The value carries over from the previous case, so whether a change is due depends on
        // where that case ended.
        const int before = value;
        changes = click(ImVec2(trackLeft + c.at * trackWidth, kOrigin.y + 20), body);
        EXPECT_EQ(value, c.expected) << c.at;
        EXPECT_EQ(changes, before == c.expected ? 0 : 1) << c.at;
    }
}

TEST_F(WidgetTest, SegmentedControlSelectsTheClickedSegment) {
    const char* labels[] = {"Services", "Debloat", "Disk"};
    int selected = 0;
    auto body = [&] { return segmented("##toolsub", labels, 3, &selected, 300); };
    // The 8 is 4 pixels of padding on either side; the three segments share the remaining 292,
    // about 97.3 each.
    const float d = (300 - 8) / 3.0f;
    auto segment = [&](int i) {
        return ImVec2(kOrigin.x + 4 + d * (static_cast<float>(i) + 0.5f), kOrigin.y + 19);
    };

    EXPECT_EQ(click(segment(2), body), 1);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(click(segment(2), body), 0) << "the selected segment again";
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(click(segment(1), body), 1);
    EXPECT_EQ(selected, 1);
    // One pixel from the left edge is still inside the 4-pixel padding, yet it has to select
    // segment 0.
    EXPECT_EQ(click(kOrigin + ImVec2(1, 19), body), 1) << "the padding belongs to the outer segment";
    EXPECT_EQ(selected, 0);
}

TEST_F(WidgetTest, SegmentedPillGlidesToTheNewSelection) {
    const char* labels[] = {"A", "B"};
    int selected = 0;
    auto body = [&] { segmented("##seg", labels, 2, &selected, 208); };
    // With (208 - 8) / 2 = 100, the pill's left edge belongs at x = 44 for the first segment and
    // at 144 for the second.
    const float d = (208 - 8) / 2.0f;
    // Alpha 255 leaves out the soft fringe, so the bounds follow the solid edge of the pill.
    EXPECT_NEAR(frame(body).bounds(accentColor(1), 255).Min.x, kOrigin.x + 4, 1.0f);
    // Set from outside, without a click: the pill has to glide to whatever the caller selects. One
    // frame later its edge must lie strictly between the two resting places, from 45 to 143.
    selected = 1;
    const float moving = frame(body).bounds(accentColor(1), 255).Min.x;
    EXPECT_GT(moving, kOrigin.x + 5);
    EXPECT_LT(moving, kOrigin.x + 4 + d - 1);
    EXPECT_NEAR(frames(120, body).bounds(accentColor(1), 255).Min.x, kOrigin.x + 4 + d, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Text field

TEST_F(WidgetTest, TextFieldTakesFocusOnClickAndEditsItsBuffer) {
    char buffer[16] = "";
    int changes = 0;
    auto body = [&] { return textField("##search", "Search...", buffer, sizeof buffer, 0, nullptr, 400); };
    auto run = [&] { return frame([&] { changes += body() ? 1 : 0; }); };

    const Vertices idle = frames(2, [&] { body(); });
    EXPECT_GT(idle.text(), 0) << "placeholder";
    EXPECT_EQ(idle.count(accentColor(1)), 0) << "no focus ring";

    // Taking focus is not an edit, so the click must report no change.
    EXPECT_EQ(click(kOrigin + ImVec2(200, 23), body), 0);
    // One character per frame, so each is reported by its own frame and the total comes to 2.
    ImGui::GetIO().AddInputCharacter('a');
    run();
    ImGui::GetIO().AddInputCharacter('b');
    run();
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(changes, 2);
    // The focus ring eases in, so it is checked after it has had time to appear; below it gets 120
    // frames to fade out.
    for (int i = 0; i < 60; ++i) run();
    EXPECT_GT(run().count(accentColor(1)), 0) << "focus ring while active";

    click(ImVec2(700, 500), body); // elsewhere: the field lets go
    // Typed after the field has lost focus, so this character must not reach the buffer.
    ImGui::GetIO().AddInputCharacter('c');
    run();
    EXPECT_STREQ(buffer, "ab");
    for (int i = 0; i < 120; ++i) run();
    EXPECT_EQ(run().count(accentColor(1)), 0) << "focus ring faded out";
}

TEST_F(WidgetTest, TextFieldRevealButtonFlipsTheFlag) {
    char buffer[16] = "secret";
    bool reveal = false;
    // The outcome is read from the flag, not from a return value, so the click count is unused and
    // the body just returns false.
    auto body = [&] {
        textField("##key", "", buffer, sizeof buffer, kIconLock, &reveal, 400);
        return false;
    };
    // The point is 23 pixels in from the right edge of the 400-pixel field, on the reveal button.
    // A second click there must hide the text again and leave the buffer as it was.
    click(ImVec2(kOrigin.x + 400 - 23, kOrigin.y + 23), body);
    EXPECT_TRUE(reveal);
    click(ImVec2(kOrigin.x + 400 - 23, kOrigin.y + 23), body);
    EXPECT_FALSE(reveal);
    EXPECT_STREQ(buffer, "secret");
}

// ---------------------------------------------------------------------------------------------
// Display widgets

TEST_F(WidgetTest, ProgressBarShowsItsValueAtOnceThenEases) {
    float fraction = 0.6f;
    auto body = [&] { progressBar("##prog", fraction, ImVec2(400, 8)); };
    // The fill ends at 0.6 * 400 = 240 on the very first frame, since the id is new.
    EXPECT_NEAR(frame(body).bounds(accentColor(1)).Max.x, kOrigin.x + 240, 1.0f);
    fraction = 1.0f;
    const float easing = frame(body).bounds(accentColor(1)).Max.x;
    EXPECT_GT(easing, kOrigin.x + 241);
    EXPECT_LT(easing, kOrigin.x + 399);
    EXPECT_NEAR(frames(200, body).bounds(accentColor(1)).Max.x, kOrigin.x + 400, 1.0f);

    // Empty, negative and undefined fractions must all draw the bare track. NaN is listed
    // separately because it compares false with every number and so slips past a plain "<= 0"
    // test.
    for (float empty : {0.0f, -1.0f, NAN}) {
        const Vertices v = frame([&] { progressBar("##empty", empty, ImVec2(400, 8)); });
        EXPECT_TRUE(v.onlyColour(tintColor(1))) << "only the track for " << empty;
    }
}

TEST_F(WidgetTest, RingGaugeDrawsTrackAndArcByFraction) {
    const ImVec2 c(300, 300);
    const float r = 50, t = 8;
    auto draw = [&](float fraction) { return frame([&] { ringGauge(c, r, t, fraction); }); };

    // The last value is positive but too small for an arc, and it has to be treated like zero.
    for (float f : {0.0f, -0.5f, 0.0005f}) {
        const Vertices v = draw(f);
        EXPECT_TRUE(v.onlyColour(tintColor(1))) << "only the track at " << f;
    }

    // Half a turn covers the right side. The limit of c.x - t leaves room for the line ends to
    // reach slightly left of the centre, and the outer edge is at 300 + 50 + 8 / 2 = 354.
    const ImRect half = draw(0.5f).bounds(accentColor(1));
    EXPECT_GT(half.Min.x, c.x - t) << "the right half only";
    EXPECT_NEAR(half.Max.x, c.x + r + t / 2, 1.5f);

    const Vertices whole = draw(1.0f), over = draw(1.2f);
    const ImRect full = over.bounds(accentColor(1));
    EXPECT_NEAR(full.Min.x, c.x - r - t / 2, 1.5f);
    EXPECT_NEAR(full.Max.x, c.x + r + t / 2, 1.5f);
    EXPECT_NEAR(full.Min.y, c.y - r - t / 2, 1.5f);
    EXPECT_NEAR(full.Max.y, c.y + r + t / 2, 1.5f);
    // Stops the test when the sizes differ, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(over.all.size(), whole.all.size()) << "1.2 is clamped to a full circle";
    for (size_t i = 0; i < whole.all.size(); ++i) {
        EXPECT_EQ(over.all[i].pos, whole.all[i].pos);
        EXPECT_EQ(over.all[i].col, whole.all[i].col);
    }
}

TEST_F(WidgetTest, SparklineNeedsThreeValues) {
    const ImVec2 min(40, 40), max(440, 140);
    const float values[] = {0.2f, 0.8f, 0.5f, 0.9f};
    // Without any data the grid is all that is drawn, so its vertex count serves as the baseline
    // for the short inputs.
    const size_t gridOnly = frame([&] { sparkline(min, max, nullptr, 0, 0, 1, 0); }).all.size();
    ASSERT_GT(gridOnly, 0u);
    for (int count : {1, 2}) {
        const Vertices v = frame([&] { sparkline(min, max, values, count, 0, 1, 0.5f); });
        EXPECT_TRUE(v.onlyColour(tintColor(1))) << count << " values";
        // The head dot shares the tint colour with the grid, so the colour check alone would not
        // notice a stray dot; the vertex count does.
        EXPECT_EQ(v.all.size(), gridOnly) << count << " values";
    }
    for (int count : {3, 4}) {
        const Vertices v = frame([&] { sparkline(min, max, values, count, 0, 1, 0.5f); });
        EXPECT_GT(v.count(accentLight(1)), 0) << "curve with " << count << " values";
        EXPECT_GT(v.count(accentColor(1)), 0) << "fill with " << count << " values";
    }
}

TEST_F(WidgetTest, SparklineHeadSlidesWithTheScrollFraction) {
    const ImVec2 min(40, 40), max(440, 140);
    const float values[] = {0.0f, 0.25f, 0.5f, 1.0f};
    // Maps a value in 0..1 to the 100-pixel plot with 2 pixels free at the bottom and 4 at the
    // top: 0 is at y = 138, 0.5 at 91 and 1 at 44.
    auto y = [&](float v) { return max.y - 2 - (100 - 6) * v; };
    // The head runs from the second-last value at scroll 0 to the last one at scroll 1. Halfway it
    // is at (91 + 44) / 2 = 67.5, and scroll values outside 0..1 stay at the nearer end.
    const struct {
        float scroll, headY;
    } cases[] = {
        {0.0f, y(0.5f)}, {-1.0f, y(0.5f)}, {0.5f, (y(0.5f) + y(1.0f)) / 2}, {1.0f, y(1.0f)}, {3.0f, y(1.0f)}};
    for (const auto& c : cases) {
        const Vertices v = frame([&] { sparkline(min, max, values, 4, 0, 1, c.scroll); });
        // Grid and dot have the same RGB; requiring full alpha picks out the dot.
        const ImVec2 dot = v.centre(tintColor(1), 255);
        EXPECT_NEAR(dot.x, max.x, 0.5f) << "scroll " << c.scroll;
        EXPECT_NEAR(dot.y, c.headY, 0.5f) << "scroll " << c.scroll;
    }
    // A flat range draws the curve along the bottom instead of dividing by zero.
    const Vertices flat = frame([&] { sparkline(min, max, values, 4, 1, 1, 1); });
    EXPECT_NEAR(flat.centre(tintColor(1), 255).y, y(0), 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Cards, rows of text, labels

TEST_F(WidgetTest, CardWrapsItsContentAndPaintsBehindIt) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ImVec2 cardSize, spacingInside, spacingAfter;
    // The card's height depends on its content, whose size ImGui knows only after laying it out,
    // so a few frames run before measuring.
    const Vertices parent = frames(3, [&] {
        cardBegin("##card", 320, "Hardware", "What this machine has");
        // The card uses its own item spacing, and cardEnd() has to restore the caller's; otherwise
        // everything after a card would be spaced wrongly.
        spacingInside = ImGui::GetStyle().ItemSpacing;
        keyValueRow("Processor", "8 cores", 284, true);
        keyValueRow("Memory", "16 GB", 284);
        cardEnd();
        cardSize = ImGui::GetItemRectSize();
        spacingAfter = ImGui::GetStyle().ItemSpacing;
    });
    EXPECT_EQ(spacingInside, ImVec2(10, 6));
    EXPECT_EQ(spacingAfter, spacing);
    EXPECT_FLOAT_EQ(cardSize.x, 320);
    // Two rows of 30, one gap of 6 and 16 of padding above and below make 98. The card must be
    // strictly taller, as the title needs room too.
    EXPECT_GT(cardSize.y, 16 + 60 + 6 + 16) << "padding, two rows and the title";
    const ImU32 fill = ImGui::ColorConvertFloat4ToU32(ImVec4(0.075f, 0.052f, 0.125f, 0.82f));
    // Anti-aliased fills keep their opaque vertices half a pixel inside the rectangle.
    EXPECT_NEAR(parent.bounds(fill).GetWidth(), 320, 1.5f);
    EXPECT_NEAR(parent.bounds(fill).GetHeight(), cardSize.y, 1.5f);
}

TEST_F(WidgetTest, TextRowsTakeTheirSize) {
    ImVec2 row, label;
    const Vertices withLine = frame([&] {
        keyValueRow("OS", "Windows 11", 300, true);
        // Read before the next label is submitted, because that one then becomes the last item.
        row = ImGui::GetItemRectSize();
        sectionLabel("MENU");
        label = ImGui::GetItemRectSize();
    });
    EXPECT_EQ(row, ImVec2(300, 30));
    EXPECT_FLOAT_EQ(label.x, spacedTextWidth(fontSemibold, 10.5f, "MENU", 1.6f));
    EXPECT_GT(label.y, 0);
    // Matching ignores how faint the line is: any visible vertex in the tint's RGB counts. The row
    // without a separator must therefore draw none.
    EXPECT_GT(withLine.count(tintColor(0.05f)), 0) << "separator";
    const Vertices withoutLine = frame([&] { keyValueRow("OS", "Windows 11", 300, false); });
    EXPECT_EQ(withoutLine.count(tintColor(0.05f)), 0);
}

TEST_F(WidgetTest, StyleAlphaFadesWidgetColours) {
    bool on = true;
    const auto body = [&] { toggleRow("Fade##f", nullptr, &on, 300); };
    // This frame also stores the toggle as on, so the lower alpha in the next one comes from the
    // style and not from a fade.
    EXPECT_EQ(frame(body).maxAlpha(accentColor(1)), 255);
    const Vertices faded = frame([&] {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
        body();
        ImGui::PopStyleVar();
    });
    // Half of 255 is 127.5; the tolerance of 1 allows for rounding in either direction.
    EXPECT_NEAR(faded.maxAlpha(accentColor(1)), 128, 1);
}

} // namespace

// Covers both forms of faded(): a packed colour, whose alpha is scaled and rounded while RGB stays
// put, and a bare float, which is simply multiplied. For example, alpha 3 at 0.25 is 0.75 and
// becomes 1.
TEST_F(WidgetTest, FadedScalesAlphaByTheStyleAlphaOnly) {
    struct Case {
        float styleAlpha;
        ImU32 color;
        ImU32 expected;
    };
    const Case cases[] = {
        {1.0f, IM_COL32(10, 20, 30, 200), IM_COL32(10, 20, 30, 200)},
        {0.5f, IM_COL32(10, 20, 30, 200), IM_COL32(10, 20, 30, 100)},
        {0.5f, IM_COL32(255, 255, 255, 255), IM_COL32(255, 255, 255, 128)}, // rounded, not cut
        {0.25f, IM_COL32(1, 2, 3, 3), IM_COL32(1, 2, 3, 1)},
        {0.0f, IM_COL32(90, 80, 70, 255), IM_COL32(90, 80, 70, 0)},
    };
    // The loop writes the style directly instead of pushing a variable, so the old alpha is kept
    // and put back by hand.
    const float before = ImGui::GetStyle().Alpha;
    for (const Case& c : cases) {
        ImGui::GetStyle().Alpha = c.styleAlpha;
        EXPECT_EQ(faded(c.color), c.expected) << c.styleAlpha;
        EXPECT_FLOAT_EQ(faded(0.8f), 0.8f * c.styleAlpha);
    }
    ImGui::GetStyle().Alpha = before;
}
