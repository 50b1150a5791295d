// The tweaks page's preview card in headless frames: in preview mode it lists what the next Apply
// would change, each tweak with its values "current -> new" (DWORD, text, deleted values and
// keys) or its commands, with a reading state while the values are read on a job; it folds, it
// speaks the interface's language, and a preview run still logs its usual dry-run lines. The page
// draws the real tweaks model and preview model over recording fakes of the system and registry.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/preview_changes.h"
#include "tweaks/tweak_rows.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/tweaks_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"
#include "ui_test_support.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;

struct TextRun {
    std::string text;
    ImVec2 pen;
};

// The glyph reader needs the face and size table to decode text, but the size is then dropped, so
// lookups in these tests go by wording and not by how large the text is drawn.
std::vector<TextRun> readText(const ImDrawList* list) {
    const uitest::Face faces[] = {
        {fontRegular, 16}, {fontRegular, 15}, {fontRegular, 14}, {fontRegular, 13}, {fontRegular, 12}};
    std::vector<TextRun> runs;
    for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, false))
        runs.push_back({r.text, r.pen});
    return runs;
}

// What one frame drew: the page's own window and the preview's scrolling list (a child window).
struct Capture {
    std::vector<TextRun> page;
    std::vector<TextRun> list;
    // Kept apart from the list's texts, so a test can tell a list that was not drawn from one that
    // was drawn without the expected line.
    bool listShown = false;

    // The whole run must equal the text; a part of it does not match. The first match wins, and
    // null means none. The pointer refers into the searched vector, so it must not outlive the
    // Capture that holds it.
    static const TextRun* findIn(const std::vector<TextRun>& runs, const std::string& text) {
        for (const TextRun& r : runs)
            if (r.text == text) return &r;
        return nullptr;
    }
    const TextRun* onPage(const std::string& text) const { return findIn(page, text); }
    bool inList(const std::string& text) const { return findIn(list, text) != nullptr; }
    std::vector<std::string> listTexts() const {
        std::vector<std::string> out;
        for (const TextRun& r : list) out.push_back(r.text);
        return out;
    }
};

// Both the fake reader's seed and the expected heading line are built from this constant. A value
// seeded under any other path than the one the tweak reads would leave the row at "(not set)"
// instead of its number.
const std::u16string backgroundKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications";
const std::u16string locationKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location";

// Each test gets a fresh fixture with the fakes, the job service and both models, while the
// settings, page state, language, toasts and animations are shared by the process. SetUp and
// TearDown therefore reset those by hand. Tests change toggles on the model, let settle() draw
// until the reads are back, then look at the returned Capture.
class TweaksPreviewTest : public ::testing::Test {
public:
    void SetUp() override {
        // Copied before the first change below, so that TearDown can put back exactly what was
        // there.
        saved = settings();
        resetTweaksPage();
        settings().notifications = true;
        settings().dryRun = true;
        system.preview = true;
        setLanguage(0);
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        // Built after the preview flags are set, then started, so its first probe already runs in
        // preview mode.
        model.emplace(system, system, jobs);
        model->startUp();
    }
    void TearDown() override {
        // Must come before the settling: a read still held by the test could not finish otherwise.
        // Settings and page state are put back after the jobs have ended.
        reader.release();
        testfake::settle(*model, 1e9);
        resetTweaksPage();
        settings() = saved;
        setLanguage(0);
        clearToasts();
        clearAnimations();
    }

    // Draws one whole frame and reads it back. The tick comes before the page is drawn, so
    // finished jobs are folded into the model first and the page shows their result in the same
    // frame.
    Capture frame() {
        ui.beginFrame();
        tweakui::tick(*model, ImGui::GetTime());
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawTweaksPage(*model, &preview, kWidth);
        ImGui::PopStyleVar();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ui.endFrame();
        Capture c;
        // The draw list pointer was taken while the window was open. ImGui keeps its contents
        // until the next frame begins, so it can still be read here.
        c.page = readText(list);
        // ImGui builds a child window's name from its parent's name and an id, hence the search
        // for a part of the name. Windows stay in this list after they stop being drawn; Active
        // limits the match to those submitted in this frame, which is what makes a folded or
        // missing list read as not shown.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::strstr(w->Name, "##tweakpreview") != nullptr) {
                c.listShown = true;
                c.list = readText(w->DrawList);
            }
        return c;
    }
    // Frames until the preview has read what the page asks for (a wall-clock guard of about 10 s),
    // then a few more for the list's fade-in.
    Capture settle() {
        // The frame comes before the check because drawing is what makes the page ask for its
        // values; checking first could stop before a new change was noticed. Running out of rounds
        // does not fail here, so a stuck read shows up in the caller's expectations. Do not call
        // this while the reader is held: it would wait out all 3000 rounds.
        for (int i = 0; i < 3000; ++i) {
            frame();
            if (!preview.reading() && !model->jobsInFlight()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return uitest::runFrames(20, [&] { return frame(); });
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return settle();
    }
    // Sets the page state directly instead of clicking the category. The change time lies before
    // ImGui's clock starts at 0, so a fade-in counted from it is already over.
    void showCategory(int category) {
        tweaksPageState().currentCategory = category;
        tweaksPageState().categoryChangedTime = -10;
    }

    HeadlessUi ui{ImVec2(1000, 1400)};
    testfake::TweaksSystem system;
    testfake::ValueReaderFake reader;
    jobs::JobService jobs;
    // Declared after the reader and the job service it is built from, and so destroyed before
    // them. Keep this order; the same holds for the model below.
    tweaks::PreviewModel preview{reader, jobs};
    std::optional<tweaks::Model> model;
    Settings saved;
};

// ---------------------------------------------------------------------------------------------

TEST_F(TweaksPreviewTest, OutOfPreviewModeThereIsNoCardAndNothingIsRead) {
    settings().dryRun = false;
    // A pending change gives the card something to read, so the zero counts below show that
    // preview mode being off is what prevents the reads.
    model->setOn(0, 1, true);
    const Capture shot = settle();
    EXPECT_FALSE(shot.onPage("What Apply would change"));
    EXPECT_FALSE(shot.listShown);
    EXPECT_EQ(preview.readsStarted(), 0);
    EXPECT_EQ(reader.readCount(), 0);

    // Switching preview mode on in the settings shows the card on the next frames.
    settings().dryRun = true;
    EXPECT_TRUE(settle().onPage("What Apply would change"));
}

TEST_F(TweaksPreviewTest, RowsShowCurrentAndNewValuesOfDwordTextDeletedAndCommandWrites) {
    reader.setDword(RegRoot::CurrentUser, backgroundKey, u"GlobalUserDisabled", 0);
    reader.setText(RegRoot::CurrentUser, locationKey, u"Value", u"Allow");
    reader.setText(RegRoot::CurrentUser, regkeys::classicMenu, u"", u"");
    // Seeded under GraphicsDrivers but not under its Power subkey. The tweak touches both, so one
    // case shows "1 (0x00000001)  ->  (deleted)" and also "(not set)  ->  (deleted)".
    reader.setDword(RegRoot::LocalMachine, regkeys::graphicsDrivers, u"RmGpsPsEnablePerCpuCoreDpc", 1);
    // Probed on: Classic context menu and Per-core GPU DPC, so switching them off changes them.
    system.registry.tweaks[3][2] = true;
    system.registry.tweaks[4][3] = true;
    // SetUp has already probed the registry with these two off. Probing again moves them into the
    // baseline; without it, switching them off would be no change and their cases would list
    // nothing.
    model->startUp();

    const std::string classic = "HKCU\\" + tweaks::utf8Of(regkeys::classicMenu);
    const struct {
        int category, index;
        bool on;
        std::vector<std::string> lines; // in drawing order, among the list's texts
    } cases[] = {
        {0,
         1,
         true,
         {"Performance / Disable background apps -> on",
          "HKCU\\" + tweaks::utf8Of(backgroundKey) + "\\GlobalUserDisabled",
          "0 (0x00000000)  ->  1 (0x00000001)"}},
        {0,
         3,
         true,
         {"Performance / Disable SysMain -> on", "runs: sc config SysMain start= disabled",
          "runs: sc stop SysMain"}},
        {2,
         3,
         true,
         {"Privacy / Disable location tracking -> on", "HKCU\\" + tweaks::utf8Of(locationKey) + "\\Value",
          "\"Allow\"  ->  \"Deny\""}},
        {2,
         0,
         true,
         {"Privacy / Disable telemetry -> on",
          "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\AllowTelemetry",
          "(not set)  ->  0 (0x00000000)"}},
        {3,
         2,
         false,
         {"Visual / Classic context menu -> off", classic + "\\(default)", "\"\"  ->  (deleted)", classic,
          "(key present)  ->  (key deleted)"}},
        {4,
         3,
         false,
         {"Games / Per-core GPU DPC -> off  \xC2\xB7  registry file",
          "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\RmGpsPsEnablePerCpuCoreDpc",
          "1 (0x00000001)  ->  (deleted)",
          "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power\\RmGpsPsEnablePerCpuCoreDpc",
          "(not set)  ->  (deleted)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << "/" << c.index);
        // Drops the previous case's change. Otherwise the pending changes would pile up and the
        // count of one heading at the end would fail from the second case on.
        model->setToggles(model->baseline());
        model->setOn(c.category, c.index, c.on);
        showCategory(c.category);
        const Capture shot = settle();
        ASSERT_TRUE(shot.listShown);
        const std::vector<std::string> texts = shot.listTexts();
        // The changed tweak's heading comes first, and no other tweak of the category is listed.
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), c.lines.front());
        // The position moves forward and is never reset, so the lines must appear in the given
        // order, though other texts may stand between them. Once a line is missing, the position
        // is at the end and the remaining lines are reported too.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            while (at < texts.size() && texts[at] != line) ++at;
            EXPECT_LT(at, texts.size()) << "missing or out of order: " << line;
        }
        int headings = 0;
        // Matches " -> on" and " -> off" in headings. Value lines have two spaces after the arrow,
        // as in "0 (0x00000000)  ->  1 (0x00000001)", so they are not counted.
        for (const std::string& t : texts) headings += t.find(" -> o") != std::string::npos ? 1 : 0;
        EXPECT_EQ(headings, 1);
    }
}

TEST_F(TweaksPreviewTest, WhileTheValuesAreReadTheCardSaysSoAndTheUiThreadReadsNothing) {
    reader.setDword(RegRoot::CurrentUser, backgroundKey, u"GlobalUserDisabled", 0);
    // Held before the change is made, so the read that the next frames start cannot finish early.
    reader.hold();
    model->setOn(0, 1, true);
    Capture shot;
    // Single frames instead of settle(), which waits for the reading to end.
    for (int i = 0; i < 5; ++i) shot = frame();
    EXPECT_TRUE(preview.reading());
    // Heading's busy note, and the body's placeholder while no list was read yet.
    int busy = 0;
    for (const TextRun& r : shot.page) busy += r.text == "Reading the current values..." ? 1 : 0;
    EXPECT_EQ(busy, 2);
    EXPECT_FALSE(shot.listShown);

    reader.release();
    shot = settle();
    EXPECT_FALSE(shot.onPage("Reading the current values..."));
    EXPECT_TRUE(shot.inList("0 (0x00000000)  ->  1 (0x00000001)"));

    // Another change: the older list stays (dimmed) while the new one is read.
    reader.hold();
    // The second change makes the list on screen out of date. Until the release, the first
    // change's values must stay visible and the new tweak's heading must be absent.
    model->setOn(0, 6, true);
    for (int i = 0; i < 3; ++i) shot = frame();
    EXPECT_TRUE(shot.onPage("Reading the current values..."));
    EXPECT_TRUE(shot.inList("0 (0x00000000)  ->  1 (0x00000001)"));
    EXPECT_FALSE(shot.inList("Performance / Disable power throttling -> on"));
    reader.release();
    shot = settle();
    EXPECT_TRUE(shot.inList("Performance / Disable power throttling -> on"));

    // The test's own thread draws the frames, so its id among the reading threads would mean that
    // a frame had read the registry itself.
    EXPECT_EQ(reader.readThreads().count(std::this_thread::get_id()), 0u) << "a read ran on the UI thread";
    // Without at least one read, the thread check above would pass while proving nothing.
    EXPECT_GT(reader.readCount(), 0);
}

TEST_F(TweaksPreviewTest, WithNothingPendingTheCardSaysNothingWouldChange) {
    const Capture shot = settle();
    EXPECT_TRUE(shot.onPage("What Apply would change"));
    EXPECT_TRUE(shot.onPage("No tweak would change."));
    EXPECT_FALSE(shot.listShown);
}

TEST_F(TweaksPreviewTest, TheHeadingFoldsAndUnfoldsTheCard) {
    model->setOn(0, 1, true);
    Capture shot = settle();
    ASSERT_TRUE(shot.listShown);
    const TextRun* title = shot.onPage("What Apply would change");
    ASSERT_TRUE(title);
    // A point inside the title text. It is used for both clicks, so the second one also relies on
    // the heading staying in place when the card folds.
    const ImVec2 heading = title->pen + ImVec2(40, 6);
    shot = click(heading);
    EXPECT_TRUE(tweaksPageState().previewCollapsed);
    EXPECT_TRUE(shot.onPage("What Apply would change"));
    EXPECT_FALSE(shot.listShown);
    // Folding hides the hint along with the list; the title stays, as it is what unfolds the card
    // again.
    EXPECT_FALSE(shot.onPage("Preview mode: current value -> new value. Nothing is written."));
    shot = click(heading);
    EXPECT_FALSE(tweaksPageState().previewCollapsed);
    EXPECT_TRUE(shot.listShown);
}

TEST_F(TweaksPreviewTest, TextsFollowTheInterfaceLanguage) {
    // The reader holds no value here, so the row needs the translated words for "not set". The
    // change stays pending through all the cases; they differ in language alone.
    model->setOn(0, 1, true);  // a DWORD not set
    model->setOn(3, 3, false); // nothing: already off
    // A null text is not checked. Some French literals below are split after \xA9 because a hex
    // escape takes in every hex digit that follows, and the "c" or "f" of the next letters would
    // become part of it.
    const struct {
        int language;
        const char* title;
        const char* hint;
        const char* heading;
        const char* values;
    } cases[] = {
        {0, "What Apply would change", "Preview mode: current value -> new value. Nothing is written.",
         "Performance / Disable background apps -> on", "(not set)  ->  1 (0x00000001)"},
        {2, "Ce qu'Appliquer changerait",
         "Mode aper\xC3\xA7u : valeur actuelle -> nouvelle valeur. Rien n'est \xC3\xA9"
         "crit.",
         "Performances / Disable background apps -> activ\xC3\xA9",
         "(non d\xC3\xA9"
         "fini)  ->  1 (0x00000001)"},
        // Turkish reads its own words (those in the headless font's range are checked here).
        {1, nullptr, nullptr, nullptr, "(ayarl? de?il)  ->  1 (0x00000001)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        const Capture shot = settle();
        if (c.title) {
            EXPECT_TRUE(shot.onPage(c.title));
        }
        if (c.hint) {
            EXPECT_TRUE(shot.onPage(c.hint));
        }
        if (c.heading) {
            EXPECT_TRUE(shot.inList(c.heading));
        }
        // The one check that runs for Turkish. The question marks in its expected text stand where
        // the headless font has no glyph for the letter.
        EXPECT_TRUE(shot.inList(c.values)) << c.values;
    }
}

TEST_F(TweaksPreviewTest, APreviewRunStillLogsItsDryRunLinesAndWritesNothing) {
    model->setOn(0, 1, true);
    settle();
    ASSERT_TRUE(model->startApply({0}, ImGui::GetTime()));
    // Keeps ticking the model until no job is in flight, so the run has written its history before
    // the log is read.
    settle();
    ASSERT_EQ(system.logWrites.size(), 1u);
    const std::string& log = system.logWrites[0].second;
    EXPECT_NE(log.find("[2026-03-01 14:05:09] [DRY-RUN] Performance / Disable background apps -> ON\n"),
              std::string::npos);
    // An unchanged tweak is logged as well: the run covers the whole category, not just the
    // pending change.
    EXPECT_NE(log.find("[2026-03-01 14:05:09] [DRY-RUN] Performance / Ultimate power plan -> OFF\n"),
              std::string::npos);
    EXPECT_EQ(log.find("0x"), std::string::npos) << "the history lines carry no preview values";
    EXPECT_TRUE(system.tweakWrites.empty());
    EXPECT_TRUE(system.batches.empty());
    // The toggles stay as chosen, so the card still lists the change.
    EXPECT_TRUE(settle().inList("Performance / Disable background apps -> on"));
}

} // namespace
