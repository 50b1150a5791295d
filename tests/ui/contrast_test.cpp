// Higher contrast over whole frames of the main window, every page drawn with its real model over
// recording fakes: each glyph the frame draws is measured against the colour under it (the clear
// colour with every shape drawn before it blended on, within its clip rectangle). In the mode every
// text reaches 4.5:1; the usual look has texts below it, so the same measure tells them apart.
// Also: the mode follows the setting and the system's theme, the scene dims and leaves out the
// sweep, and the focus mark and the selection stand out.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_monitor_system.h"
#include "../unit/fake_network_system.h"
#include "../unit/fake_startup_system.h"
#include "../unit/fake_tweaks_system.h"
#include "cleaner/cleaner.h"
#include "fake_cleaner_system.h"
#include "fake_settings_system.h"
#include "headless.h"
#include "monitor/monitor_model.h"
#include "network/network_model.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "tools/startup_entries.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/contrast.h"
#include "ui/first_run_wizard.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/modal_layer.h"
#include "ui/pages/cleaner_page.h"
#include "ui/pages/dashboard_page.h"
#include "ui/pages/network_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/startup_page.h"
#include "ui/pages/system_info_page.h"
#include "ui/pages/tools_page.h"
#include "ui/pages/tweaks_page.h"
#include "ui/settings_system.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The main loop's clear colour.
constexpr double kClear[3] = {0.024, 0.012, 0.047};

// Turns one sRGB channel in 0..1 into linear light: a straight slope near black, a power curve
// above it. For example 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
double channelLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The three weights add up to 1, so white has luminance 1 and black 0. Input is sRGB in 0..1, not
// 0..255.
double lum(const double rgb[3]) {
    return 0.2126 * channelLinear(rgb[0]) + 0.7152 * channelLinear(rgb[1]) + 0.0722 * channelLinear(rgb[2]);
}
// The order of the two colours does not matter, since the lighter one is always the numerator. The
// 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05 = 21, equal colours give 1. It
// is worked out here without calling contrast::ratio, so a mistake there cannot hide itself in
// these measurements.
double contrastOf(const double a[3], const double b[3]) {
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// One untextured triangle of the frame, with a colour per corner so that gradients and soft edges
// can be interpolated. `clip` holds left, top, right, bottom; `order` comes from the same counter
// as the glyphs' and is unique across the frame.
struct Tri {
    ImVec2 p[3];
    ImU32 c[3];
    ImVec4 clip;
    int order;
};

struct Measured {
    ImVec2 at;     // the glyph's centre
    double ratio;  // against what lies under it
    char32_t code; // its character, when the runs name it
};

// Half open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// a point on the border of two adjoining clips falls in just one.
bool inside(const ImVec4& clip, ImVec2 p) {
    return p.x >= clip.x && p.y >= clip.y && p.x < clip.z && p.y < clip.w;
}

// The colour the frame shows at `p` under everything drawn after `order`.
void colourUnder(const std::vector<Tri>& shapes, ImVec2 p, int order, double out[3]) {
    // The sum starts from the clear colour, so a glyph with no shape beneath it is still measured
    // against what the window shows there.
    for (int k = 0; k < 3; ++k) out[k] = kClear[k];
    for (const Tri& t : shapes) {
        // Stopping early relies on `shapes` being sorted by `order`; measureFrame appends them
        // with a rising counter.
        if (t.order > order) break;
        if (!inside(t.clip, p)) continue;
        const ImVec2 a = t.p[0], b = t.p[1], c = t.p[2];
        // Twice the signed area of the triangle. A near-zero value means it has collapsed to a
        // line, covers nothing and would divide by zero below.
        const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        if (std::fabs(d) < 1e-9) continue;
        // Barycentric weights: w0 is 1 at corner a and 0 along the opposite edge, and the three
        // add up to 1. Dividing by the signed area makes them come out the same for either
        // winding, so one negative weight is enough to say the point lies outside.
        const double w0 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
        const double w1 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double w[3] = {w0, w1, w2};
        double rgba[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const uitest::Channels ch = uitest::channels(t.c[k]);
            rgba[0] += ch.r / 255.0 * w[k];
            rgba[1] += ch.g / 255.0 * w[k];
            rgba[2] += ch.b / 255.0 * w[k];
            rgba[3] += ch.a / 255.0 * w[k];
        }
        // Ordinary alpha blending on the encoded channel values. White at alpha 0.5 over a red
        // channel of 0.024 gives 0.024 + 0.976 * 0.5 = 0.512.
        for (int k = 0; k < 3; ++k) out[k] += (rgba[k] - out[k]) * rgba[3];
    }
}

// Every glyph of the last rendered frame with its contrast against the colour under its centre.
std::vector<Measured> measureFrame() {
    // The draw data belongs to the last rendered frame, so this has to be called after renderFrame
    // and before the next frame begins.
    const ImDrawData* data = ImGui::GetDrawData();
    // ImGui gives plain shapes the texture coordinate of the atlas's white pixel. A triangle with
    // all three corners there is a shape; anything else is taken for half of a glyph's quad.
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    struct Glyph {
        ImVec2 centre;
        ImU32 colour;
        int order;
    };
    std::vector<Tri> shapes;
    std::vector<Glyph> glyphs;
    // One counter runs over all lists and commands, which ImGui keeps in drawing order, so
    // comparing two values tells which item was drawn first.
    int order = 0;
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callbacks carry no triangles, and commands whose texture is a bare id have no
            // texture data; neither enters the measure.
            if (cmd.UserCallback || !cmd.TexRef._TexData) continue;
            // The step depends on what is found, 3 indices for a shape and 6 for a glyph, so it is
            // taken inside the body.
            for (unsigned i = cmd.IdxOffset; i + 3 <= cmd.IdxOffset + cmd.ElemCount;) {
                const ImDrawVert* v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = &list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(i) + k])];
                bool solid = true;
                for (const ImDrawVert* x : v) solid = solid && x->uv.x == white.x && x->uv.y == white.y;
                if (!solid) {
                    // A glyph: a quad of two triangles.
                    ImRect box(v[0]->pos, v[0]->pos);
                    // Both triangles are needed for the box: the first alone would do for an
                    // upright quad, but all six indices are consumed here and the box is sure to
                    // span every corner.
                    for (int k = 0; k < 6; ++k)
                        box.Add(list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(i) + k])].pos);
                    // A glyph counts only if its centre survives the clip rectangle and it is not
                    // fully transparent. A skipped one still advances the counter and the index,
                    // or the next triangle would be read from the middle of this quad.
                    if (inside(cmd.ClipRect, box.GetCenter()) && uitest::alphaOf(v[0]->col) > 0)
                        glyphs.push_back({box.GetCenter(), v[0]->col, order});
                    ++order;
                    i += 6;
                    continue;
                }
                Tri t{{v[0]->pos, v[1]->pos, v[2]->pos},
                      {v[0]->col, v[1]->col, v[2]->col},
                      cmd.ClipRect,
                      order++};
                shapes.push_back(t);
                i += 3;
            }
        }
    }
    std::vector<Measured> out;
    // Measured only once every shape is collected. Shapes drawn after a glyph have a higher order
    // and are left out, so a panel that later covers the text does not change its result.
    for (const Glyph& g : glyphs) {
        double under[3];
        colourUnder(shapes, g.centre, g.order, under);
        const uitest::Channels ch = uitest::channels(g.colour);
        const double a = ch.a / 255.0;
        // Translucent text is judged by the colour it ends up as, not the one it was given. (240,
        // 230, 250) at alpha 60 over (14, 10, 24) is seen as about (67, 62, 77), a ratio near 1.9.
        const double seen[3] = {under[0] + (ch.r / 255.0 - under[0]) * a,
                                under[1] + (ch.g / 255.0 - under[1]) * a,
                                under[2] + (ch.b / 255.0 - under[2]) * a};
        out.push_back({g.centre, contrastOf(seen, under), 0});
    }
    return out;
}

// The text runs of the frame, to name what a glyph belongs to.
std::string runAt(ImVec2 p) {
    // The font sizes the runs are looked up in. The result names glyphs in failure messages, and
    // one test also searches it for the version line.
    const std::vector<uitest::Face> faces = {{fontRegular, 18},    {fontRegular, 15},    {fontRegular, 14},
                                             {fontRegular, 13},    {fontRegular, 12.5f}, {fontRegular, 12},
                                             {fontRegular, 11.5f}, {fontRegular, 11},    {fontRegular, 22}};
    std::string best;
    // Of the runs that start left of the point and whose 24 pixel band holds its height, the one
    // starting furthest right wins, being the nearest. With no match the name stays empty.
    float bestX = -1e9f;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, false))
            if (r.pen.x <= p.x && r.pen.x > bestX && p.y >= r.pen.y && p.y <= r.pen.y + 24) {
                best = r.text;
                bestX = r.pen.x;
            }
    return best;
}

// Some text run of the last frame holds `text`.
bool drawn(const std::string& text) {
    // The match is case sensitive and must lie within a single run; text split over two runs is
    // not found.
    const std::vector<uitest::Face> faces = {
        {fontRegular, 15}, {fontRegular, 14}, {fontRegular, 13}, {fontRegular, 12.5f}, {fontRegular, 12}};
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, false))
            if (r.text.find(text) != std::string::npos) return true;
    return false;
}

// Draws the real pages over fakes. Much of the interface's state is global (settings, animations,
// toasts, page drawers), so it is put back both before and after each test.
class ContrastTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        resetFirstRunWizard();
        resetModalLayer();
        resetSettingsPage();
        clearAnimations();
        clearToasts();
        // Defaults first, then the changes on top. The toast test turns notifications back on for
        // itself.
        settings() = Settings{};
        settings().firstRun = false;
        settings().notifications = false;
        setLanguage(0);
        setAccentIndex(0);
        contrast::setSystemHighContrast(false);
        closeRequested = quitRequested = false;
        setupFontsAndStyle(1.0f);
        // Lines drawn from the atlas would read as glyphs; the mode draws them without it too.
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        // Has to follow clearAnimations above, so that the value set here is the one the first
        // frame finds.
        setAnimValue("##winalpha", 1.0f);
        tweakSystem.elevated = false;
        tweakSystem.backupCount = 0;

        monitorModel.emplace(monitorSystem, jobs);
        monitorModel->startUp(0);
        cleanerModel.emplace(cleanerSystem);
        tweaksModel.emplace(tweakSystem, tweakSystem, jobs);
        tweaksModel->startUp();
        networkModel.emplace(networkSystem, jobs);
        networkModel->startUp();
        startupModel.emplace(startupSystem, jobs);
        // The page drawers capture nothing and reach the models through this static pointer, so it
        // must be set before a frame is drawn.
        current = this;
        settingsui::setSystem(&settingsSide);
        setPageDrawer(page::Dashboard,
                      [](float w) { drawDashboardPage(*current->monitorModel, *current->cleanerModel, w); });
        setPageDrawer(page::Cleaner, [](float w) { drawCleanerPage(*current->cleanerModel, w); });
        setPageDrawer(page::Tweaks, [](float w) { drawTweaksPage(*current->tweaksModel, nullptr, w); });
        setPageDrawer(page::Network,
                      [](float w) { drawNetworkPage(*current->networkModel, *current->tweaksModel, w); });
        setPageDrawer(page::Startup, [](float w) { drawStartupPage(*current->startupModel, w); });
        setPageDrawer(page::Tools, drawToolsPage);
        setPageDrawer(page::SystemInfo,
                      [](float w) { drawSystemInfoPage(*current->monitorModel, *current->tweaksModel, w); });
        setPageDrawer(page::Settings, [](float w) {
            drawSettingsPage({&*current->tweaksModel, nullptr}, w);
        });
    }
    void TearDown() override {
        // The fakes let go of held calls before the job service shuts down; a job still blocked in
        // one would eat into the 10 second limit.
        monitorSystem.releaseAll();
        networkSystem.releaseAll();
        tweakSystem.releaseWrites();
        startupSystem.release();
        jobs.shutdown(std::chrono::milliseconds(10000));
        // The drawers dereference `current`, so they are removed before it is cleared below.
        for (int p = 0; p < pageCount; ++p) setPageDrawer(p, nullptr);
        settingsui::setSystem(nullptr);
        contrast::setSystemHighContrast(false);
        settings() = Settings{};
        resetSettingsPage();
        resetModalLayer();
        resetFrameState();
        clearToasts();
        clearAnimations();
        current = nullptr;
    }

    // The models passed here are empty because the pages get theirs through the drawers set in
    // SetUp. `ui` before the dot is the fixture's member, while `ui::` still names the namespace,
    // as lookup before `::` ignores variables.
    void frame() {
        ui.beginFrame();
        drawFrame(ui::Models{});
        renderFrame();
    }
    // The page shown and settled (its entrance animations done, its first jobs back).
    void show(int p) {
        switchPage(p);
        for (int i = 0; i < 60; ++i) frame();
    }
    // The glyphs of each page below `minimum`, as "page: text (ratio)" lines.
    std::vector<std::string> lowTexts(double minimum) {
        // One line per glyph, not per text, so a single faint label adds several. The mode must be
        // chosen before the call, and the last page is left showing.
        std::vector<std::string> low;
        for (int p = 0; p < pageCount; ++p) {
            show(p);
            for (const Measured& m : measureFrame())
                if (m.ratio < minimum) {
                    std::ostringstream line;
                    line << "page " << p << " at (" << m.at.x << ", " << m.at.y << ") \"" << runAt(m.at)
                         << "\": " << m.ratio;
                    low.push_back(line.str());
                }
        }
        return low;
    }

    static inline ContrastTest* current = nullptr;
    // Declaration order matters: members are destroyed in reverse, so the models go before the
    // fakes and the job service they were built on, and the headless context goes last.
    HeadlessUi ui{ImVec2(980, 640)};
    jobs::JobService jobs;
    testfake::MonitorSystem monitorSystem;
    testfake::CleanerSystem cleanerSystem;
    testfake::TweaksSystem tweakSystem;
    testfake::NetworkSystem networkSystem;
    testfake::StartupSystem startupSystem;
    testfake::SettingsSystem settingsSide;
    // Optional so that SetUp can build each model after the globals and fakes have their starting
    // values.
    std::optional<monitor::Model> monitorModel;
    std::optional<cleaner::Model> cleanerModel;
    std::optional<tweaks::Model> tweaksModel;
    std::optional<network::Model> networkModel;
    std::optional<tools::StartupModel> startupModel;
};

// Caps a failure message at `most` lines, as a bad page can yield hundreds of glyphs.
std::string joined(const std::vector<std::string>& lines, std::size_t most = 40) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) out += lines[i] + "\n";
    return out;
}

TEST_F(ContrastTest, EveryTextOfEveryPageIsReadableInHigherContrast) {
    settings().highContrast = true;
    const std::vector<std::string> low = lowTexts(4.5);
    EXPECT_TRUE(low.empty()) << low.size() << " glyphs below 4.5:1\n" << joined(low);
}

TEST_F(ContrastTest, ToastsOverAPageAreReadableInHigherContrast) {
    settings().highContrast = true;
    settings().notifications = true;
    show(page::Dashboard);
    pushToast(toastSuccess, "Restored", "12 values restored", 30.0f);
    pushToast(toastWarning, "Not restored", "The original value could not be put back.", 30.0f);
    for (int i = 0; i < 60; ++i) frame();
    // Without these two checks the test would pass on a frame that holds no toast at all.
    ASSERT_TRUE(drawn("12 values restored"));
    ASSERT_TRUE(drawn("Not restored"));
    std::vector<std::string> low;
    for (const Measured& m : measureFrame())
        if (m.ratio < 4.5) low.push_back(runAt(m.at) + ": " + std::to_string(m.ratio));
    EXPECT_TRUE(low.empty()) << joined(low);
}

TEST_F(ContrastTest, TheUsualLookHasTextsBelowTheMeasure) {
    // The same measure over the look without the mode: the small grey texts fall short.
    const std::vector<std::string> low = lowTexts(4.5);
    // Guards the tests that expect an empty list: if the measure stopped finding glyphs or low
    // ratios, they would still pass, but this one would fail.
    EXPECT_GT(low.size(), 20u) << joined(low);
    bool versionLine = false;
    for (const std::string& line : low)
        versionLine = versionLine || line.find("Varnhold v") != std::string::npos;
    EXPECT_TRUE(versionLine) << joined(low);
}

TEST_F(ContrastTest, TheSystemsThemeSwitchesTheModeOnAndTheSettingIsOnThePage) {
    EXPECT_FALSE(contrast::active());
    settingsSide.highContrast = true;
    // Changing the fake alone does nothing until the system's state is read again, hence the call
    // after each change.
    settingsui::readSystemHighContrast();
    EXPECT_TRUE(contrast::active());
    EXPECT_FALSE(settings().highContrast); // the system's theme is not the user's choice
    const std::vector<std::string> low = lowTexts(4.5);
    EXPECT_TRUE(low.empty()) << joined(low);

    settingsSide.highContrast = false;
    settingsui::readSystemHighContrast();
    EXPECT_FALSE(contrast::active());
}

TEST(ContrastMeasure, LuminanceAndRatio) {
    EXPECT_NEAR(contrast::ratio(contrast::luminance(1, 1, 1), contrast::luminance(0, 0, 0)), 21.0f, 1e-4f);
    EXPECT_NEAR(contrast::ratio(contrast::luminance(0, 0, 0), contrast::luminance(1, 1, 1)), 21.0f, 1e-4f);
    // Equal luminances give the lowest possible ratio, 1.
    EXPECT_NEAR(contrast::ratio(0.3f, 0.3f), 1.0f, 1e-6f);
    EXPECT_NEAR(contrast::luminance(0.5f, 0.5f, 0.5f), 0.2140f, 1e-3f);
    // Green weighs most, blue least.
    EXPECT_NEAR(contrast::luminance(0, 1, 0), 0.7152f, 1e-4f);
    EXPECT_NEAR(contrast::luminance(0, 0, 1), 0.0722f, 1e-4f);
    // 0.02 lies under the 0.04045 threshold, so this covers the straight part of the curve; the
    // 0.5 case above covers the power part.
    EXPECT_NEAR(contrast::luminance(0.02f, 0.02f, 0.02f), 0.02f / 12.92f, 1e-6f);
}

// The pass on hand-made surfaces: a light one turns white text dark, a dark one lifts grey text,
// text that already reads is left exactly as drawn, and nothing changes with the mode off.
TEST(ContrastPass, MovesOnlyTextsBelowTheMeasureAndTowardsTheFarSide) {
    // A plain test without the fixture, so it makes its own context, fonts and style.
    HeadlessUi ui{ImVec2(600, 200)};
    setupFontsAndStyle(1.0f);
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    struct Case {
        const char* name;
        ImU32 surface;
        ImU32 text;
        bool changes;
        bool darker; // when it changes: towards black
    };
    // By this file's measure, white on the light surface starts near 1.4 and the grey near 2.8,
    // both under 4.5. The faint text fails only through its alpha; its colour alone would read
    // well.
    const Case cases[] = {
        {"white on a light surface", IM_COL32(220, 210, 255, 255), IM_COL32(255, 255, 255, 255), true, true},
        {"grey on a dark surface", IM_COL32(14, 10, 24, 255), IM_COL32(90, 88, 92, 255), true, false},
        {"faint text on a dark surface", IM_COL32(14, 10, 24, 255), IM_COL32(240, 230, 250, 60), true, false},
        {"white on a dark surface", IM_COL32(14, 10, 24, 255), IM_COL32(250, 248, 255, 255), false, false},
        {"black on a light surface", IM_COL32(230, 230, 230, 255), IM_COL32(0, 0, 0, 255), false, false},
    };
    for (const bool on : {true, false}) {
        settings().highContrast = on;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (on ? " (on)" : " (off)"));
            ui.beginFrame();
            uitest::beginTestWindow();
            ImDrawList* list = ImGui::GetWindowDrawList();
            // Opaque and larger than the text, so the glyphs are measured against this colour
            // alone, whatever the window or the clear colour is.
            list->AddRectFilled(ImVec2(10, 10), ImVec2(590, 190), c.surface);
            list->AddText(ImVec2(40, 80), c.text, "Readable text");
            ImGui::End();
            renderFrame();
            const std::vector<Measured> glyphs = measureFrame();
            // An empty list would let the ratio loop below pass without checking a thing.
            ASSERT_FALSE(glyphs.empty());
            // The glyphs' colour after the pass.
            ImU32 shown = 0;
            // Keeps the colour of the last vertex off the white pixel. That stands for the whole
            // text because the test draws just one, in one colour.
            for (const ImDrawList* l : ImGui::GetDrawData()->CmdLists)
                for (const ImDrawVert& v : l->VtxBuffer)
                    if (v.uv.x != ImGui::GetFontTexUvWhitePixel().x ||
                        v.uv.y != ImGui::GetFontTexUvWhitePixel().y)
                        shown = v.col;
            if (on && c.changes) {
                for (const Measured& m : glyphs) EXPECT_GE(m.ratio, 4.5);
                // Moved text must end up fully opaque, which matters for the faint case that
                // starts at alpha 60.
                EXPECT_EQ(uitest::alphaOf(shown), 255);
                const uitest::Channels was = uitest::channels(c.text), now = uitest::channels(shown);
                // The channel sum serves as a rough brightness. The lighter branch allows
                // equality, since faint text can be mended by its alpha alone with its colour
                // unchanged.
                if (c.darker)
                    EXPECT_LT(now.r + now.g + now.b, was.r + was.g + was.b);
                else
                    EXPECT_GE(now.r + now.g + now.b, was.r + was.g + was.b);
            } else {
                // Exact equality, alpha included: readable text, and any text with the mode off,
                // must come through untouched.
                EXPECT_EQ(shown, c.text);
            }
        }
    }
    // The settings are global and would carry over into whichever test runs next.
    settings() = Settings{};
}

} // namespace
