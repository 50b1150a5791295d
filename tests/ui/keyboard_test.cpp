// The frame from the keyboard: Tab and the arrows move through the sidebar, Enter and Space open
// the focused page, the accent-coloured focus ring shows only after a key and goes with a mouse
// click, and a slider pressed from the keyboard keeps its value.
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
        settings().firstRun = false;
        closeRequested = quitRequested = false;
        setupFontsAndStyle(1.0f);
        frames(3);
    }
    void TearDown() override {
        resetFrameState();
        clearAnimations();
        settings() = Settings{};
        setAccentIndex(0);
    }

    void frame() {
        ui.beginFrame();
        drawFrame(ui::Models{});
        ui.endFrame();
    }
    void frames(int n) {
        uitest::runFrames(n, [&] { frame(); });
    }
    void key(ImGuiKey k, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, true);
        io.AddKeyEvent(k, true);
        frame();
        io.AddKeyEvent(k, false);
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, false);
        frame();
    }

    static ImGuiID navItemId(int page) {
        ImGuiWindow* root = ImGui::FindWindowByName("##root");
        return root ? root->GetID((std::string("##nav") + std::to_string(page)).c_str()) : 0;
    }
    static ImGuiID focused() { return ImGui::GetCurrentContext()->NavId; }
    // The sidebar entry that has the keyboard focus, or -1.
    static int focusedPage() {
        for (int p = 0; p < pageCount; ++p)
            if (focused() == navItemId(p)) return p;
        return -1;
    }
    // Rectangles drawn on the foreground list in the accent colour at full strength: the ring.
    static int ringVertices() {
        int n = 0;
        for (const ImDrawVert& v : uitest::copyVertices(ImGui::GetForegroundDrawList()))
            if (v.col == accentColor(1)) ++n;
        return n;
    }

    HeadlessUi ui;
};

TEST_F(KeyboardTest, TabAndTheArrowsWalkTheSidebarAndEnterOrSpaceOpensThePage) {
    key(ImGuiKey_Tab);
    ASSERT_EQ(focusedPage(), 0) << "Tab starts at the first sidebar entry";
    // Tab moves in reading order down the sidebar, Shift+Tab back.
    for (int p = 1; p < 4; ++p) {
        key(ImGuiKey_Tab);
        EXPECT_EQ(focusedPage(), p);
    }
    key(ImGuiKey_Tab, true);
    EXPECT_EQ(focusedPage(), 2);
    // On past the last entry: the window's minimise and close buttons, then round to the first.
    for (int i = 0; i < 6; ++i) key(ImGuiKey_Tab);
    EXPECT_EQ(focusedPage(), -1);
    key(ImGuiKey_Tab);
    EXPECT_EQ(focusedPage(), -1);
    key(ImGuiKey_Tab);
    EXPECT_EQ(focusedPage(), 0);
    key(ImGuiKey_Tab);
    key(ImGuiKey_Tab);
    key(ImGuiKey_DownArrow);
    EXPECT_EQ(focusedPage(), 3);
    key(ImGuiKey_UpArrow);
    key(ImGuiKey_UpArrow);
    EXPECT_EQ(focusedPage(), 1);
    EXPECT_EQ(currentPage(), 0) << "moving the focus opens nothing";

    struct Case {
        ImGuiKey press;
        int moveDown; // Down presses from entry 1 first
    };
    const Case cases[] = {{ImGuiKey_Enter, 0}, {ImGuiKey_Space, 2}, {ImGuiKey_KeypadEnter, 4}};
    for (const Case& c : cases) {
        while (focusedPage() != 1) key(focusedPage() > 1 ? ImGuiKey_UpArrow : ImGuiKey_DownArrow);
        for (int i = 0; i < c.moveDown; ++i) key(ImGuiKey_DownArrow);
        const int target = 1 + c.moveDown;
        ASSERT_EQ(focusedPage(), target);
        key(c.press);
        frames(2);
        EXPECT_EQ(currentPage(), target) << ImGui::GetKeyName(c.press);
    }
}

std::vector<std::string> gPressed;

// A page of three buttons, in reading order.
void drawButtonPage(float) {
    for (const char* label : {"First###kb1", "Second###kb2", "Third###kb3"})
        if (pillButton(label, ImVec2(120, 34))) gPressed.push_back(label);
}

TEST_F(KeyboardTest, TabGoesFromTheSidebarIntoThePageInReadingOrderAndPresses) {
    setPageDrawer(page::Dashboard, drawButtonPage);
    gPressed.clear();
    frames(3);
    for (int i = 0; i < pageCount; ++i) key(ImGuiKey_Tab);
    EXPECT_EQ(focusedPage(), 7);
    std::vector<ImVec2> order;
    for (int i = 0; i < 3; ++i) {
        key(ImGuiKey_Tab);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_NE(g.NavWindow, nullptr);
        order.push_back(ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]).Min);
        EXPECT_EQ(focusedPage(), -1);
    }
    EXPECT_LT(order[0].y, order[1].y);
    EXPECT_LT(order[1].y, order[2].y);
    key(ImGuiKey_Tab, true); // back to the second
    key(ImGuiKey_Space);
    key(ImGuiKey_Tab, true);
    key(ImGuiKey_Enter);
    setPageDrawer(page::Dashboard, nullptr);
    EXPECT_EQ(gPressed, (std::vector<std::string>{"Second###kb2", "First###kb1"}));
}

TEST_F(KeyboardTest, TheFocusRingShowsInTheAccentAfterAKeyAndGoesWithAClick) {
    frames(2);
    EXPECT_EQ(ringVertices(), 0) << "no ring before a key";
    for (int accent : {0, 3}) {
        setAccentIndex(accent);
        key(ImGuiKey_Tab);
        frame();
        EXPECT_GT(ringVertices(), 0) << "a ring in accent " << accent;
    }
    // The ring stands around the focused entry.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.NavWindow, nullptr);
    const ImRect item = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    const ImRect ring = uitest::boundsWhere(uitest::copyVertices(ImGui::GetForegroundDrawList()),
                                            [](const ImDrawVert& v) { return v.col == accentColor(1); });
    EXPECT_TRUE(ring.Contains(item)) << "the ring encloses the focused control";
    EXPECT_LT(ring.GetWidth(), item.GetWidth() + 10);

    // A click on empty space hides it.
    uitest::click(ImVec2(600, 620), [&] { frame(); });
    uitest::mouseAway();
    frame();
    EXPECT_EQ(ringVertices(), 0) << "a mouse click hides the ring";
}

// The accent ring is the one mark of the focus: the window under it draws the same whether the
// focus is shown or not.
TEST_F(KeyboardTest, TheAccentRingIsTheOnlyFocusMark) {
    key(ImGuiKey_Tab);
    key(ImGuiKey_DownArrow);
    frames(30); // hover and focus animations settle
    ASSERT_EQ(focusedPage(), 1);
    ImGuiWindow* root = ImGui::FindWindowByName("##root");
    ASSERT_NE(root, nullptr);
    const size_t shown = uitest::copyVertices(root->DrawList).size();
    ASSERT_GT(ringVertices(), 0);
    ImGui::GetCurrentContext()->NavCursorVisible = false;
    frame();
    EXPECT_EQ(ringVertices(), 0);
    EXPECT_EQ(uitest::copyVertices(root->DrawList).size(), shown);
}

TEST_F(KeyboardTest, ASliderPressedFromTheKeyboardKeepsItsValue) {
    float value = 0.25f;
    const auto sliderFrame = [&] {
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ui.beginFrame();
        uitest::beginTestWindow("##sliders");
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        slider("Speed##kb", &value, 0.0f, 1.0f, "%.2f", 300);
        ImGui::End();
        ui.endFrame();
    };
    // The mouse rests over the right end of the track, where a mouse press would put the value.
    uitest::mouseAt(ImVec2(330, 74));
    uitest::runFrames(3, sliderFrame);
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Tab, true);
    sliderFrame();
    io.AddKeyEvent(ImGuiKey_Tab, false);
    sliderFrame();
    for (ImGuiKey k : {ImGuiKey_Space, ImGuiKey_Enter}) {
        io.AddKeyEvent(k, true);
        sliderFrame();
        sliderFrame();
        io.AddKeyEvent(k, false);
        sliderFrame();
        EXPECT_FLOAT_EQ(value, 0.25f) << ImGui::GetKeyName(k);
    }
    // The mouse still drags it.
    uitest::click(ImVec2(330, 74), sliderFrame);
    EXPECT_GT(value, 0.9f);
}

// Left and Right change the focused slider by one unit of its shown last digit and move the
// selection of a segmented control; the focus stays on the control, and Up and Down still move it.
TEST_F(KeyboardTest, LeftAndRightChangeSlidersAndSegmentedControlsWithoutMovingTheFocus) {
    float speed = 1.5f, fine = 0.25f;
    int count = 21, segment = 0, changes = 0;
    const char* const labels[] = {"One", "Two", "Three"};
    ImGuiID ids[4] = {}, segmentIds[3] = {};
    const auto controlsFrame = [&] {
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ui.beginFrame();
        uitest::beginTestWindow("##arrows");
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        changes += slider("Speed##ka", &speed, 0.2f, 3.0f, "%.1fx", 300);
        changes += slider("Fine##kb", &fine, 0.0f, 1.0f, "%.2f", 300);
        changes += intSlider("Count##kc", &count, 20, 220, 300);
        changes += segmented("##kd", labels, 3, &segment, 300);
        ids[0] = w->GetID("Speed##ka");
        ids[1] = w->GetID("Fine##kb");
        ids[2] = w->GetID("Count##kc");
        ImGui::PushOverrideID(w->GetID("##kd"));
        for (int i = 0; i < 3; ++i) segmentIds[i] = w->GetID(i);
        ImGui::PopID();
        ids[3] = segmentIds[0];
        ImGui::End();
        ui.endFrame();
    };
    ImGuiIO& io = ImGui::GetIO();
    const auto press = [&](ImGuiKey k) {
        io.AddKeyEvent(k, true);
        controlsFrame();
        io.AddKeyEvent(k, false);
        controlsFrame();
    };
    uitest::mouseAway();
    uitest::runFrames(3, controlsFrame);
    press(ImGuiKey_Tab);
    ASSERT_EQ(focused(), ids[0]);

    struct Case {
        ImGuiKey key;
        int presses;
        ImGuiID focus; // where the focus is after the presses
        float speed, fine;
        int count, segment;
    };
    // Each row starts where the one above ended.
    const Case cases[] = {
        {ImGuiKey_RightArrow, 1, ids[0], 1.6f, 0.25f, 21, 0},
        {ImGuiKey_RightArrow, 20, ids[0], 3.0f, 0.25f, 21, 0}, // stops at the top
        {ImGuiKey_LeftArrow, 3, ids[0], 2.7f, 0.25f, 21, 0},
        {ImGuiKey_DownArrow, 1, ids[1], 2.7f, 0.25f, 21, 0},
        {ImGuiKey_LeftArrow, 2, ids[1], 2.7f, 0.23f, 21, 0},
        {ImGuiKey_DownArrow, 1, ids[2], 2.7f, 0.23f, 21, 0},
        {ImGuiKey_LeftArrow, 3, ids[2], 2.7f, 0.23f, 20, 0}, // stops at the bottom
        {ImGuiKey_RightArrow, 4, ids[2], 2.7f, 0.23f, 24, 0},
        {ImGuiKey_Tab, 1, ids[3], 2.7f, 0.23f, 24, 0},
        {ImGuiKey_RightArrow, 1, ids[3], 2.7f, 0.23f, 24, 1},
        {ImGuiKey_RightArrow, 3, ids[3], 2.7f, 0.23f, 24, 2}, // stops at the last segment
        {ImGuiKey_LeftArrow, 1, ids[3], 2.7f, 0.23f, 24, 1},
        {ImGuiKey_UpArrow, 1, ids[2], 2.7f, 0.23f, 24, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < c.presses; ++i) press(c.key);
        // On the segmented control the focus goes along with the selection.
        const ImGuiID expected = c.focus == ids[3] ? segmentIds[c.segment] : c.focus;
        EXPECT_EQ(focused(), expected) << "row " << row;
        EXPECT_NEAR(speed, c.speed, 1e-4f) << "row " << row;
        EXPECT_NEAR(fine, c.fine, 1e-4f) << "row " << row;
        EXPECT_EQ(count, c.count) << "row " << row;
        EXPECT_EQ(segment, c.segment) << "row " << row;
        ++row;
    }
    // 1 + 14 + 3 + 2 + 1 + 4 + 1 + 1 + 1 changes: every step that moved a value reported it.
    EXPECT_EQ(changes, 28);
}

} // namespace
