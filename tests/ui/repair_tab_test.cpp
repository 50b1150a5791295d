/*
 * Drives the repair page through headless frames over a fake repair system, so no real repair tool
 * runs. A test sets up the fake, steps the model and draws with frame(), then compares the texts
 * read back from the draw list, the fake's record of tool runs and the toast queue. Tool runs and
 * the elevation query go through a job service, which is why settle() keeps stepping until the
 * model reports neither. Clicks aim at positions taken from an earlier capture. Holding the fake
 * keeps a tool unfinished for as long as a test needs.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_repair_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/repair.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/repair_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 900;
// 0.38 of full alpha as a byte: 255 * 0.38 is 96.9, adding 0.5 gives 97.4 and the cast leaves 97.
const int kDimmed = static_cast<int>(255 * 0.38f + 0.5f);

const std::string kIntro =
    "Windows integrity tools. They can take 10+ minutes and need administrator rights.";
const std::string kNotAdmin = "Not running as administrator: these will fail.";
const std::vector<std::string> kTitles = {"System File Checker (sfc /scannow)", "DISM health scan",
                                          "DISM restore health"};

// Faces: 0 regular 13, 1 semibold 14, 2 regular 12.5.
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    // Finds texts that occur more than once, such as the three Run labels, in the order they were
    // read. The pointers lead into this capture's own runs, so they are valid only until the
    // capture is assigned to or destroyed.
    std::vector<const TextRun*> all(int face, const std::string& text) const {
        std::vector<const TextRun*> out;
        for (const TextRun& r : runs)
            if (r.face == face && r.text == text) out.push_back(&r);
        return out;
    }
};

class RepairTabTest : public uitest::TabTest {
public:
    void TearDown() override {
        // A tool still held, for instance after a failed assertion, is let go first; otherwise its
        // job could not finish and the shutdown would have to wait for it.
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's repair step, then (unless `draw` is false) the tab in a child window
    // at kOrigin with the page area's item spacing.
    Capture frame(bool draw = true) {
        // The model gets a simulated clock that moves a sixtieth of a second per frame, however
        // long the frame really takes.
        now += 1.0 / 60;
        tickRepairTab(model, now);
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 800, [&] {
            if (draw) drawRepairTab(model, kWidth);
        });
        // The position in this array is the face number the tests pass to texts(), find() and
        // all(), so reordering it changes what they compare.
        const uitest::Face faces[] = {{fontRegular, 13}, {fontSemibold, 14}, {fontRegular, 12.5f}};
        Capture c;
        c.read(list, faces);
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    Capture settle(bool draw = true) {
        // The condition is tested before the first frame, so callers draw a frame or click
        // beforehand to get the work started. The sleep gives the job real time to finish, and the
        // limit of 10000 rounds keeps a stuck job from looping for ever.
        for (int i = 0; i < 10000 && (model.repairRunning() || model.askingElevation()); ++i) {
            frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frame(draw);
        // These two frames draw the tab even when `draw` is false, so the returned capture shows
        // the page.
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(2);
    }
    // The Run buttons' points from an idle frame (they do not move), top to bottom.
    void findButtons(const Capture& c) {
        // The frame has to be idle because a running tool's button has no Run label, and the count
        // would be two. The labels come in card order, so index i is also the tool number the fake
        // records.
        const std::vector<const TextRun*> runs = c.all(1, "Run");
        ASSERT_EQ(runs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) runPoints[i] = runs[i]->pen + ImVec2(8, 6);
    }

    HeadlessUi ui{ImVec2(1100, 800)};
    double now = 0;
    std::array<ImVec2, 3> runPoints{};
    testfake::RepairSystem system;
    jobs::JobService service;
    // Built from the system and the service, so it has to stay declared after them; it is also
    // destroyed before them.
    tools::RepairModel model{system, service};
};

TEST_F(RepairTabTest, ThreeCardsWithTheirTitlesDescriptionsAndRunButtons) {
    frame();
    const Capture shot = settle();
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{kIntro});
    EXPECT_EQ(shot.texts(1),
              (std::vector<std::string>{kTitles[0], "Run", kTitles[1], "Run", kTitles[2], "Run"}));
    EXPECT_EQ(shot.texts(2),
              (std::vector<std::string>{"Repairs corrupted Windows files", "Checks the component store",
                                        "Repairs the component store (needs internet)"}));
    // One card under another, the button on the right of its card.
    const TextRun* first = shot.find(1, kTitles[0]);
    const TextRun* second = shot.find(1, kTitles[1]);
    ASSERT_TRUE(first && second);
    // Rows 64 high with 14 between them put the second title 78 below the first.
    EXPECT_NEAR(second->pen.y - first->pen.y, 64 + 14, 0.5f);
    const std::vector<const TextRun*> runs = shot.all(1, "Run");
    ASSERT_EQ(runs.size(), 3u);
    for (const TextRun* run : runs) {
        // 20 + 900 - 18 - 120 is 782, so the label must start within the last 138 pixels of the
        // page's width.
        EXPECT_GT(run->pen.x, kOrigin.x + kWidth - 18 - 120);
        EXPECT_EQ(run->alpha, 255);
    }
    // settle() alone draws at least three frames, so a query per frame would show up here as a
    // higher count.
    EXPECT_EQ(system.elevationQueries(), 1);
}

TEST_F(RepairTabTest, WithoutAdministratorRightsANoteShowsAndTheButtonsStayUsable) {
    system.setElevated(false);
    // The warning toast below comes from this failing result; the missing rights bring up the note
    // and do not block the click.
    system.setToolOk(0, false);
    frame();
    Capture shot = settle();
    EXPECT_EQ(shot.texts(0), (std::vector<std::string>{kIntro, kNotAdmin}));
    findButtons(shot);
    click(runPoints[0]);
    settle();
    EXPECT_EQ(system.runs(), std::vector<int>{0});
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "System repair");
    EXPECT_EQ(toast.body, "Finished with errors or not permitted");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
}

TEST_F(RepairTabTest, WhileOneToolRunsItSpinsAndTheOthersAreDisabled) {
    frame();
    Capture shot = settle();
    findButtons(shot);
    // Held before the click, so the tool cannot finish before the busy state is checked.
    system.hold();
    shot = click(runPoints[1]);
    ASSERT_TRUE(model.repairRunning());
    // DISM scan spins: two Run labels left, both dimmed.
    const std::vector<const TextRun*> runs = shot.all(1, "Run");
    ASSERT_EQ(runs.size(), 2u);
    for (const TextRun* run : runs) EXPECT_EQ(run->alpha, kDimmed);
    // The remaining labels lie above and below the clicked point, so the missing one belongs to
    // the middle card.
    EXPECT_LT(runs[0]->pen.y, runPoints[1].y);
    EXPECT_GT(runs[1]->pen.y, runPoints[1].y);
    // Clicks on every button do nothing while it runs.
    for (const ImVec2& p : runPoints) click(p);
    EXPECT_EQ(toastCount(), 0);
    system.release();
    settle();
    // One entry after four clicks: the three made while the tool ran were neither started nor kept
    // for later.
    EXPECT_EQ(system.runs(), std::vector<int>{1});
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastSuccess);
    EXPECT_EQ(toastQueue().back().body, "Finished without errors");
    // All three usable again.
    shot = frames(2);
    EXPECT_EQ(shot.all(1, "Run").size(), 3u);
    click(runPoints[2]);
    settle();
    EXPECT_EQ(system.runs(), (std::vector<int>{1, 2}));
}

TEST_F(RepairTabTest, LeavingTheTabDoesNotStopTheToolAndTheToastStillComes) {
    system.setToolOk(2, false);
    frame();
    Capture shot = settle();
    findButtons(shot);
    system.hold();
    click(runPoints[2]);
    ASSERT_TRUE(model.repairRunning());
    // The tab is no longer drawn; the poller keeps running.
    for (int i = 0; i < 5; ++i) frame(false);
    EXPECT_TRUE(model.repairRunning());
    system.release();
    // The wait steps the model without drawing the tab. settle() then draws it twice, and the
    // single toast below shows that coming back posts no second one.
    settle(false);
    EXPECT_FALSE(model.repairRunning());
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "System repair");
}

TEST_F(RepairTabTest, TextsFollowTheLanguage) {
    system.setElevated(false);
    setLanguage(2);
    frame();
    Capture shot = settle();
    // The last literal is split after \xA9 because the next letter, c, is a hex digit and would be
    // read as part of the escape.
    EXPECT_EQ(shot.texts(0),
              (std::vector<std::string>{
                  "Outils d'int\xC3\xA9grit\xC3\xA9 de Windows. Ils peuvent prendre plus de 10 "
                  "minutes et exigent les droits administrateur.",
                  "Pas en mode administrateur : ils \xC3\xA9"
                  "choueront."}));
    EXPECT_EQ(shot.texts(1),
              (std::vector<std::string>{"V\xC3\xA9rificateur de fichiers syst\xC3\xA8me (sfc /scannow)",
                                        "Lancer", "Analyse de sant\xC3\xA9 DISM", "Lancer",
                                        "DISM restauration de la sant\xC3\xA9", "Lancer"}));
    EXPECT_EQ(shot.texts(2).back(), "R\xC3\xA9pare le magasin de composants (internet requis)");
    const std::vector<const TextRun*> runs = shot.all(1, "Lancer");
    ASSERT_EQ(runs.size(), 3u);
    // `runs` points into `shot`, so the captures returned from here on are dropped; assigning one
    // to `shot` would leave runs[1] dangling before the second click.
    click(runs[0]->pen + ImVec2(8, 6));
    settle();
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "R\xC3\xA9paration syst\xC3\xA8me");
    EXPECT_EQ(toastQueue().back().body, "Termin\xC3\xA9 sans erreur");
    system.setToolOk(1, false);
    click(runs[1]->pen + ImVec2(8, 6));
    settle();
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().body, "Termin\xC3\xA9 avec des erreurs ou non autoris\xC3\xA9");
}

} // namespace
