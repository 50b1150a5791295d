/*
 * Drives the debloat tab headlessly: a fake system supplies the installed packages, a job service
 * runs the model's work in the background, and the checks read back the text that was drawn. A
 * test usually fills the fake, draws a frame so that the first listing starts, polls with settle()
 * until the model is idle, then clicks at points worked out from captured labels. Holding the fake
 * keeps a job unfinished while the busy state is checked, and releasing it lets the run end. The
 * fake's log shows which system calls were made and in what order.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_debloat_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/debloat.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/debloat_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 1100;
constexpr float kColumn = 543; // floor((1100 - 14) / 2)
// The product is rounded to a whole alpha step: 255 * 0.38 + 0.5 is 97.4, which the cast cuts to
// 97.
const int kDimmed = static_cast<int>(255 * 0.38f + 0.5f);

const std::string kIntro = "Removes preinstalled Store apps for your account. You can reinstall any of them "
                           "from the Microsoft Store.";
const std::string kScanning = "Scanning installed apps...";
const std::string kNothing = "Nothing left to remove.";

// Faces: 0 regular 13, 1 semibold 14, 2 regular 12.5.
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    // Lines of the tab (13 point), semibold labels (buttons and rows), package names (12.5 point).
    std::vector<std::string> lines() const { return texts(0); }
    std::vector<std::string> labels() const { return texts(1); }
    std::vector<std::string> descriptions() const { return texts(2); }
    const TextRun* label(const std::string& text) const { return find(1, text); }
};

class DebloatTabTest : public uitest::TabTest {
public:
    // The fake is released first: a job still held there could not end, and shutdown would have to
    // wait for it.
    void TearDown() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's Store-app step, then (unless `draw` is false) the tab in a child
    // window at kOrigin with the page area's item spacing.
    Capture frame(bool draw = true) {
        // The clock moves only here, by a sixtieth of a second a frame, so the model sees the same
        // time steps however long a frame really takes.
        now += 1.0 / 60;
        tickDebloatTab(model, now);
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 800, [&] {
            // With `draw` false the page stays empty but the step above still runs, as for a tab
            // that is out of view.
            if (draw) drawDebloatTab(model, kWidth);
        });
        // A face's position in this array is the number that texts() and find() take, so the order
        // must match lines(), labels() and descriptions().
        const uitest::Face faces[] = {{fontRegular, 13}, {fontSemibold, 14}, {fontRegular, 12.5f}};
        Capture c;
        c.read(list, faces);
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // The loop turns only while the model is running, so a frame that starts the work has to come
    // first. It gives up after 10000 rounds, so a stuck job fails the checks that follow instead
    // of hanging the test.
    Capture settle() {
        for (int i = 0; i < 10000 && model.running(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(2);
    }
    // A label that was not drawn gives a point outside the window, so the click hits nothing and a
    // null run is not dereferenced.
    static ImVec2 at(const TextRun* run) { return run ? run->pen + ImVec2(8, 6) : ImVec2(-100, -100); }
    static ImVec2 rowPoint(const Capture& c, const std::string& name) {
        if (const TextRun* r = c.label(name)) return r->pen + ImVec2(60, 20);
        return ImVec2(-100, -100);
    }
    int listings() {
        int n = 0;
        for (const std::string& line : system.log()) n += line == "list";
        return n;
    }
    // The button points, read from an idle frame (the buttons do not move).
    void findButtons(const Capture& c, int count) {
        // The label contains the count, so `count` must be the one on screen. The points have to
        // be taken before a run starts, because the Remove label is not drawn while the button
        // spins.
        removePoint = at(c.label("Remove selected (" + std::to_string(count) + ")"));
        refreshPoint = at(c.label("Refresh"));
    }

    HeadlessUi ui{ImVec2(1300, 900)};
    double now = 0;
    ImVec2 removePoint, refreshPoint;
    testfake::DebloatSystem system;
    jobs::JobService service;
    // Declared after the system and the service it is built on, so that it is destroyed before
    // them.
    tools::DebloatModel model{system, service};
};

TEST_F(DebloatTabTest, TheFirstListingShowsScanningThenTheInstalledRowsInTwoColumns) {
    // Printed out of table order and in other cases; one name not in the table.
    system.install("microsoft.zunevideo");
    system.install("Microsoft.BingNews");
    system.install("MICROSOFT.GETHELP");
    system.install("Contoso.Something");
    // Held before the first frame, so the listing which that frame starts cannot finish before the
    // scanning state is captured.
    system.hold();
    Capture shot = frames(3);
    ASSERT_TRUE(model.running());
    EXPECT_EQ(shot.lines(), (std::vector<std::string>{kIntro, kScanning}));
    // Remove spins (no label), Refresh is drawn dimmed and a click on it does nothing.
    EXPECT_EQ(shot.labels(), std::vector<std::string>{"Refresh"});
    ASSERT_TRUE(shot.label("Refresh"));
    EXPECT_EQ(shot.label("Refresh")->alpha, kDimmed);
    click(at(shot.label("Refresh")));
    system.release();

    shot = settle();
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(shot.lines(), std::vector<std::string>{kIntro});
    EXPECT_EQ(shot.labels(), (std::vector<std::string>{"Refresh", "Remove selected (0)", "Microsoft News",
                                                       "Get Help", "Movies & TV"}));
    // The names appear in the table's spelling, not in the one installed above, and
    // Contoso.Something gets no row.
    EXPECT_EQ(shot.descriptions(),
              (std::vector<std::string>{"Microsoft.BingNews", "Microsoft.GetHelp", "Microsoft.ZuneVideo"}));
    // Both buttons right-aligned, Refresh 10 to the left of Remove; nothing selected: Remove dimmed.
    const TextRun* remove = shot.label("Remove selected (0)");
    const TextRun* refresh = shot.label("Refresh");
    ASSERT_TRUE(remove && refresh);
    EXPECT_EQ(remove->alpha, kDimmed);
    EXPECT_EQ(refresh->alpha, 255);
    // With the right edge at 20 + 1100 = 1120, the Remove label must start right of 930 and the
    // Refresh label between 790 and 920.
    EXPECT_GT(remove->pen.x, kOrigin.x + kWidth - 190);
    EXPECT_LT(refresh->pen.x, kOrigin.x + kWidth - 200);
    EXPECT_GT(refresh->pen.x, kOrigin.x + kWidth - 330);
    // Row i of the list in column i mod 2, a new line after every second row.
    const TextRun* first = shot.label("Microsoft News");
    const TextRun* second = shot.label("Get Help");
    const TextRun* third = shot.label("Movies & TV");
    ASSERT_TRUE(first && second && third);
    // The second column starts one column width and one gap further right: 543 + 14 = 557.
    EXPECT_NEAR(second->pen.x - first->pen.x, kColumn + 14, 0.5f);
    EXPECT_NEAR(second->pen.y, first->pen.y, 0.5f);
    EXPECT_NEAR(third->pen.x, first->pen.x, 0.5f);
    EXPECT_NEAR(third->pen.y - first->pen.y, 64 + 14, 0.5f);
    EXPECT_GT(first->pen.y, remove->pen.y + 20);

    // Refresh runs one more listing; the first draw's listing is not repeated.
    click(at(refresh));
    settle();
    // Idle frames give a wrongly repeated listing the chance to show up in the count below.
    frames(5);
    EXPECT_EQ(listings(), 2);
}

TEST_F(DebloatTabTest, TwoCheckedRowsAreRemovedInTableOrderWithOneToast) {
    for (const int row : {1, 6, 10, 19}) system.installRow(row);
    // This frame starts the first listing. Without it the model would not be running yet and
    // settle() would skip its loop.
    frame();
    Capture shot = settle();
    findButtons(shot, 0);
    // Checked in the opposite order.
    shot = click(rowPoint(shot, "Maps"));
    shot = click(rowPoint(shot, "People"));
    EXPECT_EQ(model.selectionCount(), 2);
    ASSERT_TRUE(shot.label("Remove selected (2)"));
    EXPECT_EQ(shot.label("Remove selected (2)")->alpha, 255);
    // Drops the first listing from the log, so that the comparison below covers the removal run
    // alone.
    system.clearLog();

    system.hold();
    shot = click(removePoint);
    ASSERT_TRUE(model.removing());
    // Busy: Remove spins, Refresh waits; the list stays until the run is back.
    EXPECT_EQ(shot.label("Remove selected (2)"), nullptr);
    EXPECT_EQ(shot.label("Refresh")->alpha, kDimmed);
    EXPECT_EQ(shot.descriptions().size(), 4u);
    click(refreshPoint);
    EXPECT_EQ(toastCount(), 0);
    system.release();
    shot = settle();

    // Each package is checked right after its own removal, and a single listing follows the last
    // one.
    EXPECT_EQ(system.log(),
              (std::vector<std::string>{"remove 6", "check 6", "remove 19", "check 19", "list"}));
    EXPECT_EQ(shot.descriptions(),
              (std::vector<std::string>{"Microsoft.BingWeather", "Microsoft.YourPhone"}));
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastSuccess);
    EXPECT_EQ(toast.title, "Debloat");
    EXPECT_EQ(toast.body, "Selected apps removed");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
    // The selections are cleared.
    ASSERT_TRUE(shot.label("Remove selected (0)"));
    EXPECT_EQ(model.selectionCount(), 0);
}

TEST_F(DebloatTabTest, APackageThatStaysKeepsItsRowAndTheToastStillComes) {
    system.installRow(7);
    // The fake keeps package 7 installed although its removal is asked for, so the listing after
    // the run still finds it.
    system.refuseRemoval(7);
    frame();
    Capture shot = settle();
    findButtons(shot, 0);
    shot = click(rowPoint(shot, "Skype"));
    click(removePoint);
    shot = settle();
    EXPECT_EQ(shot.labels(), (std::vector<std::string>{"Refresh", "Remove selected (0)", "Skype"}));
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().body, "Selected apps removed");
}

TEST_F(DebloatTabTest, NothingInstalledSaysSoAndRemoveStaysDisabled) {
    system.install("Contoso.Other");
    frame();
    Capture shot = settle();
    EXPECT_EQ(shot.lines(), (std::vector<std::string>{kIntro, kNothing}));
    EXPECT_TRUE(shot.descriptions().empty());
    ASSERT_TRUE(shot.label("Remove selected (0)"));
    EXPECT_EQ(shot.label("Remove selected (0)")->alpha, kDimmed);
    findButtons(shot, 0);
    system.clearLog();
    // The point lies on the dimmed button. The empty log proves that the click reached neither a
    // removal nor a listing.
    click(removePoint);
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(system.log().empty());
}

TEST_F(DebloatTabTest, TheToastComesWhenTheTabIsNoLongerDrawn) {
    system.installRow(0);
    frame();
    Capture shot = settle();
    findButtons(shot, 0);
    click(rowPoint(shot, "Microsoft News"));
    system.hold();
    click(removePoint);
    ASSERT_TRUE(model.removing());
    system.release();
    for (int i = 0; i < 10000 && model.running(); ++i) {
        // Only the model's step runs here, so a toast can come from that step alone and not from
        // drawing the tab.
        frame(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame(false);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Debloat");
    EXPECT_TRUE(system.packages().empty());
}

TEST_F(DebloatTabTest, TextsFollowTheLanguage) {
    system.installRow(13);
    setLanguage(2);
    system.hold();
    Capture shot = frames(2);
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the "e" of "es" is one.
    const std::string introFr =
        "Supprime des applications Store pr\xC3\xA9install\xC3\xA9"
        "es pour votre compte. Vous pouvez les r\xC3\xA9installer depuis le Microsoft Store.";
    EXPECT_EQ(shot.lines(), (std::vector<std::string>{introFr, "Analyse des applications install\xC3\xA9"
                                                               "es..."}));
    EXPECT_EQ(shot.labels(), std::vector<std::string>{"Actualiser"});
    system.release();
    shot = settle();
    // Display names stay English.
    EXPECT_EQ(shot.labels(),
              (std::vector<std::string>{"Actualiser", "Supprimer la s\xC3\xA9lection (0)", "Clipchamp"}));
    click(rowPoint(shot, "Clipchamp"));
    // The French label is wider than the button; its middle is the button's.
    ASSERT_TRUE(shot.label("Actualiser"));
    // The x is 20 + 1100 - 95 = 1025. Remove shares its row with Refresh, so the y of that label
    // serves for both.
    click(ImVec2(kOrigin.x + kWidth - 95, shot.label("Actualiser")->pen.y + 6));
    shot = settle();
    EXPECT_EQ(shot.lines(), (std::vector<std::string>{introFr, "Plus rien \xC3\xA0 supprimer."}));
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Debloat");
    EXPECT_EQ(toastQueue().back().body, "Applications s\xC3\xA9lectionn\xC3\xA9"
                                        "es supprim\xC3\xA9"
                                        "es");
}

} // namespace
