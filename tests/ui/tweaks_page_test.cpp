// The tweaks page and its RAM panel in headless frames: search, Apply, Reset, presets, Undo, the
// risky-tweak confirmation, the count line, the administrator notice and the RAM tiles. The page
// draws the real tweaks model, which runs its jobs against a recording fake of the system: a
// registry of tweak states that the probes read and the writes change.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/ram_profile.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/ram_panel.h"
#include "ui/pages/tweaks_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"
#include "ui_test_support.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;

// ---------------------------------------------------------------------------------------------
// Reading the drawn text back. Headless, the three fonts are the library's one font, so a glyph
// is known by the baked size its texture coordinates belong to. The library bakes whole pixel
// sizes: 12.5 and 13 are one bake, as are 13.5 and 14, and 14.5 and 15.

float bakedSize(float size) {
    return fontRegular->GetFontBaked(size * uiScale)->Size;
}

struct TextRun {
    float size = 0;
    std::string text;
    ImVec2 pen;
    int maxAlpha = 0;
};

std::vector<TextRun> readText(const ImDrawList* list) {
    const uitest::Face faces[] = {
        {fontRegular, 16}, {fontRegular, 15}, {fontRegular, 14}, {fontRegular, 13}, {fontRegular, 12}};
    std::vector<TextRun> runs;
    for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, false))
        runs.push_back({r.bakedSize, r.text, r.pen, r.maxAlpha});
    return runs;
}

struct Capture {
    std::vector<TextRun> page;  // the page's window
    std::vector<TextRun> modal; // the confirmation, when it is open
    bool modalOpen = false;
    std::vector<ImDrawVert> vertices;

    static const TextRun* findIn(const std::vector<TextRun>& runs, float size, const std::string& text) {
        for (const TextRun& r : runs)
            if (r.size == bakedSize(size) && r.text == text) return &r;
        return nullptr;
    }
    const TextRun* find(float size, const std::string& text) const { return findIn(page, size, text); }
    std::vector<std::string> texts(float size) const {
        std::vector<std::string> out;
        for (const TextRun& r : page)
            if (r.size == bakedSize(size)) out.push_back(r.text);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// What the fake system saw of the runs: each run appends its history lines in one write, one line
// per tweak in run order ("[stamp] Visual / Disable animations -> ON").

struct SeenRun {
    std::vector<int> categories;
    std::map<int, std::vector<unsigned char>> states;
};

int categoryOfLogName(const std::string& name) {
    for (int c = 0; c < tweakCategoryCount; ++c)
        if (name == categoryLogName(c)) return c;
    return -1;
}

std::vector<SeenRun> seenRuns(const testfake::TweaksSystem& system) {
    std::vector<SeenRun> runs;
    for (const auto& [path, text] : system.logWrites) {
        SeenRun run;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::size_t start = line.find("] ") + 2;
            const int category = categoryOfLogName(line.substr(start, line.find(" / ") - start));
            if (run.categories.empty() || run.categories.back() != category)
                run.categories.push_back(category);
            run.states[category].push_back(line.find(" -> ON") != std::string::npos ? 1 : 0);
        }
        runs.push_back(run);
    }
    return runs;
}

class TweaksPageTest : public ::testing::Test {
public:
    void SetUp() override {
        system = std::make_unique<testfake::TweaksSystem>();
        resetTweaksPage();
        closeRequested = false;
        settings().notifications = true;
        settings().dryRun = false;
        setLanguage(0);
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        start();
    }
    void TearDown() override {
        system->releaseWrites();
        if (model) testfake::drain(*model, 1e9);
        model.reset();
        resetTweaksPage();
        closeRequested = false;
        setLanguage(0);
        clearToasts();
        clearAnimations();
    }
    // The model over the fake as start-up makes it: everything probed, the RAM profile, the
    // installed memory and the elevation read once.
    void start() {
        if (model) testfake::drain(*model, 1e9);
        model.emplace(*system, *system, jobs);
        model->startUp();
    }
    // The run in progress is written, collected (0.6 s of GUI time after its start at the least)
    // and its toast posted, frame by frame as the frame driver would.
    void finishRun() {
        for (int i = 0; i < 3000 && model->applyRunning(); ++i) {
            frame();
            if (model->applyRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(model->applyRunning());
    }
    // Frames until every job but a held run is folded in.
    void finishJobs() {
        for (int i = 0;
             i < 3000 && (model->ramApplyRunning() || model->restoreRunning() || model->driftCheckInFlight());
             ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(model->ramApplyRunning());
    }
    std::vector<SeenRun> runs() const { return seenRuns(*system); }
    bool on(int category, int index) const { return model->isOn(category, index); }

    Capture frame() {
        ui.beginFrame();
        // The frame driver's step before the pages draw.
        tweakui::tick(*model, ImGui::GetTime());
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawTweaksPage(*model, nullptr, kWidth);
        ImGui::PopStyleVar();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ui.endFrame();
        Capture c;
        c.page = readText(list);
        c.vertices = uitest::copyVertices(list);
        if (ImGuiWindow* modal = ImGui::FindWindowByName("##riskconfirm"); modal && modal->Active) {
            c.modalOpen = true;
            c.modal = readText(modal->DrawList);
        }
        return c;
    }
    // Enough frames for the list's fade-in after a category change (0.25 s at 60 frames a second).
    Capture settle() {
        return uitest::runFrames(20, [&] { return frame(); });
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return settle();
    }
    // Clicks inside the item whose label is drawn as `text` at `size` (page or confirmation).
    Capture clickText(float size, const std::string& text) {
        const Capture now = settle();
        const TextRun* run = Capture::findIn(now.modalOpen ? now.modal : now.page, size, text);
        if (!run) run = now.find(size, text);
        EXPECT_TRUE(run) << "no text \"" << text << "\"";
        if (!run) return now;
        return click(run->pen + ImVec2(4, 6));
    }
    // A point inside the row of the tweak named `name`, clear of its switch.
    Capture clickRow(const std::string& name) {
        const Capture now = settle();
        const TextRun* label = now.find(14, name);
        EXPECT_TRUE(label) << "no row \"" << name << "\"";
        if (!label) return now;
        return click(label->pen + ImVec2(60, 20));
    }
    Capture chooseCategory(int c) {
        const float d = (460 - 8) / 7.0f;
        return click(kOrigin + ImVec2(4 + d * (static_cast<float>(c) + 0.5f), 19));
    }
    Capture type(const char* text) {
        clickText(14.5f, "Search all tweaks...");
        ImGui::GetIO().AddInputCharactersUTF8(text);
        return settle();
    }
    static ImVec2 applyButton() { return kOrigin + ImVec2(kWidth - 112 + 20, 19); }
    static ImVec2 resetButton() { return kOrigin + ImVec2(kWidth - 218 + 12, 19); }

    // The tweak names the list shows, in drawing order (toggle labels are drawn at 14 with their
    // description at 12.5 right below).
    static std::vector<std::string> listedNames(const Capture& c) {
        std::vector<std::string> names;
        for (const TextRun& r : c.page) {
            if (r.size != bakedSize(14)) continue;
            for (int cat = 0; cat < tweakCategoryCount; ++cat)
                for (int i = 0; i < tweakCount(cat); ++i)
                    if (r.text == tweak(cat, i).name &&
                        std::find(names.begin(), names.end(), r.text) == names.end())
                        names.push_back(r.text);
        }
        return names;
    }

    HeadlessUi ui{ImVec2(1000, 1200)};
    std::unique_ptr<testfake::TweaksSystem> system;
    jobs::JobService jobs;
    std::optional<tweaks::Model> model;
};

const std::vector<int> kAllCategories = {0, 1, 2, 3, 4, 5, 6};

// ---------------------------------------------------------------------------------------------
// Search and Apply

TEST_F(TweaksPageTest, SearchListsMatchesInCategoryOrderAndApplyWritesEachCategoryOnce) {
    const struct {
        const char* text;
        std::vector<std::string> rows;
        std::vector<int> categories;
    } cases[] = {
        // The network list's "Disable Nagle's algorithm" is not searched: Gaming 7 only.
        {"nagle", {"Disable Nagle's algorithm"}, {1}},
        {"NAGLE", {"Disable Nagle's algorithm"}, {1}},
        // By name or by description ("Disable for exclusive fullscreen", "Disable usage-based tips").
        {"disable",
         {"Disable background apps",   "Disable SysMain",           "Disable hibernation",
          "Disable power throttling",  "Fullscreen optimizations",  "Disable Xbox Game Bar",
          "Disable Nagle's algorithm", "Disable telemetry",         "Disable activity history",
          "Disable advertising ID",    "Disable location tracking", "Disable Cortana",
          "Tailored experiences",      "Disable error reporting",   "Disable animations",
          "Disable transparency",      "Disable lock screen tips",  "Disable startup delay",
          "Disable Game DVR",          "Disable paging executive",  "Disable full window drag",
          "Disable interrupt steering"},
         kAllCategories},
        {"priority",
         {"High CPU priority", "Game task priority", "NVIDIA thread priority", "Win32 priority separation"},
         {1, 4, 6}},
        {"sehop", {"Exception chain validation"}, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        const Capture shot = type(c.text);
        EXPECT_EQ(listedNames(shot), c.rows);
        click(applyButton());
        finishRun();
        ASSERT_EQ(runs().size(), 1u);
        EXPECT_EQ(runs()[0].categories, c.categories);
        // Every tweak of each category is handed to the run, not only the matching ones.
        for (int category : c.categories) EXPECT_EQ(runs()[0].states[category].size(), 8u);
    }
}

TEST_F(TweaksPageTest, SearchWithoutMatchSaysSoAndApplyStartsNothing) {
    const Capture shot = type("zzzz");
    EXPECT_TRUE(shot.find(13, "No tweak matches your search."));
    EXPECT_TRUE(listedNames(shot).empty());
    click(applyButton());
    EXPECT_FALSE(model->applyRunning());
    EXPECT_EQ(system->count("probeAll"), 1) << "only the start-up probe: no run";
}

TEST_F(TweaksPageTest, ApplyWithoutSearchWritesOnlyTheShownCategoryAndOtherChangesFallBack) {
    chooseCategory(1);
    clickRow("Game Mode"); // Gaming 0, pending
    chooseCategory(0);
    clickRow("Disable background apps"); // Performance 1, pending
    EXPECT_EQ(model->pendingCount(), 2);
    click(applyButton());
    finishRun();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].categories, std::vector<int>{0});
    EXPECT_EQ(runs()[0].states[0], (std::vector<unsigned char>{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(on(0, 1));
    EXPECT_FALSE(on(1, 0)) << "the Gaming change was not written and falls back";
    EXPECT_EQ(model->pendingCount(), 0);
    // The run's toast, and the dashboard's counter from the run's probe.
    ASSERT_GE(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Tweaks applied");
    EXPECT_EQ(toastQueue().back().body, "1 tweaks active - restart recommended");
    EXPECT_EQ(system->activeTweakCount, 1);
}

TEST_F(TweaksPageTest, PresetMakesApplyWriteAllSevenCategoriesEvenWhileSearching) {
    type("nagle");
    clickText(14, "Balanced");
    EXPECT_TRUE(model->applyAllPending());
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(on(c, i), ((presetMask(TweakPreset::Balanced, c) >> i) & 1u) != 0) << c << "/" << i;
    ASSERT_GE(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Balanced");
    click(applyButton());
    EXPECT_FALSE(model->applyAllPending()) << "starting the run cleared the flag";
    finishRun();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].categories, kAllCategories);
    // The next Apply goes back to the search's categories.
    click(applyButton());
    finishRun();
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1].categories, std::vector<int>{1});
}

TEST_F(TweaksPageTest, ResetWritesTheCategoryOffAndItsRunLogsEightLines) {
    system->registry.tweaks[3] = {true, false, true, true, false, false, true, true};
    start();
    chooseCategory(3);
    click(resetButton());
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(on(3, i)) << i;
    finishRun();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].categories, std::vector<int>{3});

    // What that run wrote and logged.
    std::vector<std::string> writes;
    for (const auto& [c, i, state] : system->tweakWrites)
        writes.push_back(std::to_string(c) + "/" + std::to_string(i) + (state ? " on" : " off"));
    EXPECT_EQ(writes, (std::vector<std::string>{"3/0 off", "3/1 off", "3/2 off", "3/3 off", "3/4 off",
                                                "3/5 off", "3/6 off", "3/7 off"}));
    ASSERT_EQ(system->logWrites.size(), 1u);
    const std::string& log = system->logWrites[0].second;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
    EXPECT_NE(log.find("[2026-03-01 14:05:09] Visual / Disable animations -> OFF\n"), std::string::npos);
    EXPECT_NE(log.find("[2026-03-01 14:05:09] Visual / Disable startup delay -> OFF\n"), std::string::npos);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(on(3, i)) << i << " after the run's probe";
}

// ---------------------------------------------------------------------------------------------
// Undo

TEST_F(TweaksPageTest, UndoIsDisabledUntilTheCategoryRanAndThenReturnsItToItsSnapshot) {
    const int dimmed = static_cast<int>(255 * 0.38f + 0.5f);
    system->registry.tweaks[3] = {false, false, true, true, false, false, false, false};
    start();
    chooseCategory(3);
    const Capture before = settle();
    ASSERT_TRUE(before.find(14, "Undo"));
    EXPECT_EQ(before.find(14, "Undo")->maxAlpha, dimmed);
    clickText(14, "Undo");
    EXPECT_FALSE(model->applyRunning()) << "no snapshot yet: Undo does nothing";

    clickRow("Disable animations");
    clickRow("Show file extensions");
    click(applyButton());
    finishRun();
    EXPECT_EQ(system->registry.tweaks[3],
              (std::array<bool, 8>{true, false, true, false, false, false, false, false}));

    const Capture after = settle();
    ASSERT_TRUE(after.find(14, "Undo"));
    EXPECT_EQ(after.find(14, "Undo")->maxAlpha, 255);
    // Other categories still have no snapshot.
    chooseCategory(2);
    EXPECT_EQ(settle().find(14, "Undo")->maxAlpha, dimmed);
    chooseCategory(3);

    clickText(14, "Undo");
    finishRun();
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1].categories, std::vector<int>{3});
    EXPECT_EQ(runs()[1].states[3], (std::vector<unsigned char>{0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(system->registry.tweaks[3],
              (std::array<bool, 8>{false, false, true, true, false, false, false, false}));
    // The undo run took a snapshot of its own: pressing Undo again returns to the undone state.
    clickText(14, "Undo");
    finishRun();
    ASSERT_EQ(runs().size(), 3u);
    EXPECT_EQ(runs()[2].states[3], (std::vector<unsigned char>{1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(TweaksPageTest, WhileARunIsInProgressApplyIsBusyAndResetPresetsAndUndoDoNothing) {
    // A first run gives Performance its undo snapshot; the second stays in progress.
    click(applyButton());
    finishRun();
    ASSERT_TRUE(model->undoAvailable(0));
    system->holdWrites();
    click(applyButton());
    ASSERT_TRUE(model->applyRunning());
    const Capture shot = settle();
    EXPECT_FALSE(shot.find(14, "Apply")) << "a spinner instead of the label";
    click(applyButton());
    click(resetButton());
    clickText(14, "Safe");
    clickText(14, "Undo");
    EXPECT_FALSE(model->applyAllPending());
    EXPECT_EQ(model->pendingCount(), 0);
    // Toggles still switch, and count as pending for the next run.
    clickRow("Ultimate power plan");
    EXPECT_EQ(model->pendingCount(), 1);
    system->releaseWrites();
    finishRun();
    EXPECT_EQ(runs().size(), 2u) << "nothing started while the run was in progress";
}

// ---------------------------------------------------------------------------------------------
// Risky tweaks

TEST_F(TweaksPageTest, SwitchingARiskyTweakOnAsksFirst) {
    const struct {
        const char* button;
        bool on;
        int pending;
    } cases[] = {{"Enable anyway", true, 1}, {"Cancel", false, 0}, {nullptr, false, 0}}; // null: Esc
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Esc");
        TearDown();
        SetUp();
        chooseCategory(6);
        const Capture asked = clickRow("Exception chain validation");
        EXPECT_FALSE(on(6, 2)) << "stays off until confirmed";
        EXPECT_EQ(model->pendingCount(), 0);
        ASSERT_TRUE(asked.modalOpen);
        EXPECT_TRUE(Capture::findIn(asked.modal, 16, "This tweak is risky"));
        EXPECT_TRUE(Capture::findIn(asked.modal, 13.5f, "Exception chain validation"));
        Capture answered;
        if (c.button) {
            answered = clickText(14, c.button);
        } else {
            ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
            frame();
            ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
            answered = uitest::runFrames(3, [&] { return frame(); });
        }
        EXPECT_FALSE(answered.modalOpen);
        EXPECT_EQ(on(6, 2), c.on);
        EXPECT_EQ(model->pendingCount(), c.pending);
        EXPECT_FALSE(model->applyRunning()) << "nothing is written until Apply";
        EXPECT_TRUE(system->tweakWrites.empty());
    }
}

TEST_F(TweaksPageTest, SwitchingARiskyTweakOffOrASafeOneOnAsksNothing) {
    model->setOn(6, 2, true);
    chooseCategory(6);
    EXPECT_FALSE(clickRow("Exception chain validation").modalOpen);
    EXPECT_FALSE(on(6, 2));
    EXPECT_FALSE(clickRow("Global timer resolution").modalOpen);
    EXPECT_TRUE(on(6, 0));
}

// ---------------------------------------------------------------------------------------------
// Count line, administrator notice, log

TEST_F(TweaksPageTest, CountLineNamesTheCategoryItsOnCountAndAllPendingChanges) {
    system->registry.tweaks[4] = {true, true, true, false, false, false, false, false};
    start();
    model->setOn(0, 0, true); // two changes elsewhere, not applied
    model->setOn(2, 3, true);
    chooseCategory(4);
    const struct {
        int language;
        const char* line;
    } cases[] = {{0, "3 of 8 Games tweaks enabled  \xC2\xB7  2 pending"},
                 {2, "3 of 8 Jeux tweaks enabled  \xC2\xB7  2 en attente"}};
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_TRUE(settle().find(12.5f, c.line)) << c.line;
        EXPECT_EQ(tweakspage::countLine(*model, 4), c.line);
    }
}

TEST_F(TweaksPageTest, AdministratorNoticeOnlyWithoutRightsAndItsButtonRelaunches) {
    const std::string notice = "Administrator rights are required for most tweaks";
    const struct {
        bool elevated;
        bool accepted;
        bool closes;
    } cases[] = {{true, true, false}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elevated) + std::to_string(c.accepted));
        TearDown();
        SetUp();
        system->elevated = c.elevated;
        system->relaunchAccepted = c.accepted;
        start();
        const Capture shot = settle();
        EXPECT_EQ(shot.find(13, notice) != nullptr, !c.elevated);
        const TextRun* search = shot.find(14.5f, "Search all tweaks...");
        const TextRun* first = shot.find(14, "Ultimate power plan");
        ASSERT_TRUE(search && first);
        // Field (46) and spacing (14) above the first row's label (12 into the row), plus the
        // notice (44 and 14) when it shows.
        const float fieldTop = search->pen.y - (46 - 14.5f) / 2;
        EXPECT_NEAR(first->pen.y - fieldTop, 46 + 14 + (c.elevated ? 0 : 58) + 12, 3.0f);
        if (c.elevated) continue;
        clickText(14, "Relaunch as admin");
        EXPECT_EQ(system->count("relaunchAsAdmin"), 1);
        EXPECT_EQ(closeRequested, c.closes);
    }
}

TEST_F(TweaksPageTest, OpenLogAsksForTheLogEveryTime) {
    clickText(14, "Open log");
    system->holdWrites(); // also during a run
    ASSERT_TRUE(model->startApply({0}, ImGui::GetTime()));
    clickText(14, "Open log");
    EXPECT_EQ(system->count("openHistoryLog"), 2);
}

TEST_F(TweaksPageTest, TooltipGivesDescriptionRiskAndAdministratorNeed) {
    const struct {
        int language, category, index;
        const char* text;
    } cases[] = {
        {0, 6, 2, "Skip SEHOP checks (lowers security)\nRisk: Risky\nNeeds administrator rights"},
        {0, 3, 0, "Instant window transitions\nRisk: Safe"},
        {0, 1, 7, "Send packets immediately\nRisk: Moderate\nNeeds administrator rights"},
        {2, 6, 2, "Skip SEHOP checks (lowers security)\nRisque: À risque\nExige les droits administrateur"},
        {2, 3, 0, "Instant window transitions\nRisque: Sûr"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(tweakspage::tooltipText(c.category, c.index), c.text);
    }
}

TEST_F(TweaksPageTest, FramesWithoutInputNeverCallTheSystem) {
    // Elevation, installed memory, the RAM profile and the saved count are snapshots of the model:
    // drawing the page, the notice and the RAM panel reads no registry and takes no store lock.
    // (The saved count is read again on the model's own jobs as time passes.)
    for (bool elevated : {true, false}) {
        SCOPED_TRACE(elevated);
        system->elevated = elevated;
        start();
        const std::vector<std::string> before = system->callsBesides("backupEntryCount");
        const std::size_t countsBefore = system->countCallThreads().size();
        settle();
        chooseCategory(4);
        settle();
        EXPECT_EQ(system->callsBesides("backupEntryCount"), before);
        const std::vector<std::thread::id> counts = system->countCallThreads();
        for (std::size_t i = countsBefore; i < counts.size(); ++i)
            EXPECT_NE(counts[i], std::this_thread::get_id()) << "a frame read the saved count";
    }
}

// ---------------------------------------------------------------------------------------------
// RAM panel

TEST_F(TweaksPageTest, RamPanelShowsTheInstalledMemoryAndTheCurrentProfile) {
    const struct {
        double gib;
        int profile;
        const char* badge;
        const char* current;
        int marked; // the tile with the outline and the dot
    } cases[] = {
        {15.9, 0, "Installed memory \xC2\xB7 16 GB", "Current profile: Default", 5},
        {12.5, ramProfileCustom, "Installed memory \xC2\xB7 12 GB", "Current profile: Custom", 4},
        {31.6, 7, "Installed memory \xC2\xB7 32 GB", "Current profile: 32 GB", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        TearDown();
        SetUp();
        system->memoryGB = ramSizeForMemory(c.gib);
        system->ramProfile = c.profile;
        start();
        model->selectRamProfile(-1); // no tile selected: the mark's dot shows
        const Capture shot = settle();
        EXPECT_TRUE(shot.find(12, c.badge));
        const TextRun* current = shot.find(12, c.current);
        const TextRun* title = shot.find(15, "RAM optimization");
        ASSERT_TRUE(current && title);
        const ImVec2 corner = title->pen - ImVec2(18, 16);
        EXPECT_NEAR(current->pen.y - corner.y, 207, 0.5f);
        // The dot: accentLight at (tile right - 8, tile top + 8) of the matching tile only.
        const float g = std::floor((kWidth - 84) / 7);
        const ImU32 dot = accentLight(1);
        std::vector<int> dotted;
        for (int i = 0; i < ramProfileCount; ++i) {
            const ImVec2 centre = corner + ImVec2(18 + static_cast<float>(i % 7) * (g + 8) + g - 8,
                                                  74 + static_cast<float>(i / 7) * 46 + 8);
            for (const ImDrawVert& v : shot.vertices)
                if (v.col == dot && std::fabs(v.pos.x - centre.x) < 3 && std::fabs(v.pos.y - centre.y) < 3) {
                    dotted.push_back(i);
                    break;
                }
        }
        EXPECT_EQ(dotted, std::vector<int>{c.marked});
    }
}

TEST_F(TweaksPageTest, RamApplyIsDisabledOnTheCurrentProfileAndToastsTheResult) {
    system->ramProfile = 5;
    start();
    const int readsAtStart = system->count("readRamProfile");
    EXPECT_EQ(model->ramSelection(), 5) << "start-up selects the profile the registry holds";
    const Capture shot = settle();
    const TextRun* title = shot.find(15, "RAM optimization");
    ASSERT_TRUE(title);
    const ImVec2 corner = title->pen - ImVec2(18, 16);
    const float g = std::floor((kWidth - 84) / 7);
    auto tile = [&](int i) {
        return corner + ImVec2(18 + static_cast<float>(i % 7) * (g + 8) + 10,
                               74 + static_cast<float>(i / 7) * 46 + 10);
    };
    const ImVec2 apply = corner + ImVec2(kWidth - 168 + 10, 198 + 16);

    click(apply);
    click(tile(5)); // the current profile again
    click(apply);
    finishJobs();
    EXPECT_TRUE(system->ramApplies.empty());

    const struct {
        int tile;
        bool result;
        int kind;
        const char* body;
        const char* current; // the profile line once the write's job is back
    } cases[] = {{0, true, toastSuccess, "Restart required to take effect", "Current profile: Default"},
                 {9, false, toastWarning, "need admin", "Current profile: Default"}};
    for (const auto& c : cases) {
        system->ramApplyResult = c.result;
        click(tile(c.tile));
        EXPECT_EQ(model->ramSelection(), c.tile);
        click(apply);
        finishJobs();
        ASSERT_FALSE(system->ramApplies.empty());
        EXPECT_EQ(system->ramApplies.back(), c.tile);
        EXPECT_NE(system->ramThread, std::this_thread::get_id()) << "the write runs as a job";
        ASSERT_GE(toastCount(), 1);
        EXPECT_EQ(toastQueue().back().kind, c.kind);
        EXPECT_EQ(toastQueue().back().title, "RAM profile applied");
        EXPECT_EQ(toastQueue().back().body, c.body);
        EXPECT_TRUE(settle().find(12, c.current)) << c.current;
    }
    EXPECT_EQ(system->ramApplies.size(), 2u);
    // Read at start-up and after each write, never by a frame.
    EXPECT_EQ(system->count("readRamProfile"), readsAtStart + 2);
}

TEST_F(TweaksPageTest, RamApplyIsDisabledWhileItsWriteRuns) {
    system->ramProfile = 0;
    start();
    const Capture shot = settle();
    const TextRun* title = shot.find(15, "RAM optimization");
    ASSERT_TRUE(title);
    const ImVec2 corner = title->pen - ImVec2(18, 16);
    model->selectRamProfile(9);
    ASSERT_TRUE(model->startRamApply());
    // A second press while the first write runs starts nothing.
    EXPECT_FALSE(model->startRamApply());
    click(corner + ImVec2(kWidth - 168 + 10, 198 + 16));
    finishJobs();
    EXPECT_EQ(system->ramApplies, std::vector<int>{9});
}

} // namespace
