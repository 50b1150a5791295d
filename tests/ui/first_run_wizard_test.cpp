// The first-run wizard in headless frames of the whole main frame (its modal layer draws it): when
// it opens and when it is held back, its language picker, Skip, the three usage buttons loading
// their presets into the real tweaks model over the tweaks' recording fake (nothing written to the
// system), and that the page and sidebar behind it take no clicks while it is up.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/first_run_wizard.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/modal_layer.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The texts are read back from the wizard's window. Headless, the three fonts are one, so a run
// is known by its text; its size only picks the bake it was found in.
constexpr float kSizes[] = {19, 14, 13.5f, 13, 12};

struct Capture {
    bool open = false; // the wizard's window was drawn this frame
    std::vector<uitest::GlyphRun> runs;

    // The point a few pixels into the drawn text `text` (a run, or a piece of a run, such as one
    // segment of the language picker); nullopt when it is not drawn.
    std::optional<ImVec2> pointOf(const std::string& text) const {
        for (const uitest::GlyphRun& r : runs) {
            const std::size_t at = r.text.find(text);
            if (at == std::string::npos) continue;
            const float size = kSizes[r.face];
            const float x = measureText(fontRegular, size, r.text.substr(0, at)).x;
            return r.pen + ImVec2(x + 4, 6);
        }
        return std::nullopt;
    }
    bool shows(const std::string& text) const { return pointOf(text).has_value(); }
};

// The page behind the wizard: one button at the top of the page area that counts its clicks.
int behindClicks = 0;
ImRect behindRect;
void drawBehindPage(float) {
    if (ImGui::Button("Behind##behind", ImVec2(160, 36))) ++behindClicks;
    behindRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// The update-required query and the forced-update drawer the tests switch.
bool requiredFlag = false;
bool forcedUp = false;
bool queryRequired() {
    return requiredFlag;
}
bool drawForced() {
    return forcedUp;
}

// The states the fake registry holds at start-up: a few that no preset switches on (Performance
// 3, Privacy 7, Games 6) and one that every preset switches off again.
ProbedStates startRegistry() {
    ProbedStates r;
    r.tweaks[0][3] = true;
    r.tweaks[2][7] = true;
    r.tweaks[4][6] = true;
    r.tweaks[5][7] = true;
    return r;
}

TweakStateGrid presetGrid(TweakPreset preset) {
    TweakStateGrid grid{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            grid[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                (presetMask(preset, c) >> i & 1u) != 0;
    return grid;
}

class FirstRunWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        resetFirstRunWizard();
        resetModalLayer();
        clearAnimations();
        clearToasts();
        settings() = Settings{}; // a first run: "firstrun" is 1
        setLanguage(0);
        requiredFlag = forcedUp = false;
        behindClicks = 0;
        setupFontsAndStyle(1.0f);
        system = std::make_unique<testfake::TweaksSystem>();
        system->registry = startRegistry();
        model.emplace(*system, *system, jobs);
        model->startUp();
        startCalls = system->calls().size();
        models.tweaks = &*model;
        setPageDrawer(page::Dashboard, drawBehindPage);
    }
    void TearDown() override {
        setPageDrawer(page::Dashboard, nullptr);
        models = ui::Models{};
        if (model) testfake::drain(*model, 1e9);
        model.reset();
        resetFirstRunWizard();
        resetModalLayer();
        resetFrameState();
        settings() = Settings{};
        setLanguage(0);
        clearToasts();
        clearAnimations();
    }

    Capture frame() {
        ui.beginFrame();
        drawFrame(models);
        ui.endFrame();
        Capture c;
        ImGuiWindow* wizard = ImGui::FindWindowByName("##wizard");
        if (wizard && wizard->Active) {
            c.open = true;
            std::vector<uitest::Face> faces;
            for (float size : kSizes) faces.push_back({fontRegular, size});
            c.runs = uitest::readGlyphRuns(wizard->DrawList, faces, false);
        }
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(3);
    }
    // Clicks into the wizard's item drawn as `text`.
    Capture clickText(const std::string& text) {
        const Capture now = frames(2);
        const std::optional<ImVec2> p = now.pointOf(text);
        EXPECT_TRUE(p) << "the wizard shows no \"" << text << "\"";
        return p ? click(*p) : now;
    }
    // What the tweaks' system was asked since start-up.
    std::vector<std::string> callsSinceStart() const {
        const std::vector<std::string> all = system->calls();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(startCalls), all.end());
    }

    HeadlessUi ui;
    std::unique_ptr<testfake::TweaksSystem> system;
    jobs::JobService jobs;
    std::optional<tweaks::Model> model;
    // What the frame hands to what it draws: the tweaks model behind the usage buttons.
    ui::Models models;
    std::size_t startCalls = 0;
};

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(FirstRunWizardTest, OpensOnTheFirstFrameOfAFirstRun) {
    EXPECT_TRUE(frame().open);
    EXPECT_TRUE(firstRunWizardOpened());
    // An automatically sized window measures itself on its first frame and draws from the next.
    const Capture first = frame();
    EXPECT_TRUE(first.shows("Welcome to Varnhold"));
    EXPECT_TRUE(first.shows("How do you use this PC?"));
    EXPECT_TRUE(first.shows("Nothing is written until you press Apply on the Tweaks page."));
    for (const char* label : {"Work / laptop", "Balanced", "Gaming", "Skip", "English", "Türkçe", "Français"})
        EXPECT_TRUE(first.shows(label)) << label;
    // It stays up while nothing is answered.
    EXPECT_TRUE(frames(30).open);
    EXPECT_TRUE(settings().firstRun);
}

TEST_F(FirstRunWizardTest, NeverOpensWhenTheFirstRunIsOver) {
    settings().firstRun = false;
    EXPECT_FALSE(frames(20).open);
    EXPECT_FALSE(firstRunWizardOpened());
    // The page behind takes clicks as usual.
    click(behindRect.GetCenter());
    EXPECT_EQ(behindClicks, 1);
}

TEST_F(FirstRunWizardTest, HeldBackWhileAnUpdateIsRequiredThenOpensOnce) {
    setUpdateRequiredQuery(queryRequired);
    requiredFlag = true;
    EXPECT_FALSE(frames(20).open);
    EXPECT_FALSE(firstRunWizardOpened());
    // Once the snapshot no longer says required, it opens on that frame.
    requiredFlag = false;
    EXPECT_TRUE(frame().open);
    // A required update known later does not close it: it opened already.
    requiredFlag = true;
    EXPECT_TRUE(frames(5).open);
}

TEST_F(FirstRunWizardTest, HeldBackWhileTheForcedUpdateDialogIsUp) {
    setForcedUpdateDrawer(drawForced);
    forcedUp = true;
    EXPECT_FALSE(frames(10).open);
    forcedUp = false;
    EXPECT_TRUE(frame().open);
}

TEST_F(FirstRunWizardTest, OpensAtMostOncePerRun) {
    frames(3);
    clickText("Skip");
    ASSERT_FALSE(settings().firstRun);
    ASSERT_FALSE(frames(3).open);
    // Even were the flag set again, this run does not show the wizard a second time.
    settings().firstRun = true;
    EXPECT_FALSE(frames(10).open);
}

// ---------------------------------------------------------------------------------------------
// Answers

TEST_F(FirstRunWizardTest, FrenchThenSkipKeepsFrenchAndLeavesTheTogglesAsProbed) {
    frames(3);
    const Capture french = clickText("Français");
    EXPECT_EQ(currentLanguage(), 2);
    // The wizard itself speaks French from the next frame on.
    EXPECT_TRUE(french.open);
    EXPECT_TRUE(french.shows("Bienvenue dans Varnhold"));
    EXPECT_TRUE(french.shows("Comment utilisez-vous ce PC ?"));
    EXPECT_TRUE(french.shows("Jeu"));
    EXPECT_FALSE(french.shows("Welcome to Varnhold"));
    EXPECT_TRUE(settings().firstRun); // a language alone is no answer

    const Capture after = clickText("Passer");
    EXPECT_FALSE(after.open);
    EXPECT_FALSE(settings().firstRun);
    EXPECT_EQ(currentLanguage(), 2);
    EXPECT_EQ(model->toggles(), startRegistry().tweaks);
    EXPECT_EQ(model->pendingCount(), 0);
    EXPECT_FALSE(model->applyAllPending());
    EXPECT_EQ(toastCount(), 0);
    EXPECT_TRUE(callsSinceStart().empty());
}

TEST_F(FirstRunWizardTest, EscAnswersLikeSkip) {
    ASSERT_TRUE(frames(3).open);
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Escape, true);
    frame();
    io.AddKeyEvent(ImGuiKey_Escape, false);
    const Capture after = frames(3);
    EXPECT_FALSE(after.open);
    EXPECT_FALSE(settings().firstRun);
    EXPECT_EQ(model->toggles(), startRegistry().tweaks);
    EXPECT_EQ(model->pendingCount(), 0);
    EXPECT_EQ(toastCount(), 0);
    EXPECT_TRUE(callsSinceStart().empty());
}

struct UsageCase {
    const char* label;
    TweakPreset preset;
    const char* toastTitle;
};

TEST_F(FirstRunWizardTest, EachUsageLoadsItsPresetAsPendingChangesOnly) {
    const UsageCase cases[] = {
        {"Work / laptop", TweakPreset::Safe, "Safe"},
        {"Balanced", TweakPreset::Balanced, "Balanced"},
        {"Gaming", TweakPreset::Aggressive, "Aggressive"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        const Capture after = clickText(c.label);
        EXPECT_FALSE(after.open);
        EXPECT_FALSE(settings().firstRun);
        EXPECT_EQ(model->toggles(), presetGrid(c.preset));
        // The baseline is still the probe's: the preset waits for Apply.
        EXPECT_EQ(model->baseline(), startRegistry().tweaks);
        EXPECT_GT(model->pendingCount(), 0);
        EXPECT_TRUE(model->applyAllPending());
        EXPECT_FALSE(model->applyRunning());
        // Nothing reached the system.
        EXPECT_TRUE(callsSinceStart().empty());
        EXPECT_EQ(system->registry, startRegistry());
        ASSERT_EQ(toastCount(), 1);
        EXPECT_EQ(toastQueue()[0].kind, toastInformation);
        EXPECT_EQ(toastQueue()[0].title, c.toastTitle);
        EXPECT_EQ(toastQueue()[0].body, "Preset loaded - press Apply to write it");
    }
}

TEST_F(FirstRunWizardTest, GamingLeavesTheTweaksNoPresetSwitchesOnOff) {
    clickText("Gaming");
    // On before, in no preset: the preset switches them off (as pending changes).
    EXPECT_FALSE(model->isOn(0, 3));
    EXPECT_FALSE(model->isOn(2, 7));
    EXPECT_FALSE(model->isOn(4, 6));
    EXPECT_FALSE(model->isOn(5, 7));
    // And some of its own on: Gaming 6 and 7, FiveM 0.
    EXPECT_TRUE(model->isOn(1, 6));
    EXPECT_TRUE(model->isOn(1, 7));
    EXPECT_TRUE(model->isOn(5, 0));
}

TEST_F(FirstRunWizardTest, WithoutAModelAnAnswerOnlyEndsTheFirstRun) {
    models.tweaks = nullptr;
    const Capture after = clickText("Gaming");
    EXPECT_FALSE(after.open);
    EXPECT_FALSE(settings().firstRun);
    EXPECT_EQ(model->toggles(), startRegistry().tweaks);
    EXPECT_EQ(toastCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Modality

TEST_F(FirstRunWizardTest, ThePageAndSidebarBehindTakeNoClicksWhileItIsUp) {
    frames(30); // the page area has risen into place
    ASSERT_TRUE(frame().open);
    ASSERT_GT(behindRect.GetWidth(), 0);
    click(behindRect.GetCenter());
    EXPECT_EQ(behindClicks, 0);
    // The Tweaks item of the sidebar.
    const ImVec2 tweaksItem(12 + 94, 108 + 44 * 2 + 20);
    click(tweaksItem);
    EXPECT_EQ(currentPage(), 0);
    EXPECT_TRUE(frame().open);

    clickText("Skip");
    frames(30);
    click(behindRect.GetCenter());
    EXPECT_EQ(behindClicks, 1);
    click(tweaksItem);
    EXPECT_EQ(currentPage(), 2);
}

} // namespace
