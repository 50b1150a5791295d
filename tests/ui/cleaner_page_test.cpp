/*
 * Tests the cleaner page in a headless GUI: its status panel, progress bar, buttons, category rows
 * and toasts in each state of a run. A frame ticks the model at a time the test sets by hand,
 * draws the page, and reads texts and vertices back from the draw list. The scan and clean jobs
 * wait on promises that the test fulfils, so how far a run has come on the clock and whether its
 * result is in are controlled separately. A run completes only when both its time is over and its
 * result has arrived. driveTo combines the two steps to reach a chosen state.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/shell_state.h"
#include "cleaner/cleaner.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/cleaner_texts.h"
#include "ui/language.h"
#include "ui/pages/cleaner_page.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using cleaner::CleanerState;

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;
constexpr float kColumn = 343; // floor((700 - 14) / 2)

// ---------------------------------------------------------------------------------------------
// Reading the drawn text back, each run with the face it was drawn in.

struct TextRun {
    ImFont* font = nullptr;
    float size = 0;
    std::string text;
    ImVec2 pen;       // where the text was drawn (its drawText position)
    int maxAlpha = 0; // of its glyphs
};

std::vector<TextRun> readText(const ImDrawList* list) {
    // The faces the page and its widgets draw with. Sizes share a baked font when they round to
    // the same size (13 and 12.5); the quad's width tells them apart.
    const uitest::Face faces[] = {{fontBold, 28},     {fontRegular, 13},    {fontSemibold, 13.5f},
                                  {fontSemibold, 14}, {fontRegular, 12.5f}, {fontSemibold, 10.5f}};
    std::vector<TextRun> runs;
    // r.face is an index into the table above; it is replaced by the font and size so that tests
    // can ask for a face directly.
    for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, true)) {
        const uitest::Face& face = faces[static_cast<std::size_t>(r.face)];
        runs.push_back({face.font, face.size, r.text, r.pen, r.maxAlpha});
    }
    return runs;
}

// What one frame drew, copied out so that it can be kept and compared after later frames.
struct Capture {
    std::vector<TextRun> runs;
    std::vector<ImDrawVert> vertices;

    // Returns the first match, or nullptr. The pointer leads into runs, so it is good only while
    // this capture lives and is not assigned to. Sizes are compared exactly, so callers must use
    // the same values as the table in readText.
    const TextRun* find(ImFont* font, float size, const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.font == font && r.size == size && r.text == text) return &r;
        return nullptr;
    }
    // The texts drawn in one face, in drawing order.
    std::vector<std::string> texts(ImFont* font, float size) const {
        std::vector<std::string> out;
        for (const TextRun& r : runs)
            if (r.font == font && r.size == size) out.push_back(r.text);
        return out;
    }
    // The panel title and status line: the only texts in these faces on the page.
    std::string title() const { return only(fontBold, 28); }
    std::string status() const { return only(fontRegular, 13); }
    // When there is not exactly one text, the result is a marker such as "<2 texts>", so a failed
    // comparison prints how many were found.
    std::string only(ImFont* font, float size) const {
        const std::vector<std::string> all = texts(font, size);
        return all.size() == 1 ? all[0] : "<" + std::to_string(all.size()) + " texts>";
    }
    // Each category row draws its size text just before its label: label -> size ("" for none).
    std::map<std::string, std::string> rowSizes() const {
        std::map<std::string, std::string> out;
        std::string pending;
        for (const TextRun& r : runs) {
            if (r.font == fontSemibold && r.size == 13.5f) pending = r.text;
            if (r.font == fontSemibold && r.size == 14) {
                out[r.text] = pending;
                // Cleared after each label, so a row without a size text gets "" and not the size
                // of the row before it. Button labels share the 14-point face and land in the map
                // as well; callers look rows up by category name.
                pending.clear();
            }
        }
        return out;
    }
};

// In category order: the same index picks the model's row, the scan result and the place in a
// Selection.
const char* const kNames[cleaner::categoryCount] = {
    "Temporary files", "Browser cache",   "Windows Update cache", "Recycle Bin",  "Prefetch data",
    "System logs",     "Thumbnail cache", "Crash dumps",          "Shader cache", "Delivery Optimization"};

// Scan sizes used by most tests: category i measures 100 x (i + 1) MB.
std::vector<double> steppedSizes() {
    std::vector<double> sizes;
    // All ten add up to 5500 MB. Categories 3 and 8 are unticked by default, which leaves 5500 -
    // 400 - 900 = 4200 MB, shown as 4200 / 1024 = 4.10 GB.
    for (int i = 0; i < cleaner::categoryCount; ++i) sizes.push_back(100.0 * (i + 1));
    return sizes;
}

// The cleaner's system side as the page tests see it: jobs on a real job service that end when
// the test finishes them, counted with the selection each was started with.
class RecordingSystem final : public cleaner::System {
public:
    ~RecordingSystem() override {
        // The job bodies ignore their stop token and block in result.get(), so both promises are
        // fulfilled before the service is shut down. This also holds when a test ended in the
        // middle of a run.
        finishScan({});
        finishClean(0);
        service.shutdown(std::chrono::milliseconds(10000));
    }
    jobs::Job<cleaner::ScanReport> startScanJob(cleaner::Selection ticks) override {
        ++scans;
        scanTicks = ticks;
        // A promise can be fulfilled only once, so each run gets a new one. This has to come
        // before get_future, and it means that a result given before the start is lost.
        scan = {};
        // A shared_future can be copied along with the lambda, and its get is const, so it can be
        // called from a lambda that is not mutable.
        std::shared_future<cleaner::ScanReport> result = scan.get_future().share();
        // The handle is kept here as well as returned, so that finishScan can wait for the job
        // while the model holds its own.
        scanJob =
            service.start<cleaner::ScanReport>([result](const jobs::StopToken&) { return result.get(); });
        return scanJob;
    }
    // Works like startScanJob, with the freed amount in MB as the result.
    jobs::Job<double> startCleanJob(cleaner::Selection marks) override {
        ++cleans;
        cleanMarks = marks;
        clean = {};
        std::shared_future<double> result = clean.get_future().share();
        cleanJob = service.start<double>([result](const jobs::StopToken&) { return result.get(); });
        return cleanJob;
    }
    // The freed amount is dropped, as no test here reads it.
    void recordFreed(double) override {}

    // Ends the running job and returns once its result can be taken.
    void finishScan(const cleaner::ScanReport& results) {
        // set_value throws when the promise is already fulfilled, which is normal when the
        // destructor repeats a finish made by the test. The loop below then waits for the job to
        // be ready, so a tick right after this call can take the result. If no job was started,
        // valid() is false and there is no wait.
        try {
            scan.set_value(results);
        } catch (const std::future_error&) {}
        while (scanJob.valid() && !scanJob.ready()) std::this_thread::yield();
    }
    void finishClean(double freed) {
        try {
            clean.set_value(freed);
        } catch (const std::future_error&) {}
        while (cleanJob.valid() && !cleanJob.ready()) std::this_thread::yield();
    }

    int scans = 0, cleans = 0;
    cleaner::Selection scanTicks{}, cleanMarks{};

private:
    jobs::JobService service;
    std::promise<cleaner::ScanReport> scan;
    std::promise<double> clean;
    jobs::Job<cleaner::ScanReport> scanJob;
    jobs::Job<double> cleanJob;
};

// Many tests walk through a table of cases and call TearDown and SetUp by hand between them, so
// both must work any number of times in one test. That gives each case a new system and model,
// while ui lives through the whole test and now keeps its value until driveTo or the test sets it.
class CleanerPageTest : public ::testing::Test {
public:
    void SetUp() override {
        system = std::make_unique<RecordingSystem>();
        model = std::make_unique<cleaner::Model>(*system);
        // Animation values and toasts are shared by the whole process; leftovers from an earlier
        // case would change what is drawn and counted.
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false; // glyphs are the only textured quads
    }
    void TearDown() override {
        // The model goes first because it was built on *system.
        model.reset();
        system.reset(); // lets every job end first
        clearToasts();
        clearAnimations();
        uiScale = 1.0f;
    }

    // Takes one size in MB per category, in category order, and leaves the other fields of each
    // result at their defaults. Call it after startScan, which replaces the promise.
    void finishScan(const std::vector<double>& sizes) {
        cleaner::ScanReport results;
        for (double mb : sizes) results.push_back({mb});
        system->finishScan(results);
    }
    void finishClean(double freed) { system->finishClean(freed); }
    int scans() const { return system->scans; }
    int cleans() const { return system->cleans; }

    // One frame at GUI time `now`: the frame driver's tick, then the page in a child window at
    // kOrigin with the page area's item spacing, as the main frame draws it.
    Capture frame() {
        tickCleanerPage(*model, now);
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::BeginChild("##page", ImVec2(kWidth + 14, 720), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoBackground);
        drawCleanerPage(*model, kWidth);
        // Fetched inside the child, which has its own draw list; after EndChild the call would
        // return the outer window's.
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        // ImGui keeps the list's contents until the window begins again in a later frame, so it
        // can still be read after endFrame.
        return {readText(list), uitest::copyVertices(list)};
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Moves to p and waits two frames (the library takes a press only on an item hovered in the
    // previous frame), presses, releases, and ends on a quiet frame away from the page.
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        // The pointer leaves before the returned capture is made, so no button or row is drawn
        // hovered in it.
        uitest::mouseAway();
        return frames(2);
    }

    // Takes the model to `target` along the normal road: scan with `sizes`, clean freeing `freed`.
    // Scanning stops at progress 0.45 with the result in; Cleaning at progress 0.25.
    void driveTo(CleanerState target, const std::vector<double>& sizes = steppedSizes(),
                 double freed = 1536) {
        // Each return below leaves now at the moment reached, and since frame() does not advance
        // it, the frames that follow show that same progress.
        now = 0;
        if (target == CleanerState::Ready) return;
        model->startScan(0.0);
        finishScan(sizes);
        // A scan runs for 3 seconds: 1.35 / 3 = 0.45.
        now = 1.35;
        model->tick(now);
        if (target == CleanerState::Scanning) return;
        now = 3.0;
        model->tick(now);
        if (target == CleanerState::ScanComplete) return;
        now = 10.0;
        model->startClean(now);
        // A cleaning runs for 2.4 seconds: (10.6 - 10.0) / 2.4 = 0.25, and it can complete from
        // 12.4 on.
        now = 10.6;
        model->tick(now);
        if (target == CleanerState::Cleaning) return;
        // Fulfilled only past the Cleaning return, so a model left in that state still has its job
        // running.
        finishClean(freed);
        now = 12.4;
        model->tick(now);
    }

    // Both points come from the layout and not from a label, because a busy button draws none.
    // Scan is clicked at x = 700 - 276 + 56 = 480 and Clean at 700 - 154 + 66 = 612, both 44 px
    // down the page.
    static ImVec2 scanButton() { return kOrigin + ImVec2(kWidth - 276 + 56, 44); }
    static ImVec2 cleanButton() { return kOrigin + ImVec2(kWidth - 154 + 66, 44); }
    // A point inside category i's row, left of its size text, found from where its label is drawn.
    static ImVec2 rowPoint(const Capture& c, int i) {
        const TextRun* label = c.find(fontSemibold, 14, kNames[i]);
        if (!label) return ImVec2(-100, -100);
        // The label stands 48 px right of and 12 px below the row's corner. Taking that back and
        // adding (120, 32) gives a point half-way down the 64 px row.
        return label->pen + ImVec2(-48 + 120, -12 + 32);
    }

    HeadlessUi ui{ImVec2(1000, 760)};
    double now = 0;
    std::unique_ptr<RecordingSystem> system;
    std::unique_ptr<cleaner::Model> model;
};

// ---------------------------------------------------------------------------------------------
// Status panel

TEST_F(CleanerPageTest, EachStateHasItsTitleAndStatusLine) {
    // Ticked by default: all but Recycle Bin (400 MB) and Shader cache (900 MB).
    const struct {
        CleanerState state;
        const char* title;
        const char* status;
    } cases[] = {
        {CleanerState::Ready, "Ready to scan", "Select categories below and start a scan."},
        // progress 0.45: 100 + 200 + 300 + half of 500 filled in, Prefetch data filling.
        {CleanerState::Scanning, "850 MB", "Scanning Prefetch data..."},
        // 4200 MB ticked.
        {CleanerState::ScanComplete, "4.10 GB", "Junk found \xC2\xB7 ready to clean"},
        // progress 0.25: the first two drained, Windows Update cache half: 4200 - 300 - 150.
        {CleanerState::Cleaning, "3.66 GB", "Cleaning Windows Update cache..."},
        {CleanerState::Cleaned, "All clean", "1.50 GB freed \xC2\xB7 your system is spotless"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The framework has already called SetUp once for the test, so each case first undoes that
        // or the case before it.
        TearDown();
        SetUp();
        driveTo(c.state);
        ASSERT_EQ(model->state(), c.state);
        const Capture shot = frames(2);
        EXPECT_EQ(shot.title(), c.title);
        EXPECT_EQ(shot.status(), c.status);
        const TextRun* title = shot.find(fontBold, 28, c.title);
        const TextRun* status = shot.find(fontRegular, 13, c.status);
        ASSERT_TRUE(title && status);
        EXPECT_NEAR(title->pen.x, kOrigin.x + 22, 0.01f);
        EXPECT_NEAR(title->pen.y, kOrigin.y + 20, 0.01f);
        EXPECT_NEAR(status->pen.x, kOrigin.x + 22, 0.01f);
        EXPECT_NEAR(status->pen.y, kOrigin.y + 62, 0.01f);
    }
}

TEST_F(CleanerPageTest, ScanStatusNamesTheCategoriesInTurnEndingOnDeliveryOptimization) {
    model->startScan(0.0);
    std::vector<std::string> seen;
    for (int k = 0; k < cleaner::categoryCount; ++k) {
        // Ten slots share the 3 seconds, 0.3 each: k = 2 gives 0.75, between 0.6 and 0.9.
        now = 0.15 + 0.3 * k; // the middle of category k's slot
        seen.push_back(frame().status());
    }
    // Every name is expected, including Recycle Bin and Shader cache: categories that are not
    // ticked get their slot too.
    for (int k = 0; k < cleaner::categoryCount; ++k)
        EXPECT_EQ(seen[static_cast<size_t>(k)], std::string("Scanning ") + kNames[k] + "...");
    // Past three seconds with no result yet: still scanning, still on the last category.
    now = 5.0;
    // No result was ever given, so the clock alone must not complete the scan, and the total stays
    // at zero.
    const Capture late = frame();
    EXPECT_EQ(model->state(), CleanerState::Scanning);
    EXPECT_EQ(late.status(), "Scanning Delivery Optimization...");
    EXPECT_EQ(late.title(), "0 MB");
}

TEST_F(CleanerPageTest, ProgressBarFollowsTheRun) {
    // 700 - 44 = 656 px, with 22 px left free on each side. At 0.45 the fill is 295.2 px long and
    // ends at x = 20 + 22 + 295.2 = 337.2.
    const float track = kWidth - 44;
    const struct {
        CleanerState state;
        float fill; // fraction of the track, 0 = no fill drawn
    } cases[] = {{CleanerState::Ready, 0},
                 {CleanerState::Scanning, 0.45f},
                 {CleanerState::ScanComplete, 1},
                 {CleanerState::Cleaning, 0.25f},
                 {CleanerState::Cleaned, 1}};
    const ImU32 accent = uitest::rgbOf(accentColor(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TearDown();
        SetUp();
        driveTo(c.state);
        clearAnimations(); // the bar shows its fraction at first sight
        const Capture shot = frame();
        // The fill is the only opaque accent inside the bar's 5-pixel band at (22, 100).
        const ImRect fill = uitest::boundsWhere(shot.vertices, [&](const ImDrawVert& v) {
            // Half a pixel of room above and below takes in vertices on the band's edges. The
            // alpha test leaves out the transparent outer vertices of smoothed edges, which have
            // the same colour.
            return uitest::rgbOf(v.col) == accent && uitest::alphaOf(v.col) == 255 &&
                   v.pos.y >= kOrigin.y + 99.5f && v.pos.y <= kOrigin.y + 105.5f;
        });
        if (c.fill == 0) {
            // With no matching vertex the bounds stay inverted, Min beyond Max.
            EXPECT_GT(fill.Min.x, fill.Max.x) << "no fill";
            continue;
        }
        EXPECT_NEAR(fill.Min.x, kOrigin.x + 22, 1.0f);
        EXPECT_NEAR(fill.Max.x, kOrigin.x + 22 + c.fill * track, 1.0f);
        EXPECT_NEAR(fill.Min.y, kOrigin.y + 100, 1.0f);
        EXPECT_NEAR(fill.Max.y, kOrigin.y + 105, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Buttons

TEST_F(CleanerPageTest, ButtonsAreLabelledDisabledOrBusyByState) {
    // 255 x 0.38 + 0.5 = 97.4, cut to 97.
    const int enabled = 255, dimmed = static_cast<int>(255 * 0.38f + 0.5f);
    const struct {
        CleanerState state;
        const char* scanLabel; // nullptr: busy, a spinner instead of the label
        int scanAlpha;
        bool cleanBusy;
        int cleanAlpha;
        // Equal to state where the click must be ignored. Where it differs, exactly one job must
        // have been started.
        CleanerState afterScanClick, afterCleanClick;
    } cases[] = {
        {CleanerState::Ready, "Scan", enabled, false, dimmed, CleanerState::Scanning, CleanerState::Ready},
        {CleanerState::Scanning, nullptr, 0, false, dimmed, CleanerState::Scanning, CleanerState::Scanning},
        {CleanerState::ScanComplete, "Rescan", enabled, false, enabled, CleanerState::Scanning,
         CleanerState::Cleaning},
        {CleanerState::Cleaning, "Rescan", dimmed, true, 0, CleanerState::Cleaning, CleanerState::Cleaning},
        {CleanerState::Cleaned, "Rescan", enabled, false, dimmed, CleanerState::Scanning,
         CleanerState::Cleaned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TearDown();
        SetUp();
        driveTo(c.state);
        const Capture shot = frames(2);
        auto shown = [&](const char* text) { return shot.find(fontSemibold, 14, text); };
        if (c.scanLabel) {
            ASSERT_TRUE(shown(c.scanLabel));
            EXPECT_EQ(shown(c.scanLabel)->maxAlpha, c.scanAlpha);
        }
        // The button is called "Scan" only before the first scan and "Rescan" after it, so the
        // other name must be absent.
        EXPECT_EQ(shown(c.state == CleanerState::Ready ? "Rescan" : "Scan"), nullptr);
        if (!c.scanLabel) {
            EXPECT_EQ(shown("Rescan"), nullptr) << "busy: spinner only";
        }
        if (c.cleanBusy) {
            EXPECT_EQ(shown("Clean now"), nullptr) << "busy: spinner only";
        } else {
            ASSERT_TRUE(shown("Clean now"));
            EXPECT_EQ(shown("Clean now")->maxAlpha, c.cleanAlpha);
        }

        // driveTo starts a scan of its own for every state past Ready, so the counts are compared
        // as differences.
        const int scansBefore = scans();
        // now stands still during a click, so a run started by it is still going when the state is
        // checked.
        click(scanButton());
        EXPECT_EQ(model->state(), c.afterScanClick);
        EXPECT_EQ(scans() - scansBefore, c.state != c.afterScanClick ? 1 : 0);

        // The scan click may have changed the state, so the clean button is tried on a new model
        // taken to the same state.
        TearDown();
        SetUp();
        driveTo(c.state);
        const int cleansBefore = cleans();
        frames(2);
        click(cleanButton());
        EXPECT_EQ(model->state(), c.afterCleanClick);
        EXPECT_EQ(cleans() - cleansBefore, c.state != c.afterCleanClick ? 1 : 0);
    }
}

TEST_F(CleanerPageTest, ScanButtonStartsAScanWithTheTicksOfThePage) {
    const Capture ready = frames(2);
    click(rowPoint(ready, 0)); // untick Temporary files
    click(rowPoint(ready, 3)); // tick Recycle Bin
    click(scanButton());
    ASSERT_EQ(model->state(), CleanerState::Scanning);
    EXPECT_EQ(scans(), 1);
    // The default ticks, all but 3 and 8, with categories 0 and 3 flipped by the two clicks.
    const cleaner::Selection expected = {false, true, true, true, true, true, true, true, false, true};
    EXPECT_EQ(system->scanTicks, expected);
}

// ---------------------------------------------------------------------------------------------
// Category list

TEST_F(CleanerPageTest, RowsShowSkippedDotsOrSizes) {
    const std::string skipped = "Skipped", dots = "...";
    const struct {
        const char* name;
        // A function instead of a target state, because the second case needs a scan without a
        // result, which driveTo does not give.
        std::function<void(CleanerPageTest&)> drive;
        // The sizes in the middle of a run follow from ten equal slots, ticked or not. Scanning at
        // 0.45 is 4.5 slots: four rows are filled in and the fifth is half-way, 500 / 2 = 250 MB.
        // Cleaning at 0.25 is 2.5 slots: two rows are drained and the third is half-way, 300 / 2 =
        // 150 MB.
        std::array<std::string, cleaner::categoryCount> sizes;
    } cases[] = {
        {"ready",
         [](CleanerPageTest& t) { t.driveTo(CleanerState::Ready); },
         {"", "", "", skipped, "", "", "", "", skipped, ""}},
        {"scanning, nothing measured yet",
         [](CleanerPageTest& t) {
             // finishScan is left out on purpose: two thirds of the time have passed, but with no
             // result the ticked rows can only show dots.
             t.model->startScan(0.0);
             t.now = 2.0;
         },
         {dots, dots, dots, skipped, dots, dots, dots, dots, skipped, dots}},
        {"scanning, first five filled in",
         [](CleanerPageTest& t) { t.driveTo(CleanerState::Scanning); },
         {"100 MB", "200 MB", "300 MB", skipped, "250 MB", dots, dots, dots, skipped, dots}},
        {"scan complete",
         [](CleanerPageTest& t) { t.driveTo(CleanerState::ScanComplete); },
         {"100 MB", "200 MB", "300 MB", skipped, "500 MB", "600 MB", "700 MB", "800 MB", skipped, "1000 MB"}},
        {"cleaning",
         [](CleanerPageTest& t) { t.driveTo(CleanerState::Cleaning); },
         {"0 MB", "0 MB", "150 MB", skipped, "500 MB", "600 MB", "700 MB", "800 MB", skipped, "1000 MB"}},
        {"cleaned",
         [](CleanerPageTest& t) { t.driveTo(CleanerState::Cleaned); },
         {"0 MB", "0 MB", "0 MB", skipped, "0 MB", "0 MB", "0 MB", "0 MB", skipped, "0 MB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.drive(*this);
        const std::map<std::string, std::string> rows = frames(2).rowSizes();
        for (int i = 0; i < cleaner::categoryCount; ++i) {
            // Checked first because at() throws on a missing name, which would end the test
            // without saying which row was absent.
            ASSERT_TRUE(rows.count(kNames[i])) << kNames[i];
            EXPECT_EQ(rows.at(kNames[i]), c.sizes[static_cast<size_t>(i)]) << kNames[i];
        }
    }
}

TEST_F(CleanerPageTest, RowsStandInTwoColumnsOfPairs) {
    const Capture shot = frames(2);
    const TextRun* first = shot.find(fontSemibold, 14, kNames[0]);
    ASSERT_TRUE(first);
    for (int i = 0; i < cleaner::categoryCount; ++i) {
        const TextRun* label = shot.find(fontSemibold, 14, kNames[i]);
        ASSERT_TRUE(label) << kNames[i];
        // Even indices stand left and odd ones right, 343 + 14 = 357 px apart, and each pair is 64
        // + 14 = 78 px below the last. Category 5 is therefore at (357, 156) from category 0.
        EXPECT_NEAR(label->pen.x, first->pen.x + (i % 2) * (kColumn + 14), 0.01f) << kNames[i];
        EXPECT_NEAR(label->pen.y, first->pen.y + static_cast<float>(i / 2) * (64 + 14), 0.01f) << kNames[i];
    }
    EXPECT_NEAR(first->pen.x, kOrigin.x + 48, 0.01f);
    // The description of the last category, read in its own smaller face.
    EXPECT_TRUE(shot.find(fontRegular, 12.5f, "Peer-to-peer update cache"));
}

TEST_F(CleanerPageTest, TicksChangeOnlyWhileNoRunIsGoing) {
    const struct {
        CleanerState state;
        bool flips;
    } cases[] = {{CleanerState::Ready, true},
                 {CleanerState::Scanning, false},
                 {CleanerState::ScanComplete, true},
                 {CleanerState::Cleaning, false},
                 {CleanerState::Cleaned, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TearDown();
        SetUp();
        driveTo(c.state);
        const Capture shot = frames(2);
        click(rowPoint(shot, 0));
        click(rowPoint(shot, 8));
        // Row 0 starts ticked and row 8 unticked, so one pass covers both directions: when ticks
        // may change, 0 ends up off and 8 on.
        EXPECT_EQ(model->rows()[0].selected, !c.flips);
        EXPECT_EQ(model->rows()[8].selected, c.flips);
    }
}

TEST_F(CleanerPageTest, UntickingAfterAScanUpdatesTheTitleAndCleanNow) {
    // 0.3 MB of temporary files, 50 MB of browser cache, nothing else.
    const std::vector<double> sizes = {0.3, 50, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        std::vector<int> untick;
        // 50.3 MB is shown as 50 MB, so unticking the 0.3 MB row does not change the title; with
        // only that row left, 0.3 MB is shown as 0 MB.
        const char* title;
        const char* browserRow;
        bool cleanEnabled;
    } cases[] = {
        {{}, "50 MB", "50 MB", true},
        {{0}, "50 MB", "50 MB", true},
        {{1}, "0 MB", "Skipped", false}, // 0.3 MB left: not worth a cleaning
        {{0, 1}, "0 MB", "Skipped", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.untick.size());
        TearDown();
        SetUp();
        driveTo(CleanerState::ScanComplete, sizes);
        Capture shot = frames(2);
        const Capture before = shot;
        // All points come from the first capture, as unticking a row does not move the others.
        for (int i : c.untick) shot = click(rowPoint(before, i));
        EXPECT_EQ(shot.title(), c.title);
        EXPECT_EQ(shot.rowSizes()[kNames[1]], c.browserRow);
        ASSERT_TRUE(shot.find(fontSemibold, 14, "Clean now"));
        EXPECT_EQ(shot.find(fontSemibold, 14, "Clean now")->maxAlpha == 255, c.cleanEnabled);
        // The click goes in even when the button is dimmed, to show that it is refused and not
        // merely drawn pale.
        click(cleanButton());
        EXPECT_EQ(model->state(), c.cleanEnabled ? CleanerState::Cleaning : CleanerState::ScanComplete);
        EXPECT_EQ(cleans(), c.cleanEnabled ? 1 : 0);
    }
}

TEST_F(CleanerPageTest, TickingAgainBringsCleanNowBack) {
    driveTo(CleanerState::ScanComplete, {0, 20, 0, 0, 0, 0, 0, 0, 0, 0});
    const Capture shot = frames(2);
    click(rowPoint(shot, 1));
    // With the only row that has a size unticked, this click has nothing to clean and must leave
    // the state alone.
    EXPECT_EQ(click(cleanButton()).title(), "0 MB");
    EXPECT_EQ(model->state(), CleanerState::ScanComplete);
    // The measured 20 MB was kept while the row was unticked, so it comes back without another
    // scan.
    EXPECT_EQ(click(rowPoint(shot, 1)).title(), "20 MB");
    click(cleanButton());
    EXPECT_EQ(model->state(), CleanerState::Cleaning);
    // Seven other categories are ticked as well but measured 0 MB, and those are not handed to the
    // cleaning.
    const cleaner::Selection marks = {false, true, false, false, false, false, false, false, false, false};
    EXPECT_EQ(system->cleanMarks, marks);
}

// ---------------------------------------------------------------------------------------------
// Texts and toasts

TEST(CleanerTexts, NamesAndToastTexts) {
    // The language is set for the whole process, and an earlier test may have changed it.
    setLanguage(0);
    EXPECT_STREQ(cleanerui::categoryName(0), "Temporary files");
    EXPECT_STREQ(cleanerui::categoryName(9), "Delivery Optimization");
    EXPECT_STREQ(cleanerui::categoryDescription(3), "Deleted files waiting to go");
    // The valid indices are 0 to 9; one past the end and one below zero give the placeholder text.
    EXPECT_STREQ(cleanerui::categoryName(10), "???");
    EXPECT_STREQ(cleanerui::categoryDescription(-1), "???");
    EXPECT_EQ(cleanerui::scanToastText(0.0), "0 MB \xC2\xB7 Junk found");
    EXPECT_EQ(cleanerui::scanToastText(2048.0), "2.00 GB \xC2\xB7 Junk found");
    EXPECT_EQ(cleanerui::cleanToastText(0.0), "0 MB freed");
    // Whole megabytes are shown, and 1.5 becomes 2.
    EXPECT_EQ(cleanerui::cleanToastText(1.5), "2 MB freed");
}

TEST_F(CleanerPageTest, EachRunEndsWithOneToastOnTheFrameItCompletes) {
    setLanguage(0);
    settings().notifications = true;
    const std::vector<double> sizes = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    model->startScan(0.0);
    // The result is in from the start, so the missing toast at 2.9 shows that completion waits for
    // the full 3 seconds.
    finishScan(sizes);
    now = 2.9;
    frame();
    EXPECT_EQ(toastCount(), 0);
    now = 3.0;
    frame();
    // Must stop the test on failure, because back() on an empty queue is undefined.
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastInformation);
    EXPECT_EQ(toastQueue().back().title, "Scan complete");
    EXPECT_EQ(toastQueue().back().body, "4.10 GB \xC2\xB7 Junk found");
    EXPECT_FLOAT_EQ(toastQueue().back().duration, 3.6f);
    // A later frame in the same state must not post the toast again.
    now = 4.0;
    frame();
    EXPECT_EQ(toastCount(), 1);

    model->startClean(10.0);
    finishClean(120.25);
    // The cleaning began at 10.0 and lasts 2.4 seconds, so 12.3 is just short of its end although
    // the result is already in.
    now = 12.3;
    frame();
    EXPECT_EQ(toastCount(), 1);
    now = 12.4;
    frame();
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().kind, toastSuccess);
    EXPECT_EQ(toastQueue().back().title, "All clean");
    EXPECT_EQ(toastQueue().back().body, "120 MB freed");
    EXPECT_FLOAT_EQ(toastQueue().back().duration, 3.6f);
    now = 13.0;
    frame();
    EXPECT_EQ(toastCount(), 2);
}

TEST_F(CleanerPageTest, ARefusedCategoryThatFoundNothingShowsAsSkipped) {
    cleaner::ScanReport results;
    for (double mb : {0.0, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}) results.push_back({mb});
    results[0].refusedFolders = 1; // Temporary files: TEMP led into a protected place
    results[1].refusedFolders = 1; // Browser cache: one folder refused, the others measured
    model->startScan(0.0);
    // Calls the system directly, since the fixture's finishScan takes sizes only and cannot set
    // refusedFolders.
    system->finishScan(results);
    now = 3.0;
    const std::map<std::string, std::string> rows = frames(2).rowSizes();
    EXPECT_EQ(model->state(), CleanerState::ScanComplete);
    // A refusal shows as "Skipped" only when nothing was found: row 1 also had one but keeps its
    // 50 MB, and row 2 had none, so its zero is a real measurement.
    EXPECT_EQ(rows.at(kNames[0]), "Skipped");
    EXPECT_EQ(rows.at(kNames[1]), "50 MB");
    EXPECT_EQ(rows.at(kNames[2]), "0 MB");
    EXPECT_EQ(toastCount(), 1); // the completion only: no error
    EXPECT_EQ(toastQueue().back().kind, toastInformation);
}

} // namespace
