#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_bench_system.h"
#include "../unit/fake_disk_system.h"
#include "../unit/fake_repair_system.h"
#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "tools/benchmark.h"
#include "tools/disk_analyzer.h"
#include "tools/repair.h"
#include "tools/tool_gate.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/pages/bench_tab.h"
#include "ui/pages/disk_tab.h"
#include "ui/pages/repair_tab.h"
#include "ui/pages/tools_page.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ToolsPageTest::segment() works out click positions from these two values, so the page has to be
// drawn at this origin and width for clicks to land.
constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 840;

// What the tab bodies and the ticks were asked to do.
std::vector<int> drawnTabs;
// Unlike drawnTabs, this is cleared in SetUp and not per frame, so a test reads back() for the
// latest width.
std::vector<float> drawnWidths;
std::vector<std::pair<int, double>> ticked;

// The tab number is a template argument because a plain void(*)(float) has nowhere to carry it;
// each instantiation gives registerAllBut a distinct function.
template <int Tab> void drawTab(float width) {
    drawnTabs.push_back(Tab);
    drawnWidths.push_back(width);
}
template <int N> void tick(double now) {
    ticked.emplace_back(N, now);
}

// The segment labels are drawn on one line, so they read back as one run with wide gaps.
std::vector<std::string> splitAtGaps(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A gap is a space followed by another space, so a single space stays inside its label.
        // "Disk   Hosts" pushes "Disk" at index 4, the inner loop moves i to the last space at 6,
        // and collection resumes at the H. The emptiness test keeps leading gaps from producing
        // blank labels.
        if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
        } else {
            part += line[i];
        }
    }
    // The last label has no gap after it, so it is still pending when the loop ends.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

struct Shot {
    std::vector<std::string> tabLabels; // semibold 13.5
    std::vector<std::string> notices;   // regular 14
    std::vector<int> drawn;             // the bodies drawn in this frame
};

// The HeadlessUi member is constructed before SetUp runs, which matters because SetUp already
// changes the ImGui style.
class ToolsPageTest : public ::testing::Test {
public:
    void SetUp() override {
        clearAnimations();
        resetToolsPage();
        tools::setDisabledTools({});
        setLanguage(0);
        setupFontsAndStyle(1.0f);
        // ImGui can draw anti-aliased lines as quads sampled from the font atlas, the same texture
        // the glyphs use. Turning that off keeps lines from being mixed up with the text that
        // frame() reads back.
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        drawnTabs.clear();
        drawnWidths.clear();
        ticked.clear();
    }
    void TearDown() override {
        resetToolsPage();
        tools::setDisabledTools({});
        setLanguage(0);
        clearAnimations();
    }
    // Registers a recording body for the tabs other than `missing`; -1 matches no index and so
    // fills all of them. The skipped slot is left as it was, not cleared, so a test that wants it
    // empty depends on the state SetUp left.
    static void registerAllBut(int missing) {
        void (*const drawers[toolsTabCount])(float) = {drawTab<0>, drawTab<1>, drawTab<2>, drawTab<3>,
                                                       drawTab<4>, drawTab<5>, drawTab<6>};
        for (int i = 0; i < toolsTabCount; ++i)
            if (i != missing) setToolsTabDrawer(i, drawers[i]);
    }

    Shot frame() {
        // Cleared per frame so that Shot::drawn holds the bodies of this frame alone.
        drawnTabs.clear();
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        drawToolsPage(kWidth);
        ImGui::PopStyleVar();
        // Has to be fetched while the test window is still current, before End(). The glyphs are
        // read from it after the frame has ended.
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ui.endFrame();
        // The position in this array is what r.face refers to: 0 is the tab labels, 1 the notices.
        // The recording bodies draw no text, so nothing else adds to these lists.
        const uitest::Face faces[] = {{fontSemibold, 13.5f}, {fontRegular, 14}};
        Shot shot;
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, true)) {
            if (r.face == 1) {
                shot.notices.push_back(r.text);
                continue;
            }
            for (std::string& part : splitAtGaps(r.text)) shot.tabLabels.push_back(std::move(part));
        }
        shot.drawn = drawnTabs;
        return shot;
    }
    Shot frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // The centre of segment `i` of the control.
    static ImVec2 segment(int i) {
        // The control has an inset of 4 on both sides, hence the 8. With a width of 840 a segment
        // is 832 / 7, about 118.86 wide, and segment 3 is centred at 4 + 118.86 * 3.5 = 420, the
        // middle of the page, before the origin is added.
        const float d = (kWidth - 8) / toolsTabCount;
        return kOrigin + ImVec2(4 + d * (static_cast<float>(i) + 0.5f), 19);
    }
    // The shots taken during the click are discarded. The returned one comes after the pointer has
    // moved away, so it shows what the click left behind.
    Shot click(int tab) {
        uitest::click(segment(tab), [&] { frame(); });
        uitest::mouseAway();
        return frames(2);
    }

    HeadlessUi ui{ImVec2(1000, 600)};
};

const char* const kNotice = "This tool is temporarily unavailable.";

TEST_F(ToolsPageTest, SevenTabsInBothLanguages) {
    Shot shot = frames(2);
    EXPECT_EQ(shot.tabLabels, (std::vector<std::string>{"Services", "Debloat", "Disk", "Processes",
                                                        "Benchmark", "Repair", "Hosts"}));
    setLanguage(2);
    shot = frames(2);
    // The accented letter is spelled as its UTF-8 bytes. A hex escape runs on through following
    // hex digits; the p after A9 is not one, so the literal needs no split.
    EXPECT_EQ(shot.tabLabels, (std::vector<std::string>{"Services", "Debloat", "Disque", "Processus",
                                                        "Benchmark", "R\xC3\xA9paration", "Hosts"}));
    // French is still active here, so this also shows that the keys do not follow the language.
    const char* keys[] = {"services", "debloat", "disk", "processes", "bench", "repair", "hosts"};
    for (int i = 0; i < toolsTabCount; ++i) EXPECT_STREQ(toolsTabKey(i), keys[i]);
    EXPECT_STREQ(toolsTabKey(-1), "");
    EXPECT_STREQ(toolsTabKey(7), "");
}

TEST_F(ToolsPageTest, TheSelectedTabDrawsItsBodyWithThePageWidth) {
    registerAllBut(-1);
    EXPECT_EQ(toolsTab(), 0);
    Shot shot = frames(1);
    EXPECT_EQ(shot.drawn, std::vector<int>{0});
    ASSERT_FALSE(drawnWidths.empty());
    EXPECT_FLOAT_EQ(drawnWidths.back(), kWidth);

    // The order moves forwards to the last segment and then back, and no step clicks the tab
    // already selected.
    for (const int tab : {3, 6, 1}) {
        shot = click(tab);
        EXPECT_EQ(toolsTab(), tab);
        EXPECT_EQ(shot.drawn, std::vector<int>{tab});
    }
    // Another page selects a tab before switching here (the dashboard's disk advice).
    selectToolsTab(2);
    EXPECT_EQ(frames(1).drawn, std::vector<int>{2});
    // Out-of-range selections are clamped to the nearest end: -4 becomes 0 and 12 becomes 6.
    selectToolsTab(-4);
    EXPECT_EQ(toolsTab(), 0);
    selectToolsTab(12);
    EXPECT_EQ(toolsTab(), 6);
}

TEST_F(ToolsPageTest, ATabWithoutABodyIsEmpty) {
    registerAllBut(toolstab::Disk);
    selectToolsTab(toolstab::Disk);
    const Shot shot = frames(2);
    EXPECT_TRUE(shot.drawn.empty());
    EXPECT_TRUE(shot.notices.empty());
    // A missing body does not remove the tab from the control.
    EXPECT_EQ(shot.tabLabels.size(), 7u);
    // Clearing a body and ignoring tabs out of range.
    setToolsTabDrawer(toolstab::Services, nullptr);
    setToolsTabDrawer(7, drawTab<0>);
    // Were -1 clamped to 0, as selectToolsTab does, this call would give Services a body again and
    // the final check would see it drawn.
    setToolsTabDrawer(-1, drawTab<0>);
    selectToolsTab(toolstab::Services);
    EXPECT_TRUE(frames(1).drawn.empty());
}

TEST_F(ToolsPageTest, ASwitchedOffToolShowsTheNoticeOnItsTabOnly) {
    registerAllBut(-1);
    // Written with a capital although the tab's key is "bench", so the page is tested with the
    // case folding that the gate test covers in detail.
    tools::setDisabledTools({"Bench"});
    for (int tab = 0; tab < toolsTabCount; ++tab) {
        selectToolsTab(tab);
        const Shot shot = frames(2);
        if (tab == toolstab::Bench) {
            EXPECT_TRUE(shot.drawn.empty());
            EXPECT_EQ(shot.notices, std::vector<std::string>{kNotice});
        } else {
            EXPECT_EQ(shot.drawn, std::vector<int>{tab}) << tab;
            EXPECT_TRUE(shot.notices.empty()) << tab;
        }
    }
    selectToolsTab(toolstab::Bench);
    setLanguage(2);
    EXPECT_EQ(frames(2).notices, std::vector<std::string>{"Cet outil est temporairement indisponible."});
    // The list emptied: the tool is back.
    tools::setDisabledTools({});
    // No body is registered again: disabling a tool hides its body but leaves the registration in
    // place.
    EXPECT_EQ(frames(1).drawn, std::vector<int>{toolstab::Bench});
}

TEST_F(ToolsPageTest, TheGateComparesWholeKeysInLowerCase) {
    EXPECT_FALSE(tools::isToolDisabled("services"));
    // The empty entry must not match any of the keys below.
    tools::setDisabledTools({"DISK", "repair", ""});
    const struct {
        const char* key;
        bool disabled;
    } cases[] = {{"disk", true},   {"Disk", true},   {"DISK", true},     {"repair", true},
                 {"Repair", true}, {"dis", false},   {"disks", false},   {" disk", false},
                 {"bench", false}, {"hosts", false}, {"services", false}};
    for (const auto& c : cases) EXPECT_EQ(tools::isToolDisabled(c.key), c.disabled) << c.key;
    // A new list replaces the former one instead of adding to it, so disk is enabled again.
    tools::setDisabledTools({"hosts"});
    EXPECT_FALSE(tools::isToolDisabled("disk"));
    EXPECT_TRUE(tools::isToolDisabled("hosts"));
}

// The tools page as start-up wires it (the tabs' bodies and the poller's steps over real models),
// with the per-frame root drawing whatever page is shown.
struct RealTools {
    // Declaration order matters: the models are built from the fakes and the job service, so those
    // come first and are destroyed last.
    testfake::BenchSystem benchSystem;
    testfake::RepairSystem repairSystem;
    testfake::DiskSystem diskSystem;
    jobs::JobService jobs;
    tools::BenchModel bench{benchSystem, jobs};
    tools::RepairModel repair{repairSystem, jobs};
    tools::DiskModel disk{diskSystem, jobs};
    int toolsPageDraws = 0;

    // The registered callbacks capture nothing and reach the models through this pointer, so one
    // RealTools can exist at a time.
    static RealTools*& current() {
        static RealTools* tools = nullptr;
        return tools;
    }
    RealTools() {
        current() = this;
        diskSystem.addFolder(L"C:\\");
        // 4096 << 20 is 4,294,967,296 bytes, past the range of 32 bits, hence the ull. This file
        // is the single entry the scan is expected to list.
        diskSystem.addFile(L"C:\\pagefile.sys", 4096ull << 20);
        setToolsTabDrawer(toolstab::Disk, [](float width) { drawDiskTab(current()->disk, width); });
        addToolsTick([](double now) { tickDiskTab(current()->disk, now); });
        setToolsTabDrawer(toolstab::Bench, [](float width) { drawBenchTab(current()->bench, width); });
        addToolsTick([](double now) { tickBenchTab(current()->bench, now); });
        setToolsTabDrawer(toolstab::Repair, [](float width) { drawRepairTab(current()->repair, width); });
        addToolsTick([](double now) { tickRepairTab(current()->repair, now); });
        // Polling hangs on the frame services and not on the page drawer, so it does not depend on
        // the tools page being drawn.
        frameServices().toolsTick = pollTools;
        setPageDrawer(page::Tools, [](float width) {
            ++current()->toolsPageDraws;
            drawToolsPage(width);
        });
    }
    ~RealTools() {
        // Held work is released before the shutdown, since a job still blocked in a fake could not
        // finish. This also covers a test that leaves early on a failed ASSERT. The hooks go
        // before current() is nulled because they dereference it.
        benchSystem.release();
        repairSystem.release();
        diskSystem.release();
        jobs.shutdown(std::chrono::milliseconds(10000));
        frameServices() = FrameServices{};
        setPageDrawer(page::Tools, nullptr);
        current() = nullptr;
    }
};

struct ToastSeen {
    int kind;
    std::string title;
    std::string body;
    bool operator==(const ToastSeen&) const = default;
};
// Lets gtest print readable toasts when the comparison fails.
std::ostream& operator<<(std::ostream& os, const ToastSeen& t) {
    return os << "{" << t.kind << ", \"" << t.title << "\", \"" << t.body << "\"}";
}

TEST_F(ToolsPageTest, CompletionToastsOfTheRealToolsAppearWhileAnotherPageIsShown) {
    resetFrameState();
    clearToasts();
    settings().firstRun = false;
    settings().notifications = true;
    RealTools real;
    const auto fullFrame = [&] {
        ui.beginFrame();
        drawFrame(ui::Models{});
        ui.endFrame();
    };
    // A benchmark, a repair and a disk scan started on the tools page, all still running.
    switchPage(page::Tools);
    // Holding the fakes before starting anything keeps the jobs from finishing early, so the check
    // for an empty toast queue below is not a race.
    real.benchSystem.hold();
    real.repairSystem.hold();
    real.diskSystem.holdAll();
    ASSERT_TRUE(real.bench.startBenchmark());
    ASSERT_TRUE(real.repair.startRepair(0));
    real.disk.scan();
    selectToolsTab(toolstab::Bench);
    for (int i = 0; i < 3; ++i) fullFrame();
    ASSERT_GT(real.toolsPageDraws, 0);
    EXPECT_TRUE(toastQueue().empty());

    // The user moves to the dashboard; the runs end there.
    switchPage(page::Dashboard);
    fullFrame();
    // Read after one dashboard frame, so whatever the switch itself still draws does not count
    // against the later comparison.
    const int drawsBefore = real.toolsPageDraws;
    real.benchSystem.release();
    real.repairSystem.release();
    real.diskSystem.release();
    // Waits for two toasts and, separately, for the disk scan, which posts no toast of its own.
    // The 1 ms sleep gives the workers time, and the 5000 rounds keep a stuck job from hanging the
    // test.
    for (int i = 0; i < 5000 && (toastQueue().size() < 2 || real.disk.diskScanRunning()); ++i) {
        fullFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<ToastSeen> seen;
    for (const Toast& t : toastQueue()) seen.push_back({t.kind, t.title, t.body});
    // The jobs may finish in either order, so the toasts are sorted by title before the
    // comparison.
    std::sort(seen.begin(), seen.end(),
              [](const ToastSeen& a, const ToastSeen& b) { return a.title < b.title; });
    EXPECT_EQ(seen, (std::vector<ToastSeen>{{toastSuccess, "Benchmark", "Finished"},
                                            {toastSuccess, "System repair", "Finished without errors"}}));
    for (const Toast& t : toastQueue()) EXPECT_FLOAT_EQ(t.duration, 3.6f);
    EXPECT_EQ(currentPage(), page::Dashboard);
    EXPECT_EQ(real.toolsPageDraws, drawsBefore) << "collected without the tools page being drawn";
    // The results wait on the tabs.
    EXPECT_TRUE(real.bench.latest().valid);
    EXPECT_FALSE(real.repair.repairRunning());
    // An ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(real.disk.entries().size(), 1u);
    EXPECT_EQ(real.disk.entries()[0].name, "pagefile.sys");
    clearToasts();
    resetFrameState();
}

} // namespace
