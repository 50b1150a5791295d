/*
 * Drives the benchmark tab in a headless GUI and checks what it draws, which clicks it takes and
 * which toasts it posts. Each frame ticks the benchmark model and then draws the tab; the glyphs
 * in the draw lists are read back as text runs and compared with whole lists of expected strings.
 * The model runs real jobs against a fake system, so a test decides what a run measures and, with
 * hold and release, when it may end. A click starts a run, and its result shows only after a later
 * tick has collected it, which is what settle waits for.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_bench_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/benchmark.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/bench_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 1100;
constexpr float kColumn = 543; // floor((1100 - 14) / 2)

// The tab's English texts. They are compared with the drawn runs character for character.
const std::string kIntro = "About 10 seconds. Close heavy programs first for a fair result.";
const std::string kNoResult = "No result yet.";
const std::string kNoBaseline = "Save a result as baseline to compare.";

// The headless context may give every face the same stand-in font, so faces are told apart by
// size: 13-point texts (a label/value row reads as one run, "name | value"), the cards' 15-point
// titles and the buttons' 14-point labels.
// Faces: 0 the 13-point texts, 2 card titles, 3 button labels.
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    Texts lines() const { return texts(0); }
    Texts titles() const { return texts(2); }
    Texts buttons() const { return texts(3); }
};

// A row's name and right-aligned value, drawn far apart, as "name | value".
std::string rowText(const std::string& text) {
    // Only a gap of four or more spaces splits a row, so "CPU score", a wide gap and "200" become
    // "CPU score | 200", while the double spaces in "CPU +0.0%  \xC2\xB7  RAM +0.0%" leave that
    // line whole.
    const std::size_t gap = text.find("    ");
    if (gap == std::string::npos) return text;
    const std::size_t value = text.find_first_not_of(' ', gap);
    return text.substr(0, gap) + " | " + text.substr(value);
}

// Pairs values with the English row names by position: CPU, memory, disk write, disk read, four at
// the most. {"187", "12346 MB/s"} gives "CPU score | 187" and "Memory bandwidth | 12346 MB/s".
Texts rows(const Texts& values) {
    static const Texts names = {"CPU score", "Memory bandwidth", "Disk write", "Disk read"};
    Texts out;
    for (std::size_t i = 0; i < values.size(); ++i) out.push_back(names[i] + " | " + values[i]);
    return out;
}

// Takes a by value, so calls can be nested and the caller's list stays as it was.
Texts join(Texts a, const Texts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BenchTabTest : public uitest::TabTest {
public:
    void SetUp() override {
        TabTest::SetUp();
        // Shown by the tab as 200, 10000 MB/s, 400 MB/s written and 800 MB/s read, unless a test
        // sets other figures.
        system.setFigures(200, 10'000, {400, 800});
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may have left a run held; it has to be let go
        // before the service is shut down.
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's benchmark step, then the tab in a child window at kOrigin with the
    // page area's item spacing.
    Capture frame() {
        // The tick comes before the drawing, so a run that has finished is collected first and its
        // figures show in this same frame.
        now += 1.0 / 60;
        tickBenchTab(model, now);
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 800, [&] { drawBenchTab(model, kWidth); });
        // The cards are child windows with their own draw lists.
        const uitest::Face faces[] = {
            {fontRegular, 13}, {fontSemibold, 13}, {fontBold, 15}, {fontSemibold, 14}};
        Capture c;
        std::vector<const ImDrawList*> lists = {list};
        // ImGui builds a child window's name from its parent's name, the given id and a hash,
        // hence the search for a part of the name. Windows stay in the context after they are no
        // longer drawn, and Active leaves those out. Taking the cards by name fixes the order of
        // the runs: page, latest result, baseline.
        for (const char* card : {"##benchnow", "##benchbase"})
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (w->Active && std::string(w->Name).find(card) != std::string::npos)
                    lists.push_back(w->DrawList);
        // Face 1, the semibold 13-point one, is folded into face 0, so lines() returns both
        // weights.
        for (const ImDrawList* l : lists)
            for (const uitest::GlyphRun& r : uitest::readGlyphRuns(l, faces, true))
                c.runs.push_back({r.face == 1 ? 0 : r.face, rowText(r.text), r.pen, r.maxAlpha});
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Draws frames until a tick has collected the run, sleeping 1 ms after each to give the job
    // time. The limit of 10000 rounds makes a run that never ends fail the checks that follow
    // instead of hanging the test. The two extra frames show the tab in its finished state. The
    // system must not be held when this is called.
    Capture settle() {
        for (int i = 0; i < 10000 && model.benchmarkRunning(); ++i) {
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
    // The middle of a button, found by its label (a busy button has none: its last place is used).
    ImVec2 buttonPoint(const Capture& c, const std::string& label) {
        // The pen is the label's top left corner, so half the measured width and 6 px down is a
        // point on the text itself.
        if (const TextRun* r = c.find(3, label))
            buttonPoints[label] = r->pen + ImVec2(measureText(fontSemibold, 14, label).x / 2, 6);
        // A label that was never drawn gives a point outside the window, and a click there hits
        // nothing.
        return buttonPoints.count(label) ? buttonPoints[label] : ImVec2(-100, -100);
    }
    // These two look for the English labels; a test in another language passes its own labels to
    // buttonPoint.
    Capture clickRun(const Capture& c) { return click(buttonPoint(c, "Run benchmark")); }
    Capture clickSave(const Capture& c) { return click(buttonPoint(c, "Save as baseline")); }

    HeadlessUi ui{ImVec2(1300, 900)};
    double now = 0;
    std::map<std::string, ImVec2> buttonPoints;
    testfake::BenchSystem system;
    jobs::JobService service;
    // Built from system and service, so it has to stay below both: members are constructed in this
    // order and destroyed in reverse.
    tools::BenchModel model{system, service};
};

TEST_F(BenchTabTest, BeforeTheFirstRunBothCardsAreEmptyAndSaveIsDisabled) {
    Capture shot = frames(2);
    EXPECT_EQ(shot.buttons(), (Texts{"Save as baseline", "Run benchmark"}));
    EXPECT_EQ(shot.lines(), (Texts{kIntro, kNoResult, kNoBaseline}));
    EXPECT_EQ(shot.titles(), (Texts{"Latest result", "Baseline"}));

    // Run at the right edge, Save 10 to its left; the cards side by side, 543 wide with 14 between.
    const TextRun* run = shot.find(3, "Run benchmark");
    const TextRun* save = shot.find(3, "Save as baseline");
    ASSERT_TRUE(run && save);
    // Run's label starts right of 20 + 1100 - 150 = 970, Save's between 770 and 960.
    EXPECT_GT(run->pen.x, kOrigin.x + kWidth - 150);
    EXPECT_LT(save->pen.x, kOrigin.x + kWidth - 150 - 10);
    EXPECT_GT(save->pen.x, kOrigin.x + kWidth - 150 - 10 - 190);
    const TextRun* latest = shot.find(2, "Latest result");
    const TextRun* baseline = shot.find(2, "Baseline");
    ASSERT_TRUE(latest && baseline);
    EXPECT_NEAR(baseline->pen.x - latest->pen.x, kColumn + 14, 0.5f);
    EXPECT_NEAR(baseline->pen.y, latest->pen.y, 0.5f);

    // Save is drawn disabled, and a click on it does nothing.
    const int disabledAlpha = save->alpha;
    shot = clickSave(shot);
    EXPECT_EQ(toastCount(), 0);
    EXPECT_FALSE(model.baseline().valid);
    EXPECT_EQ(shot.lines(), (Texts{kIntro, kNoResult, kNoBaseline}));

    // Once a run has finished it is enabled.
    clickRun(shot);
    shot = settle();
    ASSERT_TRUE(shot.find(3, "Save as baseline"));
    // The margin of 40 keeps a small rounding difference from passing as enabled.
    EXPECT_GT(shot.find(3, "Save as baseline")->alpha, disabledAlpha + 40);
}

TEST_F(BenchTabTest, WhileRunningTheButtonIsBusyOnlyRunningShowsAndClicksAreIgnored) {
    Capture shot = frames(2);
    // Stores the button's place while its label is still drawn, for the second click during the
    // run.
    buttonPoint(shot, "Run benchmark");
    // Held before the click, so the run cannot finish before the busy state has been checked.
    system.hold();
    shot = clickRun(shot);
    EXPECT_TRUE(model.benchmarkRunning());
    // The spinner in place of the label, and no cards.
    EXPECT_EQ(shot.buttons(), (Texts{"Save as baseline"}));
    EXPECT_EQ(shot.lines(), (Texts{kIntro, "Running..."}));
    EXPECT_TRUE(shot.titles().empty());

    // Pressing Run again during the run does nothing; Save is still disabled.
    shot = clickRun(shot);
    shot = clickSave(shot);
    EXPECT_FALSE(model.baseline().valid);
    // Set while the run is still held, so it reports these: 187.4 shows as 187, 12345.6 as 12346,
    // and disk figures of zero keep their rows.
    system.setFigures(187.4, 12'345.6, {0, 0});
    system.release();
    shot = settle();
    EXPECT_EQ(system.runs(), 1);

    // The poller's step posts the toast; the latest card shows the four figures.
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastSuccess);
    EXPECT_EQ(toast.title, "Benchmark");
    EXPECT_EQ(toast.body, "Finished");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
    EXPECT_EQ(shot.buttons(), (Texts{"Save as baseline", "Run benchmark"}));
    EXPECT_EQ(shot.lines(),
              join(join({kIntro}, rows({"187", "12346 MB/s", "0 MB/s", "0 MB/s"})), {kNoBaseline}));
}

TEST_F(BenchTabTest, SavingABaselineShowsItAndTheComparisonLine) {
    Capture shot = frames(2);
    shot = clickRun(shot);
    shot = settle();
    // Drops the toast of the finished run, so the count below is that of the save alone.
    clearToasts();

    shot = clickSave(shot);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastInformation);
    EXPECT_EQ(toastQueue().back().title, "Baseline saved");
    EXPECT_EQ(toastQueue().back().body, "Run again after optimizing to compare.");
    EXPECT_FLOAT_EQ(toastQueue().back().duration, 3.6f);
    // Equal results: both changes +0.0%, under the baseline's figures.
    const Texts same = {"200", "10000 MB/s", "400 MB/s", "800 MB/s"};
    EXPECT_EQ(shot.lines(),
              join(join({kIntro}, rows(same)), join(rows(same), {"CPU +0.0%  \xC2\xB7  RAM +0.0%"})));
    const TextRun* line = shot.find(0, "CPU +0.0%  \xC2\xB7  RAM +0.0%");
    const TextRun* baseline = shot.find(2, "Baseline");
    ASSERT_TRUE(line && baseline);
    EXPECT_NEAR(line->pen.x, baseline->pen.x, 0.5f);

    // After optimizing: a new latest result, compared with the kept baseline.
    system.setFigures(250, 9'000, {420, 810});
    shot = clickRun(shot);
    shot = settle();
    // CPU: 250 / 200 is +25.0%. RAM: 9000 / 10000 is -10.0%. The disk figures changed too but have
    // no part in the line.
    EXPECT_EQ(shot.lines(), join(join({kIntro}, rows({"250", "9000 MB/s", "420 MB/s", "810 MB/s"})),
                                 join(rows(same), {"CPU +25.0%  \xC2\xB7  RAM -10.0%"})));
}

TEST_F(BenchTabTest, TheRunIsCollectedWhenTheTabIsNotShown) {
    ASSERT_TRUE(model.startBenchmark());
    // Only the tick runs here and nothing is drawn, so the toast must come from the tick itself.
    for (int i = 0; i < 10000 && toastCount() == 0; ++i) {
        tickBenchTab(model, i / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Benchmark");
    EXPECT_FALSE(model.benchmarkRunning());
    EXPECT_TRUE(model.latest().valid);
}

TEST_F(BenchTabTest, TextsFollowTheLanguage) {
    setLanguage(2);
    Capture shot = frames(2);
    // The literals are split after \xA9 because a \x escape takes in every hex digit that follows,
    // and the next letter, f or e, is one.
    EXPECT_EQ(shot.buttons(), (Texts{"Enregistrer comme r\xC3\xA9"
                                     "f\xC3\xA9rence",
                                     "Lancer le test"}));
    EXPECT_EQ(shot.lines(),
              (Texts{"Environ 10 secondes. Fermez les programmes lourds pour un r\xC3\xA9sultat fiable.",
                     "Aucun r\xC3\xA9sultat.",
                     "Enregistrez un r\xC3\xA9sultat comme r\xC3\xA9"
                     "f\xC3\xA9rence pour comparer."}));
    EXPECT_EQ(shot.titles(), (Texts{"Dernier r\xC3\xA9sultat", "R\xC3\xA9"
                                                               "f\xC3\xA9rence"}));

    system.hold();
    shot = click(buttonPoint(shot, "Lancer le test"));
    EXPECT_EQ(shot.lines().back(), "En cours...");
    system.release();
    shot = settle();
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Test de performance");
    EXPECT_EQ(toastQueue().back().body, "Termin\xC3\xA9");
    // Spelled out in full, since rows() knows only the English names.
    EXPECT_EQ(shot.lines(),
              (Texts{"Environ 10 secondes. Fermez les programmes lourds pour un r\xC3\xA9sultat fiable.",
                     "Score CPU | 200", "Bande passante m\xC3\xA9moire | 10000 MB/s",
                     "\xC3\x89"
                     "criture disque | 400 MB/s",
                     "Lecture disque | 800 MB/s",
                     "Enregistrez un r\xC3\xA9sultat comme r\xC3\xA9"
                     "f\xC3\xA9rence pour comparer."}));

    shot = click(buttonPoint(shot, "Enregistrer comme r\xC3\xA9"
                                   "f\xC3\xA9rence"));
    // The toast of the finished run is still queued, so saving makes two.
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().title, "R\xC3\xA9"
                                         "f\xC3\xA9rence enregistr\xC3\xA9"
                                         "e");
    EXPECT_EQ(toastQueue().back().body, "Relancez apr\xC3\xA8s optimisation pour comparer.");
    EXPECT_TRUE(model.baseline().valid);
}

} // namespace
