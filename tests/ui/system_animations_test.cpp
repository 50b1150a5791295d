// Windows' "Show animations in Windows" switched off: animated values jump to their targets, the
// background scene stands still, the light sweep is not drawn and the window fades are skipped.
// Each case runs with the setting on as well, where the same frames do move.
#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/background_scene.h"
#include "ui/frame.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class SystemAnimationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
        settings().firstRun = false;
        closeRequested = quitRequested = false;
        setupFontsAndStyle(1.0f);
    }
    void TearDown() override {
        setSystemAnimations(true);
        resetFrameState();
        clearAnimations();
        settings() = Settings{};
        closeRequested = quitRequested = false;
    }

    // The background scene and the sweep of one frame, as the vertices they add.
    struct SceneShot {
        std::vector<ImDrawVert> scene;
        std::vector<ImDrawVert> sweep;
    };
    SceneShot sceneFrame() {
        ImGui::GetIO().AddMousePosEvent(300 + 40 * mouseStep_, 300);
        ++mouseStep_;
        ui.beginFrame();
        ImDrawList* back = ImGui::GetBackgroundDrawList();
        ImDrawList* front = ImGui::GetForegroundDrawList();
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        drawBackgroundScene(back, ImVec2(0, 0), size, 1.0f);
        drawSceneSweep(front, ImVec2(0, 0), size, 1.0f);
        SceneShot shot{uitest::copyVertices(back), uitest::copyVertices(front)};
        ui.endFrame();
        return shot;
    }

    // The alpha of the window outline the frame draws last (60 at full fade).
    int outlineAlpha() {
        ui.beginFrame();
        drawFrame(ui::Models{});
        int alpha = -1;
        for (const ImDrawVert& v : uitest::copyVertices(ImGui::GetForegroundDrawList()))
            if (uitest::rgbOf(v.col) == uitest::rgbOf(IM_COL32(0xB0, 0x8C, 0xFF, 0)))
                alpha = uitest::alphaOf(v.col);
        ui.endFrame();
        return alpha;
    }

    HeadlessUi ui;
    int mouseStep_ = 0;
};

bool sameVertices(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].col != b[i].col) return false;
    return true;
}

TEST_F(SystemAnimationsTest, AnimatedValuesJumpToTheirTargetsWhenOff) {
    struct Case {
        float from, to, speed;
    };
    const Case cases[] = {{0, 1, 4}, {1, 0, 12}, {0.25f, 0.75f, 0.5f}, {1, 1, 4}};
    ui.beginFrame();
    for (const bool on : {true, false}) {
        setSystemAnimations(on);
        for (const Case& c : cases) {
            setAnimValue("##probe", c.from);
            const float value = animateTo("##probe", c.to, c.speed);
            if (!on || c.from == c.to)
                EXPECT_EQ(value, c.to) << "on " << on << ", " << c.from << " -> " << c.to;
            else
                EXPECT_NE(value, c.to) << "on " << on << ", " << c.from << " -> " << c.to;
            // The stored value follows: the next frame starts from the target too.
            EXPECT_EQ(animateTo("##probe", c.to, 0.0f), value);
        }
    }
    ui.endFrame();
}

TEST_F(SystemAnimationsTest, TheSceneStandsStillAndTheSweepIsNotDrawnWhenOff) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "animations on" : "animations off");
        setSystemAnimations(on);
        // Into the sweep's visible part of its cycle (it crosses the window in the first 3.2 s
        // of every 6.5), with the mouse moving over the scene.
        uitest::runFrames(40, [&] { sceneFrame(); });
        const SceneShot first = sceneFrame();
        uitest::runFrames(10, [&] { sceneFrame(); });
        const SceneShot later = sceneFrame();
        ASSERT_GT(first.scene.size(), 100u);
        EXPECT_EQ(sameVertices(first.scene, later.scene), !on);
        if (on) {
            EXPECT_GT(first.sweep.size(), 0u);
        } else {
            EXPECT_EQ(first.sweep.size(), 0u);
            EXPECT_EQ(later.sweep.size(), 0u);
        }
    }
}

TEST_F(SystemAnimationsTest, TheWindowShowsAtOnceAndClosesWithoutAFade) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "animations on" : "animations off");
        setSystemAnimations(on);
        resetFrameState();
        clearAnimations();
        closeRequested = quitRequested = false;
        setAnimValue("##winalpha", 0.0f); // start-up begins the fade-in from 0
        const int first = outlineAlpha();
        if (on) {
            EXPECT_LT(first, 30);
        } else {
            EXPECT_EQ(first, 60);
        }
        closeRequested = true;
        outlineAlpha();
        EXPECT_EQ(quitRequested, !on);
        closeRequested = quitRequested = false;
    }
}

// The top edge of the page area's window for `page`, or -1 when it was not drawn.
float pageAreaTop(int page) {
    const std::string name = "##page" + std::to_string(page);
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::strstr(window->Name, name.c_str())) return window->Pos.y;
    return -1;
}

TEST_F(SystemAnimationsTest, ANewPageAndTheBrandShowWithoutMotionWhenOff) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "animations on" : "animations off");
        setSystemAnimations(on);
        uitest::runFrames(3, [&] { outlineAlpha(); });
        switchPage(3);
        outlineAlpha();
        const float top = pageAreaTop(3);
        ASSERT_GE(top, 0);
        // The page comes to rest 96 below the top; with the animations on it slides up into place.
        if (on)
            EXPECT_GT(top, 97.0f);
        else
            EXPECT_FLOAT_EQ(top, 96.0f);
        switchPage(0);
    }
    // The light that crosses the brand name: frames over a whole cycle of it (4 s) draw the
    // sidebar the same every time with the animations off.
    setSystemAnimations(false);
    std::vector<ImDrawVert> first;
    bool allSame = true;
    for (int i = 0; i < 250; ++i) {
        ui.beginFrame();
        drawFrame(ui::Models{});
        ImGuiWindow* root = ImGui::FindWindowByName("##root");
        ASSERT_NE(root, nullptr);
        std::vector<ImDrawVert> now = uitest::copyVertices(root->DrawList);
        ui.endFrame();
        if (i == 0)
            first = now;
        else
            allSame = allSame && sameVertices(first, now);
    }
    EXPECT_TRUE(allSame);
}

} // namespace
