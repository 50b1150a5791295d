// The dashboard in headless frames: the four tiles' texts and bars, quick optimize's ring, label
// and busy button, the measured line, the system card before and after the inventory, the battery
// row, the health details' fixes and the monitoring toasts. The page draws the real monitoring
// model, whose jobs run on a real job service against a recording fake of the machine, and the
// real cleaner model over a fake that counts scans.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_monitor_system.h"
#include "cleaner/cleaner.h"
#include "fake_cleaner_system.h"
#include "headless.h"
#include "monitor/monitor_model.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/monitor_texts.h"
#include "ui/pages/dashboard_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;
// Tiles: floor((700 - 3 x 14) / 4) wide; their bar's track runs 16 in from both sides.
constexpr float kTileWidth = 164;
constexpr float kTrackWidth = kTileWidth - 32;
// The health details card's content width: the card's padding is 18 on both sides.
constexpr float kCardContent = kWidth - 36;

// ---------------------------------------------------------------------------------------------
// Reading the drawn text back from every draw list of the frame (the cards are child windows).
// Headless, the three fonts are the library's one font, so a run is known by its text.

struct TextRun {
    std::string text;
    ImVec2 pen;
};

std::string squeezed(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
    return out;
}

struct Capture {
    std::vector<TextRun> runs;
    std::vector<ImDrawVert> pageVertices; // the test window's own list: tiles and graph row
    std::vector<ImDrawVert> allVertices;  // every list of the frame, the cards' too

    bool has(const std::string& text) const { return find(text) != nullptr; }
    const TextRun* find(const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.text == text) return &r;
        return nullptr;
    }
    // The last run with this text (the health rows come after the tiles).
    const TextRun* findLast(const std::string& text) const {
        const TextRun* last = nullptr;
        for (const TextRun& r : runs)
            if (r.text == text) last = &r;
        return last;
    }
    // Texts drawn side by side in one bake read as one run with the gap as spaces ("Uptime
    // 25 h 01 m"): the run that starts with `start`, its gaps squeezed to one space.
    std::string lineStarting(const std::string& start) const {
        for (const TextRun& r : runs)
            if (squeezed(r.text).rfind(start, 0) == 0) return squeezed(r.text);
        return "<no line " + start + ">";
    }
    bool hasLineStarting(const std::string& start) const {
        for (const TextRun& r : runs)
            if (squeezed(r.text).rfind(start, 0) == 0) return true;
        return false;
    }
};

Capture readFrame() {
    const uitest::Face faces[] = {{fontRegular, 24}, {fontRegular, 22}, {fontRegular, 18}, {fontRegular, 15},
                                  {fontRegular, 14}, {fontRegular, 13}, {fontRegular, 12}, {fontRegular, 11}};
    Capture c;
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(data->CmdLists[i], faces, false))
            c.runs.push_back({r.text, r.pen});
        const std::vector<ImDrawVert> vertices = uitest::copyVertices(data->CmdLists[i]);
        c.allVertices.insert(c.allVertices.end(), vertices.begin(), vertices.end());
    }
    if (data && data->CmdListsCount > 0) c.pageVertices = uitest::copyVertices(data->CmdLists[0]);
    return c;
}

// The texts drawn on a health row after its label: the row is 34 high from 8 above the label.
std::vector<std::string> restOfRow(const Capture& c, const std::string& label) {
    const TextRun* at = c.findLast(label);
    if (!at) return {"<no row " + label + ">"};
    std::vector<std::string> out;
    for (const TextRun& r : c.runs)
        if (&r != at && r.pen.y >= at->pen.y - 8 && r.pen.y < at->pen.y + 26 && r.pen.x > at->pen.x + 100)
            out.push_back(squeezed(r.text));
    return out;
}

int diskHookCalls = 0;

class DashboardPageTest : public ::testing::Test {
public:
    void SetUp() override {
        settings().notifications = true;
        setLanguage(0);
        resetFrameState();
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        ImGui::GetStyle().AntiAliasedFill = false; // filled shapes without a fringe: exact bar widths
        setActiveTweakCount(0);
        setDisabledStartupCount(0);
        diskHookCalls = 0;
        setDashboardDiskToolHook(nullptr);
        // A machine that scores 82: memory 75 % (-9), disk 80 % (-8), processor 25 % (-0).
        fake.machine.cpuLoad = 0.25f;
        fake.machine.ramTotalGB = 16;
        fake.machine.ramUsedGB = 12;
        fake.machine.diskTotalGB = 500;
        fake.machine.diskFreeGB = 100;
        fake.namesAnswer = {"Intel(R) Core(TM) i7-9700K", "NVIDIA GeForce RTX 3070",
                            "Windows 11 (build 22631)", "DESKTOP-7Q2", "alice"};
    }
    void TearDown() override {
        fake.releaseAll();
        jobs.shutdown(std::chrono::milliseconds(10000));
        // The page never asks the machine anything itself: the samples of start-up and of the
        // first step and start-up's report read are the only calls on the UI thread.
        EXPECT_EQ(fake.callsOn(std::this_thread::get_id(), {"readSample", "readReport"}),
                  std::vector<std::string>{});
        setDashboardDiskToolHook(nullptr);
        setActiveTweakCount(0);
        setDisabledStartupCount(0);
        setLanguage(0);
        clearToasts();
        clearAnimations();
        resetFrameState();
    }

    // The model as start-up makes it, then the first frame's sampling step.
    void start() {
        model.emplace(fake, jobs);
        model->startUp(cleanerModel.junkSelectedMB());
        model->sample(ImGui::GetTime(), cleanerModel.junkSelectedMB());
    }
    void sampleUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            model->sample(ImGui::GetTime(), cleanerModel.junkSelectedMB());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }

    Capture frame() {
        ui.beginFrame();
        const double now = ImGui::GetTime();
        // The frame driver's steps before the pages draw.
        cleanerModel.tick(now);
        monui::tickMonitor(*model, now);
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawDashboardPage(*model, cleanerModel, kWidth);
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        return readFrame();
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Frames until `done` holds (jobs end on their own threads), with a guard of a few seconds.
    Capture until(const std::function<bool()>& done) {
        Capture last = frame();
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            last = frame();
        }
        EXPECT_TRUE(done());
        return frame();
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frame();
    }
    Capture clickText(const std::string& text) {
        const Capture now = frames(2);
        const TextRun* run = now.find(text);
        EXPECT_TRUE(run) << "no text \"" << text << "\"";
        if (!run) return now;
        return click(run->pen + ImVec2(4, 6));
    }
    // Clicks the fix button of the health row labelled `label`: 130 wide at the right of the
    // card's content, 34 high from the row's top (the label stands 8 below it).
    Capture clickFix(const std::string& label) {
        const Capture now = frames(2);
        const TextRun* run = now.findLast(label);
        EXPECT_TRUE(run) << "no row \"" << label << "\"";
        if (!run) return now;
        return click(ImVec2(run->pen.x + kCardContent - 65, run->pen.y - 8 + 17));
    }
    // Seconds of GUI time per frame.
    void frameSeconds(float seconds) { ImGui::GetIO().DeltaTime = seconds; }

    // The filled part of tile k's bar: its width in pixels (0 when nothing is filled).
    static float tileFill(const Capture& c, int k) {
        const float left = kOrigin.x + static_cast<float>(k) * (kTileWidth + 14) + 16;
        const float top = kOrigin.y + 128 - 15, bottom = kOrigin.y + 128 - 12;
        const ImU32 accent = uitest::rgbOf(accentColor(1));
        const ImRect r = uitest::boundsWhere(c.pageVertices, [&](const ImDrawVert& v) {
            return uitest::rgbOf(v.col) == accent && uitest::alphaOf(v.col) == 255 &&
                   v.pos.y >= top - 0.01f && v.pos.y <= bottom + 0.01f && v.pos.x >= left - 0.01f &&
                   v.pos.x <= left + kTrackWidth + 0.01f;
        });
        return r.Min.x > r.Max.x ? 0.0f : r.Max.x - r.Min.x;
    }

    // Where the processor graph's curve stands at its lowest: the lowest of its line's
    // full-strength vertices inside the plot, as a fraction of the plot (0 at the bottom, 1 at the
    // top), or -1 when no line is drawn. The left card is floor((700 - 14) x 0.64) = 439 wide and 236 high;
    // the plot runs from (18, 70) to (439 - 18, 236 - 18), its curve from 2 above the bottom over all but 6
    // of its height.
    static float graphLevel(const Capture& c) {
        const TextRun* title = c.find("Processor load");
        if (!title) return -1;
        const ImVec2 corner = title->pen - ImVec2(18, 16);
        const ImVec2 min = corner + ImVec2(18, 70), max = corner + ImVec2(439 - 18, 236 - 18);
        const ImU32 line = uitest::rgbOf(accentLight(1));
        float lowest = -1;
        for (const ImDrawVert& v : c.pageVertices)
            if (uitest::rgbOf(v.col) == line && uitest::alphaOf(v.col) == 255 && v.pos.x > min.x + 1 &&
                v.pos.x < max.x - 1 && v.pos.y >= min.y && v.pos.y <= max.y)
                lowest = std::max(lowest, v.pos.y);
        if (lowest < 0) return -1;
        return (max.y - 2 - lowest) / (max.y - min.y - 6);
    }

    // How far round the quick optimize ring's arc reaches, 0..1 clockwise from the top: the
    // largest angle of its full-strength accent vertices around the ring's centre (the right card
    // is 247 wide, the ring 114 below its top).
    static float ringFraction(const Capture& c) {
        const TextRun* title = c.find("Quick optimize");
        if (!title) return -1;
        const ImVec2 centre = title->pen - ImVec2(18, 16) + ImVec2(247.0f / 2, 114);
        const ImU32 accent = uitest::rgbOf(accentColor(1));
        float largest = 0;
        for (const ImDrawVert& v : c.pageVertices) {
            const ImVec2 d = v.pos - centre;
            const float r = std::sqrt(d.x * d.x + d.y * d.y);
            if (uitest::rgbOf(v.col) != accent || uitest::alphaOf(v.col) != 255 || r < 34 || r > 46) continue;
            float angle = std::atan2(d.x, -d.y);
            if (angle < -0.15f) angle += 2 * IM_PI; // the start cap reaches a little left of the top
            largest = std::max(largest, angle);
        }
        return largest / (2 * IM_PI);
    }

    HeadlessUi ui{ImVec2(1000, 1400)};
    testfake::MonitorSystem fake;
    testfake::CleanerSystem cleanerSystem;
    cleaner::Model cleanerModel{cleanerSystem};
    jobs::JobService jobs;
    std::optional<monitor::Model> model;
};

struct ToastSeen {
    int kind;
    std::string title;
    std::string body;
    bool operator==(const ToastSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ToastSeen& t) {
    return os << "{" << t.kind << ", \"" << t.title << "\", \"" << t.body << "\"}";
}
std::vector<ToastSeen> toastsSeen() {
    std::vector<ToastSeen> out;
    for (const Toast& t : toastQueue()) out.push_back({t.kind, t.title, t.body});
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tiles

TEST_F(DashboardPageTest, TilesShowTheSampleAndFillTheirBarsToItsFractions) {
    start();
    const Capture c = frame();
    for (const char* text : {"Processor", "25%", "8 logical threads", "Memory", "12.0 GB", "of 16 GB in use",
                             "Storage", "100 GB", "free of 500 GB on C:", "Health", "82", "Good"})
        EXPECT_TRUE(c.has(text)) << text;
    // Processor 25 %, memory 75 %, disk 80 % used, health 82.3 of 100.
    const float health = 100 - 25 * (0.75f - 0.6f) / 0.4f - 25 * (0.8f - 0.7f) / 0.3f;
    const float fractions[] = {0.25f, 0.75f, 0.8f, health / 100};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(tileFill(c, k), fractions[k] * kTrackWidth, 0.6f) << "tile " << k;
}

TEST_F(DashboardPageTest, FirstFrameShowsTheLoadSinceStartUp) {
    // Time passes only between start-up and the first frame, as in the program: readings taken
    // right after the baseline find its counters again.
    fake.clockFollowsReadings = false;
    fake.machine.coreLoads = {0.25f, 0.5f, 0.875f};
    fake.elapse(); // the machine has run since it started
    model.emplace(fake, jobs);
    model->startUp(cleanerModel.junkSelectedMB());
    ASSERT_TRUE(testfake::waitForJobs(jobs));
    fake.elapse();

    model->sample(ImGui::GetTime(), cleanerModel.junkSelectedMB());
    const Capture c = frames(2); // the cards' content shows from their second frame
    EXPECT_TRUE(c.has("25%")) << "the processor tile and the graph's figure";
    EXPECT_NEAR(tileFill(c, 0), 0.25f * kTrackWidth, 0.6f);
    // The graph is flat at the first load, under a bound of 1.3 x 25 %.
    EXPECT_NEAR(graphLevel(c), 0.25f / 0.325f, 0.02f);
    EXPECT_EQ(model->metrics().coreLoads, (std::vector<float>{0.25f, 0.5f, 0.875f}));
}

TEST_F(DashboardPageTest, GraphBoundNeverFallsBelowAQuarterAndEasesTowardTheNewPeak) {
    struct Case {
        float load;
        float level; // where the flat curve stands
    };
    // A load of 10 % draws against the 25 % floor; 25 % against 1.3 x itself.
    const Case cases[] = {{0.1f, 0.4f}, {0.25f, 0.25f / 0.325f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.load);
        model.reset();
        clearAnimations();
        fake.set([&](testfake::MonitorSystem& f) { f.machine.cpuLoad = k.load; });
        start();
        EXPECT_NEAR(graphLevel(frame()), k.level, 0.02f);
    }

    // A peak of 50 %: the bound eases toward 65 %, so the flat part at 25 % sinks toward 0.25 / 0.65.
    fake.set([](testfake::MonitorSystem& f) { f.machine.cpuLoad = 0.5f; });
    sampleUntil([&] { return model->metrics().cpuLoad > 0.45f; });
    fake.set([](testfake::MonitorSystem& f) { f.machine.cpuLoad = 0.25f; });
    sampleUntil([&] { return model->metrics().cpuLoad < 0.3f; });
    const float soon = graphLevel(frame());
    EXPECT_GT(soon, 0.25f / 0.65f + 0.1f) << "the bound eases, it does not jump";
    EXPECT_NEAR(graphLevel(frames(600)), 0.25f / 0.65f, 0.03f);
}

TEST_F(DashboardPageTest, TileValuesRoundToTheirShownDigits) {
    struct Case {
        float cpuLoad;
        double ramUsedGB;
        double diskFreeGB;
        std::vector<std::string> values; // processor, memory, storage
    };
    const Case cases[] = {
        {0.374f, 7.26, 236.6, {"37%", "7.3 GB", "237 GB"}},
        {1.0f, 11.96, 0.4, {"100%", "12.0 GB", "0 GB"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.values[0]);
        model.reset();
        clearAnimations();
        fake.set([&](testfake::MonitorSystem& f) {
            f.machine.cpuLoad = k.cpuLoad;
            f.machine.ramUsedGB = k.ramUsedGB;
            f.machine.diskFreeGB = k.diskFreeGB;
        });
        start();
        const Capture c = frame();
        for (const std::string& value : k.values) EXPECT_TRUE(c.has(value)) << value;
    }
}

TEST_F(DashboardPageTest, GraphGlidesOneStepLeftBetweenTwoSamples) {
    // The frame driver runs the sampling step: every 0.5 s of GUI time, 0.125 s per frame.
    static DashboardPageTest* self = nullptr;
    self = this;
    frameServices().monitorSample = [](double now) { self->model->sample(now, 0); };
    model.emplace(fake, jobs);
    model->startUp(0);
    frameSeconds(0.125f);
    const auto driven = [&] {
        const Capture c = frame();
        runFrameDriver(ImGui::GetTime()); // for the next frame, as the main frame does before the pages
        return c;
    };
    // Flat at 25 %, then one sample at 75 %: the peak of the curve is that sample.
    for (int i = 0; i < 8; ++i) driven();
    fake.set([](testfake::MonitorSystem& f) { f.machine.cpuLoad = 0.75f; });
    for (int i = 0; i < 100 && model->cpuHistory().values.back() < 0.7f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        driven();
    }
    ASSERT_GT(model->cpuHistory().values.back(), 0.7f);
    fake.set([](testfake::MonitorSystem& f) { f.machine.cpuLoad = 0.25f; });

    // Where the curve's line is highest inside the plot: the middle of the vertices at the peak.
    const auto peakX = [](const Capture& c) {
        const TextRun* title = c.find("Processor load");
        if (!title) return -1.0f;
        const ImVec2 corner = title->pen - ImVec2(18, 16);
        const ImVec2 min = corner + ImVec2(18, 70), max = corner + ImVec2(439 - 18, 236 - 18);
        const ImU32 line = uitest::rgbOf(accentLight(1));
        const auto onLine = [&](const ImDrawVert& v) {
            return uitest::rgbOf(v.col) == line && uitest::alphaOf(v.col) == 255 && v.pos.x >= min.x &&
                   v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y;
        };
        float top = max.y;
        for (const ImDrawVert& v : c.pageVertices)
            if (onLine(v)) top = std::min(top, v.pos.y);
        float sum = 0;
        int n = 0;
        for (const ImDrawVert& v : c.pageVertices)
            if (onLine(v) && v.pos.y < top + 1.5f) {
                sum += v.pos.x;
                ++n;
            }
        return n ? sum / static_cast<float>(n) : -1.0f;
    };
    for (int i = 0; i < 8; ++i) driven(); // two steps: the peak is well inside the plot
    // One step of the curve: the plot's 403 pixels over 59 steps; a frame is a quarter of a step.
    const float step = (439.0f - 36.0f) / 59.0f;
    float previous = peakX(driven());
    ASSERT_GT(previous, 0);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const float x = peakX(driven());
        // The same glide whether or not a sampling step ran in between: no jump at the step.
        EXPECT_NEAR(previous - x, step / 4, 0.3f);
        previous = x;
    }
    frameServices().monitorSample = nullptr;
}

TEST_F(DashboardPageTest, TilesAndBandInFrench) {
    fake.machine.ramUsedGB = 4; // 25 % memory, 70 % disk: nothing lowers the score
    fake.machine.diskFreeGB = 150;
    start();
    setLanguage(2);
    const Capture c = frame();
    for (const char* text : {"Processeur", "8 threads logiques", "Mémoire", "sur 16 Go utilisés", "Stockage",
                             "libres sur 500 Go (C:)", "Santé", "100", "Excellent"})
        EXPECT_TRUE(c.has(text)) << text;
}

TEST_F(DashboardPageTest, HealthTileEasesTowardANewScoreAndNamesTheBandOfTheEasedValue) {
    fake.machine.ramUsedGB = 4; // 91.7: "92", but below the 92 of "Excellent"
    start();
    const Capture first = frame(); // shown at once on first sight
    EXPECT_TRUE(first.has("92"));
    EXPECT_TRUE(first.has("Good"));
    // Memory at 100 %: the score drops to 66.7.
    fake.set([](testfake::MonitorSystem& f) { f.machine.ramUsedGB = 16; });
    sampleUntil([&] { return model->healthScore() < 70; });
    const Capture next = frame();
    EXPECT_FALSE(next.has("67")) << "the value eases at speed 3";
    EXPECT_TRUE(next.has("Good")) << "the band follows the eased value";
    const Capture later = frames(600); // 10 s
    EXPECT_TRUE(later.has("67"));
    EXPECT_TRUE(later.has("Needs attention"));
}

// ---------------------------------------------------------------------------------------------
// Quick optimize

TEST_F(DashboardPageTest, RingCountsUpWhileRunningAndTheButtonIsBusy) {
    start();
    frameSeconds(0.1f);
    Capture c = frame();
    EXPECT_TRUE(c.has("82"));
    EXPECT_TRUE(c.has("health score"));
    EXPECT_TRUE(c.has("Optimize now"));

    fake.hold(testfake::MonitorSystem::Op::Optimize);
    c = clickText("Optimize now");
    EXPECT_TRUE(model->quickOptimizeRunning());
    EXPECT_TRUE(c.has("optimizing"));
    EXPECT_FALSE(c.has("health score"));
    EXPECT_FALSE(c.has("Optimize now")) << "a busy button shows a spinner instead of its label";

    // The label reads the run's progress, which grows by about 3 points per 0.1 s frame.
    float previous = model->optimizeProgress(ImGui::GetTime());
    for (int i = 0; i < 10; ++i) {
        c = frame();
        const float progress = model->optimizeProgress(ImGui::GetTime());
        EXPECT_NEAR(progress - previous, 0.1f / 3.2f, 0.001f);
        previous = progress;
        char percent[16];
        std::snprintf(percent, sizeof(percent), "%.0f%%", static_cast<double>(progress) * 100);
        EXPECT_TRUE(c.has(percent)) << "frame " << i << ": no " << percent;
    }

    // Clicks on the busy button do nothing.
    const TextRun* title = c.find("Quick optimize");
    ASSERT_TRUE(title);
    click(title->pen + ImVec2(20, 236 - 58 - 16 + 20));
    ASSERT_TRUE(fake.waitForCount("quickOptimize", 1));
    EXPECT_EQ(fake.count("quickOptimize"), 1);

    // The job outlasts the ring: full and still optimizing.
    c = frames(30);
    EXPECT_TRUE(c.has("100%"));
    EXPECT_TRUE(c.has("optimizing"));
    fake.release(testfake::MonitorSystem::Op::Optimize);
    c = until([&] { return !model->quickOptimizeRunning(); });
    EXPECT_TRUE(c.has("health score"));
    EXPECT_TRUE(c.has("Optimize now"));
    EXPECT_FALSE(c.has("optimizing"));
}

TEST_F(DashboardPageTest, RingShowsTheRunsProgressThenEasesBackToTheHealth) {
    start();
    frameSeconds(0.1f);
    const float health = (100 - 25 * (0.75f - 0.6f) / 0.4f - 25 * (0.8f - 0.7f) / 0.3f) / 100;
    // The round cap at the arc's head adds a few degrees.
    constexpr float cap = 0.02f;
    EXPECT_NEAR(ringFraction(frame()), health + cap, 0.02f);

    fake.hold(testfake::MonitorSystem::Op::Optimize);
    clickText("Optimize now");
    frames(14); // 1.6 s after the click: half way, the ring a little behind its eased target
    EXPECT_NEAR(ringFraction(frame()), 0.5f + cap, 0.06f);
    fake.release(testfake::MonitorSystem::Op::Optimize);
    until([&] { return !model->quickOptimizeRunning(); });
    EXPECT_NEAR(ringFraction(frames(30)), health + cap, 0.02f);
}

TEST_F(DashboardPageTest, QuickJobStillEndsOnlyAfterTheRingHasFilled) {
    start();
    frameSeconds(0.1f);
    clickText("Optimize now");
    // The job is back at once; the run still shows until 3.2 s after the click.
    Capture c = frames(29); // 3.0 s after it
    EXPECT_TRUE(model->quickOptimizeRunning());
    EXPECT_TRUE(c.has("optimizing"));
    EXPECT_TRUE(toastsSeen().empty());
    c = until([&] { return !model->quickOptimizeRunning(); });
    EXPECT_TRUE(c.has("health score"));
    EXPECT_EQ(toastsSeen().size(), 1u);
}

TEST_F(DashboardPageTest, FinishedRunPostsItsGainAndTheMeasuredLineShowsIt) {
    setActiveTweakCount(3);
    setDisabledStartupCount(2);
    fake.reportFile = {2048.0, 0.0};
    start();
    frameSeconds(0.1f);
    Capture c = frame();
    EXPECT_EQ(c.lineStarting("Mesur"), "Mesuré : disque libéré (total) 2.00 Go · dernier gain RAM 0 Mo · "
                                       "réglages actifs 3 · démarrages désactivés 2");

    fake.hold(testfake::MonitorSystem::Op::Optimize);
    clickText("Optimize now");
    // A quarter of a GiB less in use when the run ends.
    fake.set([](testfake::MonitorSystem& f) { f.machine.ramUsedGB = 11.75; });
    sampleUntil([&] { return model->metrics().ramUsedGB < 11.8f; });
    fake.release(testfake::MonitorSystem::Op::Optimize);
    c = until([&] { return !model->quickOptimizeRunning(); });

    EXPECT_EQ(toastsSeen(), (std::vector<ToastSeen>{{toastSuccess, "System optimized",
                                                     "Memory trimmed, caches flushed : 256 Mo"}}));
    EXPECT_EQ(c.lineStarting("Mesur"), "Mesuré : disque libéré (total) 2.00 Go · dernier gain RAM 256 Mo · "
                                       "réglages actifs 3 · démarrages désactivés 2");
    jobs.shutdown(std::chrono::milliseconds(10000));
    EXPECT_EQ(fake.gains(), std::vector<double>{256.0});
}

TEST_F(DashboardPageTest, MeasuredLineFollowsTheReportFileWhileShown) {
    start();
    frameSeconds(0.1f);
    frame();
    // Another run of the cleaner wrote the report meanwhile; the page reads it again.
    fake.set([](testfake::MonitorSystem& f) { f.reportFile = {5120.0, 12.0}; });
    frames(30); // 3 s, past the 2 s between two reads
    const Capture c = until([&] { return model->report().diskFreedMB == 5120.0; });
    EXPECT_EQ(c.lineStarting("Mesur"), "Mesuré : disque libéré (total) 5.00 Go · dernier gain RAM 12 Mo · "
                                       "réglages actifs 0 · démarrages désactivés 0");
}

// ---------------------------------------------------------------------------------------------
// System card

TEST_F(DashboardPageTest, SystemCardShowsFallbacksUntilTheInventoryArrives) {
    fake.machine.uptimeSeconds = 24 * 3600 + 3600 + 60 + 59; // a day, an hour and a minute
    fake.hold(testfake::MonitorSystem::Op::Inventory);
    start();
    Capture c = frames(2); // a card's content shows from its second frame (its height is measured first)
    EXPECT_EQ(c.lineStarting("Operating system"), "Operating system N/A");
    EXPECT_EQ(c.lineStarting("Graphics"), "Graphics Unknown");
    EXPECT_EQ(c.lineStarting("Uptime"), "Uptime 25 h 01 m");

    fake.release(testfake::MonitorSystem::Op::Inventory);
    c = until([&] { return model->inventoryReady(); });
    EXPECT_EQ(c.lineStarting("Operating system"), "Operating system Windows 11 (build 22631)");
    EXPECT_EQ(c.lineStarting("Processor Intel"), "Processor Intel(R) Core(TM) i7-9700K");
    EXPECT_EQ(c.lineStarting("Graphics"), "Graphics NVIDIA GeForce RTX 3070");
    EXPECT_EQ(c.lineStarting("Computer"), "Computer DESKTOP-7Q2");
    EXPECT_EQ(c.lineStarting("User"), "User alice");
}

// ---------------------------------------------------------------------------------------------
// Battery row

TEST_F(DashboardPageTest, BatteryRowOnlyWithABattery) {
    struct Case {
        bool battery;
        bool mains;
        int language;
        std::string row; // "" for no row
    };
    const Case cases[] = {
        {false, true, 0, ""},
        {true, true, 0, "Battery 76% · on AC power"},
        {true, false, 0, "Battery 76% · on battery"},
        {true, true, 2, "Batterie 76% · sur secteur"},
        {true, false, 2, "Batterie 76% · sur batterie"},
    };
    fake.machine.hasBattery = false;
    start();
    for (const Case& k : cases) {
        fake.set([&](testfake::MonitorSystem& f) {
            f.machine.hasBattery = k.battery;
            f.machine.batteryPercent = 76;
            f.machine.onAcPower = k.mains;
        });
        sampleUntil([&] {
            const monitor::SystemMetrics& m = model->metrics();
            return k.battery ? m.batteryPercent == 76 && m.onAcPower == k.mains : m.batteryPercent < 0;
        });
        setLanguage(k.language);
        const Capture c = frames(2); // the card's content shows from its second frame
        if (k.row.empty()) {
            EXPECT_FALSE(c.hasLineStarting("Battery"));
            EXPECT_FALSE(c.hasLineStarting("Batterie"));
        } else {
            EXPECT_EQ(c.lineStarting(k.language == 2 ? "Batterie" : "Battery"), k.row);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Health details

TEST_F(DashboardPageTest, HealthRowsShowEachPenaltyAndItsFix) {
    start();
    struct Row {
        const char* label;
        std::vector<std::string> rest; // the row's other texts: the penalty, then the fix
    };
    const Row english[] = {{"Memory", {"-9", "Optimize"}},
                           {"Disk space", {"-8", "Analyze"}},
                           {"Processor", {"-0"}},
                           {"Junk files", {"-0", "Clean"}}};
    const Row french[] = {{"Mémoire", {"-9", "Optimiser"}},
                          {"Espace disque", {"-8", "Analyser"}},
                          {"Processeur", {"-0"}},
                          {"Fichiers inutiles", {"-0", "Nettoyer"}}};
    for (int language : {0, 2}) {
        setLanguage(language);
        const Capture c = frames(2);
        for (const Row& row : language == 2 ? french : english)
            EXPECT_EQ(restOfRow(c, row.label), row.rest) << row.label;
    }
    setLanguage(0);
    EXPECT_TRUE(frame().has("Health details"));
    setLanguage(2);
    const Capture fr = frame();
    EXPECT_TRUE(fr.has("Détails de la santé"));
    EXPECT_TRUE(fr.has("Ce qui fait baisser le score, et comment le corriger."));
    // The headless font has no "œ": the title reads up to it.
    EXPECT_TRUE(fr.hasLineStarting("Charge par c"));
}

TEST_F(DashboardPageTest, MemoryFixStartsQuickOptimizeAndIsInertWhileItRuns) {
    start();
    frameSeconds(0.1f);
    fake.hold(testfake::MonitorSystem::Op::Optimize);
    Capture c = clickFix("Memory");
    EXPECT_TRUE(model->quickOptimizeRunning());
    EXPECT_TRUE(c.has("optimizing"));
    frames(12);
    const float before = model->optimizeProgress(ImGui::GetTime());
    ASSERT_GT(before, 0.3f);

    clickFix("Memory");
    // The running one goes on: not restarted, no second job.
    EXPECT_GT(model->optimizeProgress(ImGui::GetTime()), before);
    ASSERT_TRUE(fake.waitForCount("quickOptimize", 1));
    EXPECT_EQ(fake.count("quickOptimize"), 1);
    fake.release(testfake::MonitorSystem::Op::Optimize);
}

TEST_F(DashboardPageTest, JunkFixOpensTheCleanerAndScansOnlyWhenItIsReady) {
    start();
    frameSeconds(0.1f);
    clickFix("Junk files");
    EXPECT_EQ(currentPage(), page::Cleaner);
    EXPECT_EQ(cleanerSystem.scans, 1);
    EXPECT_EQ(cleanerModel.state(), cleaner::CleanerState::Scanning);

    // Once the scan has completed, the fix only opens the cleaner on its results.
    frames(35);
    ASSERT_EQ(cleanerModel.state(), cleaner::CleanerState::ScanComplete);
    switchPage(page::Dashboard);
    clickFix("Junk files");
    EXPECT_EQ(currentPage(), page::Cleaner);
    EXPECT_EQ(cleanerSystem.scans, 1);
    EXPECT_EQ(cleanerModel.state(), cleaner::CleanerState::ScanComplete);
}

TEST_F(DashboardPageTest, DiskFixOpensToolsAndSelectsItsDiskTab) {
    start();
    clickFix("Disk space");
    EXPECT_EQ(currentPage(), page::Tools) << "without a hook the page still switches";

    switchPage(page::Dashboard);
    setDashboardDiskToolHook([] {
        // The hook runs after the switch.
        if (currentPage() == page::Tools) ++diskHookCalls;
    });
    clickFix("Disk space");
    EXPECT_EQ(currentPage(), page::Tools);
    EXPECT_EQ(diskHookCalls, 1);
}

TEST_F(DashboardPageTest, PerCoreBarsShareTheCardAndRiseToEachLoad) {
    struct Case {
        std::vector<float> loads; // empty: no card
    };
    const Case cases[] = {{{0.25f, 0.5f, 0.875f, 0.125f}}, {{1.0f, 0.0f}}, {{0.75f}}, {{}}};
    start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.loads.size());
        fake.set([&](testfake::MonitorSystem& f) { f.machine.coreLoads = k.loads; });
        sampleUntil([&] { return model->metrics().coreLoads == k.loads; });
        const Capture c = frames(2);
        const TextRun* title = c.find("Per-core load");
        if (k.loads.empty()) {
            EXPECT_FALSE(title);
            continue;
        }
        ASSERT_TRUE(title);
        // Bars of (664 - (n - 1) x 4) / n side by side from the content's left edge, 56 high,
        // each filled from its bottom to its load.
        const float n = static_cast<float>(k.loads.size());
        const float bar = (kCardContent - (n - 1) * 4) / n;
        const ImU32 fill = accentColor(0.92f);
        const float left = title->pen.x; // the title stands at the content's left edge

        float bottom = -1;
        for (std::size_t i = 0; i < k.loads.size(); ++i) {
            const float x0 = left + static_cast<float>(i) * (bar + 4);
            const ImRect r = uitest::boundsWhere(c.allVertices, [&](const ImDrawVert& v) {
                return v.col == fill && v.pos.x >= x0 - 0.01f && v.pos.x <= x0 + bar + 0.01f &&
                       v.pos.y > title->pen.y && v.pos.y < title->pen.y + 120;
            });
            const float height = r.Min.y > r.Max.y ? 0.0f : r.Max.y - r.Min.y;
            EXPECT_NEAR(height, k.loads[i] * 56, 0.6f) << "core " << i;
            if (height == 0) continue;
            EXPECT_NEAR(r.Max.x - r.Min.x, bar, 0.6f) << "core " << i;
            if (bottom < 0) bottom = r.Max.y;
            EXPECT_NEAR(r.Max.y, bottom, 0.01f) << "core " << i << ": the fills share one bottom";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Toasts of the monitoring step

TEST_F(DashboardPageTest, AdviceToastsForShortMemoryAndDisk) {
    struct Case {
        int language;
        std::vector<ToastSeen> toasts;
    };
    const Case cases[] = {
        {0,
         {{toastWarning, "High memory usage", "Try Quick optimize on the dashboard."},
          {toastWarning, "Disk almost full", "Open Tools > Disk to see what takes space."}}},
        {2,
         {{toastWarning, "Mémoire très utilisée", "Essayez l'optimisation rapide du tableau de bord."},
          {toastWarning, "Disque presque plein",
           "Ouvrez Outils > Disque pour voir ce qui prend de la place."}}},
    };
    for (const Case& k : cases) {
        clearToasts();
        setLanguage(k.language);
        fake.set([](testfake::MonitorSystem& f) {
            f.machine.ramUsedGB = 15;  // 94 %
            f.machine.diskFreeGB = 20; // 96 % used
        });
        model.reset();
        start();
        frame();
        EXPECT_EQ(toastsSeen(), k.toasts);
        for (const Toast& t : toastQueue()) EXPECT_FLOAT_EQ(t.duration, 3.6f);
    }
}

} // namespace
