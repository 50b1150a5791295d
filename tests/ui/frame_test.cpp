#include "ui/shell_state.h"
#include "fake_settings_system.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/contrast.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/settings_system.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
        settings().firstRun = false; // the first-run wizard has its own tests
        closeRequested = quitRequested = false;
        settingsui::setSystem(&settingsSide);
        frameServices().jobs = &jobs;
        setupFontsAndStyle(1.0f);
    }
    void TearDown() override {
        frameServices() = FrameServices{};
        settingsui::setSystem(nullptr);
        setLanguage(0);
        setAccentIndex(0);
        resetFrameState();
        settings() = Settings{};
        closeRequested = quitRequested = false;
    }

    // One frame; notes the GUI time of each frame that starts a job of the settings watch.
    void frame(void (*extra)() = nullptr) {
        const bool writing = settingsWritesRunning();
        ui.beginFrame();
        drawFrame(ui::Models{});
        if (extra) extra();
        ui.endFrame();
        if (!writing && settingsWritesRunning()) writeStarts.push_back(ImGui::GetTime());
    }
    // Frames until the settings watch has folded in its last job (at most 10 s of real time).
    void settle() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (settingsWritesRunning() && std::chrono::steady_clock::now() < limit) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(settingsWritesRunning());
    }
    std::vector<std::pair<int, int>> saves() { return settingsSide.read(&testfake::SettingsSystem::saves); }
    std::vector<std::string> writes() { return settingsSide.read(&testfake::SettingsSystem::writes); }
    void frames(int n) {
        uitest::runFrames(n, [&] { frame(); });
    }
    void click(float x, float y) {
        const auto step = [&] { frame(); };
        uitest::click(ImVec2(x, y), step, 1);
    }
    void ctrlDigit(ImGuiKey digit, void (*extra)() = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
        io.AddKeyEvent(digit, true);
        frame(extra);
        io.AddKeyEvent(digit, false);
        io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        frame(extra);
    }
    static ImVec2 navItemCentre(int page) { return ImVec2(12 + 94, 108 + 44.0f * page + 20); }

    HeadlessUi ui;
    testfake::SettingsSystem settingsSide;
    jobs::JobService jobs; // ends its jobs before the fake they write to goes
    std::vector<double> writeStarts;
};

TEST_F(FrameTest, CtrlDigitSwitchesPagesWithoutAFocusedTextField) {
    frames(2);
    ctrlDigit(ImGuiKey_3);
    EXPECT_EQ(currentPage(), 2);
    ctrlDigit(ImGuiKey_8);
    EXPECT_EQ(currentPage(), 7);
    ctrlDigit(ImGuiKey_9); // only 1..8 are pages
    EXPECT_EQ(currentPage(), 7);
    // The digit alone does nothing.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_1, true);
    frame();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_1, false);
    frame();
    EXPECT_EQ(currentPage(), 7);
}

void focusedField() {
    static char buffer[32] = "";
    ImGui::SetNextWindowPos(ImVec2(300, 300));
    ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##f", buffer, sizeof(buffer));
    ImGui::End();
}

TEST_F(FrameTest, CtrlDigitLeavesAFocusedTextFieldAlone) {
    for (int i = 0; i < 3; ++i) frame(focusedField);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ctrlDigit(ImGuiKey_3, focusedField);
    EXPECT_EQ(currentPage(), 0);
}

TEST_F(FrameTest, SidebarClicksSwitchPagesButNotTheCurrentOne) {
    frames(2);
    const ImVec2 tweaks = navItemCentre(2);
    click(tweaks.x, tweaks.y);
    ASSERT_EQ(currentPage(), 2);
    const double switched = pageSwitchTime();
    frames(30);
    click(tweaks.x, tweaks.y); // the current page: the page-in animation does not restart
    EXPECT_EQ(currentPage(), 2);
    EXPECT_DOUBLE_EQ(pageSwitchTime(), switched);
    const ImVec2 settingsItem = navItemCentre(7);
    click(settingsItem.x, settingsItem.y);
    EXPECT_EQ(currentPage(), 7);
    EXPECT_GT(pageSwitchTime(), switched);
}

TEST_F(FrameTest, SettingsAreSavedOnceAfterABurstOfChanges) {
    frames(2);
    // A slider drag from 90 to 150 over one second, one step per frame.
    double lastChange = 0;
    for (int v = 90; v <= 150; ++v) {
        settings().particleCount = v;
        frame();
        lastChange = ImGui::GetTime();
    }
    EXPECT_TRUE(writeStarts.empty());
    frames(60); // one more second
    settle();
    ASSERT_EQ(writeStarts.size(), 1u);
    EXPECT_NEAR(writeStarts[0] - lastChange, 0.6, 1.5 / 60);
    const auto files = settingsSide.read(&testfake::SettingsSystem::savedFiles);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].values.particleCount, 150);
    // Nothing changed since: no further writes.
    frames(120);
    settle();
    EXPECT_EQ(saves().size(), 1u);
}

TEST_F(FrameTest, LaunchAtStartupIsAppliedWhenItChanges) {
    frames(2);
    settle();
    EXPECT_TRUE(writes().empty());
    settings().launchAtStartup = true;
    frame();
    settings().launchAtStartup = false;
    frames(3);
    settle();
    EXPECT_EQ(settingsSide.read(&testfake::SettingsSystem::launchChanges), (std::vector<bool>{true, false}));
    EXPECT_TRUE(saves().empty()); // not a settings.ini key
}

// The frame driver never writes on the UI thread: while a write is held on the watch's job the
// frames go on, what falls due meanwhile waits for that job, and the next job saves first and then
// applies the launch value.
TEST_F(FrameTest, TheWatchWritesOnAJobWhileTheFramesGoOn) {
    frames(2);
    settingsSide.closeGate();
    settings().launchAtStartup = true;
    frame();
    ASSERT_TRUE(settingsSide.waitForWrites(1));
    settings().particleCount = 150; // due 0.6 s later, while the first job is still held
    frames(60);
    settings().launchAtStartup = false;
    frame();
    EXPECT_EQ(writes(), (std::vector<std::string>{"launch on"}));
    EXPECT_TRUE(settingsWritesRunning());

    settingsSide.openGate();
    settle();
    EXPECT_EQ(writes(), (std::vector<std::string>{"launch on", "save", "launch off"}));
    const auto files = settingsSide.read(&testfake::SettingsSystem::savedFiles);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].values.particleCount, 150);
    for (const std::thread::id thread : settingsSide.read(&testfake::SettingsSystem::writeThreads))
        EXPECT_NE(thread, std::this_thread::get_id());
}

// A failed save is not retried; the next change saves again.
TEST_F(FrameTest, AFailedSaveWaitsForTheNextChange) {
    frames(2);
    settingsSide.saveResult = false;
    settings().particleCount = 150;
    frames(60);
    settle();
    frames(120);
    settle();
    EXPECT_EQ(saves().size(), 1u);
    settings().particleCount = 160;
    frames(60);
    settle();
    EXPECT_EQ(saves().size(), 2u);
}

namespace {

// The alpha of the scene's violet gradient (its top colour, 32 15 62) in the last frame: the
// scene's strength over its dark base.
int sceneAlpha() {
    int most = 0;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        if (list == ImGui::GetBackgroundDrawList())
            for (const ImDrawVert& v : list->VtxBuffer)
                if (uitest::rgbOf(v.col) == uitest::rgbOf(IM_COL32(32, 15, 62, 0)))
                    most = std::max(most, uitest::alphaOf(v.col));
    return most;
}

float styleContrast(ImGuiCol a, ImGuiCol b) {
    const ImVec4 x = ImGui::GetStyle().Colors[a], y = ImGui::GetStyle().Colors[b];
    return contrast::ratio(contrast::luminance(x.x * x.w, x.y * x.w, x.z * x.w),
                           contrast::luminance(y.x, y.y, y.z));
}

} // namespace

TEST_F(FrameTest, HigherContrastIsSavedDimsTheSceneAndKeepsFocusAndSelectionInSight) {
    settings().sweep = false; // the sweep comes and goes with time; its own case is below
    frames(3);
    settle();
    const ImGuiStyle usual = ImGui::GetStyle();
    const int usualScene = sceneAlpha();
    ASSERT_GT(usualScene, 0);

    settings().highContrast = true;
    frames(60);
    settle();
    const auto files = settingsSide.read(&testfake::SettingsSystem::savedFiles);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].values.highContrast);
    // The scene shows at a little over a third of its strength.
    EXPECT_EQ(usualScene, 255);
    EXPECT_NEAR(double(sceneAlpha()) / usualScene, 0.35, 0.01);
    // The focus mark and the selection stand out from the window's background.
    EXPECT_GE(styleContrast(ImGuiCol_NavCursor, ImGuiCol_WindowBg), 3.0f);
    EXPECT_GE(ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg].w, 0.7f);
    EXPECT_GE(styleContrast(ImGuiCol_TextDisabled, ImGuiCol_WindowBg), 4.5f);
    EXPECT_LT(styleContrast(ImGuiCol_TextDisabled, ImGuiCol_WindowBg) - 0.01f,
              styleContrast(ImGuiCol_Text, ImGuiCol_WindowBg));

    // Off again: the usual look, exactly.
    settings().highContrast = false;
    frames(3);
    EXPECT_EQ(sceneAlpha(), usualScene);
    for (int c = 0; c < ImGuiCol_COUNT; ++c) {
        const ImVec4 a = ImGui::GetStyle().Colors[c], b = usual.Colors[c];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << ImGui::GetStyleColorName(c);
    }
    EXPECT_EQ(ImGui::GetStyle().FrameBorderSize, usual.FrameBorderSize);
    EXPECT_EQ(ImGui::GetStyle().DisabledAlpha, usual.DisabledAlpha);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, usual.ItemSpacing.x);
    EXPECT_EQ(ImGui::GetStyle().AntiAliasedLinesUseTex, usual.AntiAliasedLinesUseTex);
}

TEST_F(FrameTest, HigherContrastLeavesOutTheSweepOverTheInterface) {
    // The sweep crosses the window in the first 3.2 s of every 6.5; the foreground list holds it
    // (and the window outline) on every frame of that time.
    const auto foregroundVertices = [] {
        for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
            if (list == ImGui::GetForegroundDrawList()) return list->VtxBuffer.Size;
        return 0;
    };
    int usual = 0, higher = 0;
    for (int i = 0; i < 60; ++i) {
        frame();
        usual = std::max(usual, foregroundVertices());
    }
    settings().highContrast = true;
    for (int i = 0; i < 60; ++i) {
        frame();
        higher = std::max(higher, foregroundVertices());
    }
    EXPECT_LT(higher, usual);
    settings().highContrast = false;
}

TEST_F(FrameTest, SavesCarryTheInterfacesLanguageAndAccent) {
    frames(2);
    setLanguage(2);
    setAccentIndex(3);
    frames(60);
    settle();
    EXPECT_EQ(saves(), (std::vector<std::pair<int, int>>{{2, 3}}));
}

TEST_F(FrameTest, WithoutASettingsSystemOrAJobServiceTheWatchPersistsNothing) {
    for (const bool noSystem : {true, false}) {
        SCOPED_TRACE(noSystem ? "no settings system" : "no job service");
        resetFrameState();
        settings() = Settings{};
        settings().firstRun = false;
        settingsui::setSystem(&settingsSide);
        frameServices().jobs = &jobs;
        frames(2);
        if (noSystem)
            settingsui::setSystem(nullptr);
        else
            frameServices().jobs = nullptr;
        settings().particleCount = 150;
        settings().launchAtStartup = true;
        frames(60);
        EXPECT_FALSE(settingsWritesRunning());
        EXPECT_TRUE(writes().empty());
    }
}

TEST_F(FrameTest, CloseFadesOutThenQuits) {
    frames(120); // faded in
    closeRequested = true;
    const double start = ImGui::GetTime();
    while (!quitRequested && ImGui::GetTime() - start < 2.0) frame();
    ASSERT_TRUE(quitRequested);
    // The fade value falls below 0.02 after ln(50) / 12 seconds.
    EXPECT_NEAR(ImGui::GetTime() - start, std::log(50.0) / 12.0, 2.0 / 60);
}

TEST_F(FrameTest, ZeroDisplayDrawsNothingAndRunsNoJobs) {
    frames(2);
    ImGui::GetIO().DisplaySize = ImVec2(0, 0);
    settings().particleCount = 150;
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_TRUE(writeStarts.empty());
    EXPECT_TRUE(saves().empty());
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
    ImGui::GetIO().DisplaySize = ImVec2(980, 640);
}

// The alpha of every vertex of the frame's draw lists, list by list in draw order: the windows
// and the foreground. The background scene takes the fade as its own input (and leaves out what
// fades to nothing, so its shapes differ), which the scene's tests cover.
std::vector<std::vector<int>> vertexAlphas() {
    std::vector<std::vector<int>> lists;
    const ImDrawData* data = ImGui::GetDrawData();
    for (const ImDrawList* list : data->CmdLists) {
        if (list == ImGui::GetBackgroundDrawList()) continue;
        std::vector<int>& alphas = lists.emplace_back();
        for (const ImDrawVert& v : list->VtxBuffer)
            alphas.push_back(static_cast<int>((v.col >> IM_COL32_A_SHIFT) & 0xFF));
    }
    return lists;
}

// The window fade, fading in and closing, reaches every part of the frame: at a fade of 0.5 no
// vertex keeps more than half of the alpha it has at full fade.
TEST_F(FrameTest, WindowFadeReachesEveryVertexOfTheFrame) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close fade" : "fade-in");
        resetFrameState();
        clearAnimations();
        closeRequested = quitRequested = false;
        frames(120); // faded in
        ImGuiIO& io = ImGui::GetIO();
        // A frame that hardly moves time, so both frames draw the same shapes.
        io.DeltaTime = 1e-5f;
        frame();
        const std::vector<std::vector<int>> full = vertexAlphas();
        setAnimValue("##winalpha", 0.5f);
        closeRequested = closing;
        frame();
        const std::vector<std::vector<int>> half = vertexAlphas();
        io.DeltaTime = 1.0f / 60.0f;
        closeRequested = false;

        ASSERT_EQ(half.size(), full.size());
        int vertices = 0, tooBright = 0;
        std::string firstFaults;
        for (std::size_t l = 0; l < full.size(); ++l) {
            ASSERT_EQ(half[l].size(), full[l].size()) << "draw list " << l;
            for (std::size_t v = 0; v < full[l].size(); ++v, ++vertices) {
                if (half[l][v] <= full[l][v] / 2 + 1) continue;
                if (++tooBright <= 5)
                    firstFaults += " list " + std::to_string(l) + " vertex " + std::to_string(v) + ": " +
                                   std::to_string(half[l][v]) + " of " + std::to_string(full[l][v]) + ";";
            }
        }
        EXPECT_GT(vertices, 1000); // sidebar, brand, logo, navigation, titles, rule, buttons
        EXPECT_EQ(tooBright, 0) << tooBright << " of " << vertices << " vertices:" << firstFaults;
    }
}

std::vector<std::string> gCalls;
float gPageWidth = 0;

TEST_F(FrameTest, FrameDriverRunsItsStepsInOrderEveryFrame) {
    gCalls.clear();
    frameServices().cleanerTick = [](double) { gCalls.push_back("cleaner"); };
    frameServices().toolsTick = [](double) { gCalls.push_back("tools"); };
    frameServices().updaterTick = [](double) { gCalls.push_back("updater"); };
    frameServices().tweaksTick = [](double) { gCalls.push_back("tweaks"); };
    frameServices().networkTick = [](double) { gCalls.push_back("network"); };
    frameServices().startupTick = [](double) { gCalls.push_back("startup"); };
    frameServices().monitorTick = [](double) { gCalls.push_back("monitor"); };
    frameServices().monitorSample = [](double) { gCalls.push_back("metrics"); };
    frameServices().networkSample = [](double) { gCalls.push_back("latency"); };
    runFrameDriver(10.0);
    runFrameDriver(10.1);
    const std::vector<std::string> ticks = {"monitor", "cleaner", "tools",  "updater",
                                            "tweaks",  "network", "startup"};
    std::vector<std::string> expected = {"metrics", "latency"};
    expected.insert(expected.end(), ticks.begin(), ticks.end());
    expected.insert(expected.end(), ticks.begin(), ticks.end());
    EXPECT_EQ(gCalls, expected);
}

std::vector<double> gSampleTimes;

TEST_F(FrameTest, SamplingStepRunsOnTheFirstFrameThenAtLeastHalfASecondApart) {
    gSampleTimes.clear();
    frameServices().networkSample = [](double now) { gSampleTimes.push_back(now); };
    EXPECT_LT(lastSampleTime(), 0.0);
    // Frames every 0.2 s: a step at 0, then at the first frame 0.5 s or more after the last step.
    for (const double now : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4}) runFrameDriver(now);
    EXPECT_EQ(gSampleTimes, (std::vector<double>{0.0, 0.6, 1.2}));
    EXPECT_DOUBLE_EQ(lastSampleTime(), 1.2);
    // A pause (no frames drawn) is measured by the first step afterwards.
    runFrameDriver(30.0);
    runFrameDriver(30.3);
    EXPECT_EQ(gSampleTimes.back(), 30.0);
    EXPECT_EQ(gSampleTimes.size(), 4u);
    resetFrameState();
    EXPECT_LT(lastSampleTime(), 0.0);
}

TEST_F(FrameTest, ThePageDrawerGetsTheUsableWidthOfItsPage) {
    gPageWidth = 0;
    setPageDrawer(page::Cleaner, [](float width) { gPageWidth = width; });
    frames(2);
    EXPECT_EQ(gPageWidth, 0.0f) << "not drawn while another page is shown";
    switchPage(page::Cleaner);
    frames(2);
    // Page area: x from 240 to 980 - 14, minus 14 for the page's own margin.
    EXPECT_NEAR(gPageWidth, 980 - 14 - 240 - 14, 1.0f);
    setPageDrawer(page::Cleaner, nullptr);
}

} // namespace
