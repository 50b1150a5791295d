#define IMGUI_DEFINE_MATH_OPERATORS
#include "app/shell_state.h"
#include "headless.h"
#include "tools/tool_gate.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/tools_page.h"
#include "ui/theme.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 840;

// What the tab bodies and the ticks were asked to do.
std::vector<int> drawnTabs;
std::vector<float> drawnWidths;
std::vector<std::pair<int, double>> ticked;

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
        if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
        } else {
            part += line[i];
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

struct Shot {
    std::vector<std::string> tabLabels; // semibold 13.5
    std::vector<std::string> notices;   // regular 14
    std::vector<int> drawn;             // the bodies drawn in this frame
};

class ToolsPageTest : public ::testing::Test {
public:
    void SetUp() override {
        clearAnimations();
        resetToolsPage();
        tools::setDisabledTools({});
        setLanguage(0);
        setupFontsAndStyle(1.0f);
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
    static void registerAllBut(int missing) {
        void (*const drawers[toolsTabCount])(float) = {drawTab<0>, drawTab<1>, drawTab<2>, drawTab<3>,
                                                       drawTab<4>, drawTab<5>, drawTab<6>};
        for (int i = 0; i < toolsTabCount; ++i)
            if (i != missing) setToolsTabDrawer(i, drawers[i]);
    }

    Shot frame() {
        drawnTabs.clear();
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        drawToolsPage(kWidth);
        ImGui::PopStyleVar();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ui.endFrame();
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
        const float d = (kWidth - 8) / toolsTabCount;
        return kOrigin + ImVec2(4 + d * (static_cast<float>(i) + 0.5f), 19);
    }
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
    EXPECT_EQ(shot.tabLabels, (std::vector<std::string>{"Services", "Debloat", "Disque", "Processus",
                                                        "Benchmark", "R\xC3\xA9paration", "Hosts"}));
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

    for (const int tab : {3, 6, 1}) {
        shot = click(tab);
        EXPECT_EQ(toolsTab(), tab);
        EXPECT_EQ(shot.drawn, std::vector<int>{tab});
    }
    // Another page selects a tab before switching here (the dashboard's disk advice).
    selectToolsTab(2);
    EXPECT_EQ(frames(1).drawn, std::vector<int>{2});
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
    EXPECT_EQ(shot.tabLabels.size(), 7u);
    // Clearing a body and ignoring tabs out of range.
    setToolsTabDrawer(toolstab::Services, nullptr);
    setToolsTabDrawer(7, drawTab<0>);
    setToolsTabDrawer(-1, drawTab<0>);
    selectToolsTab(toolstab::Services);
    EXPECT_TRUE(frames(1).drawn.empty());
}

TEST_F(ToolsPageTest, ASwitchedOffToolShowsTheNoticeOnItsTabOnly) {
    registerAllBut(-1);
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
    EXPECT_EQ(frames(1).drawn, std::vector<int>{toolstab::Bench});
}

TEST_F(ToolsPageTest, TheGateComparesWholeKeysInLowerCase) {
    EXPECT_FALSE(tools::isToolDisabled("services"));
    tools::setDisabledTools({"DISK", "repair", ""});
    const struct {
        const char* key;
        bool disabled;
    } cases[] = {{"disk", true},   {"Disk", true},   {"DISK", true},     {"repair", true},
                 {"Repair", true}, {"dis", false},   {"disks", false},   {" disk", false},
                 {"bench", false}, {"hosts", false}, {"services", false}};
    for (const auto& c : cases) EXPECT_EQ(tools::isToolDisabled(c.key), c.disabled) << c.key;
    tools::setDisabledTools({"hosts"});
    EXPECT_FALSE(tools::isToolDisabled("disk"));
    EXPECT_TRUE(tools::isToolDisabled("hosts"));
}

TEST_F(ToolsPageTest, ThePollerRunsEveryTickWithoutThePageBeingDrawn) {
    pollTools(1.0);
    EXPECT_TRUE(ticked.empty());
    addToolsTick(tick<1>);
    addToolsTick(tick<2>);
    addToolsTick(tick<1>); // once only
    addToolsTick(nullptr);
    pollTools(2.5);
    pollTools(3.0);
    EXPECT_EQ(ticked, (std::vector<std::pair<int, double>>{{1, 2.5}, {2, 2.5}, {1, 3.0}, {2, 3.0}}));
    resetToolsPage();
    pollTools(4.0);
    EXPECT_EQ(ticked.size(), 4u);
}

} // namespace
