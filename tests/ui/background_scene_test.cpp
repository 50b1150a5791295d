#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/background_scene.h"
#include "ui/theme.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using uitest::Channels;
using uitest::channels;

// The alpha byte of a colour is `alpha` x 255 rounded (either neighbour of an exact half).
void expectAlpha(ImU32 c, double alpha, const char* what) {
    EXPECT_NEAR(channels(c).a, alpha * 255.0, 0.5 + 1e-3) << what;
}

Settings allOff() {
    Settings o;
    o.particles = o.lines = o.mouse = o.glow = o.sweep = false;
    return o;
}

class SceneDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAccentIndex(0);
        setupFontsAndStyle(1.0f);
        ui.beginFrame();
        list = ImGui::GetForegroundDrawList();
        frame.min = ImVec2(0, 0);
        frame.max = ImVec2(980, 640);
        frame.alpha = 1;
        frame.time = 1.6; // half-way through the sweep's run
        frame.frameDelta = 0;
        frame.scale = 1;
        frame.mouseValid = true;
        frame.mouse = ImVec2(490, 320);
        fitParticleCount(field, 90, frame.min, frame.max, 1.0f);
    }
    void TearDown() override {
        ui.endFrame();
        uiScale = 1.0f;
    }

    // The vertices one drawing call adds to the list.
    int vertices(const std::function<void()>& draw) { return uitest::addedVertices(list, draw); }
    // The whole scene on a copy of the field, so every call starts from the same particles.
    int sceneVertices(const Settings& options) {
        SceneState copy = field;
        return vertices([&] { drawSceneLayers(list, copy, options, frame); });
    }
    std::vector<ImDrawVert> lastVertices(int n) const {
        return std::vector<ImDrawVert>(list->VtxBuffer.end() - n, list->VtxBuffer.end());
    }

    HeadlessUi ui;
    ImDrawList* list = nullptr;
    SceneFrame frame;
    SceneState field;
};

} // namespace

TEST_F(SceneDrawTest, WithEverySwitchOffOnlyBaseGradientAndVignetteRemain) {
    frame.alpha = 0.5f;
    const int n = sceneVertices(allOff());
    ASSERT_EQ(n, 12);
    const std::vector<ImDrawVert> v = lastVertices(n);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(channels(v[i].col), (Channels{6, 3, 12, 255})) << "base " << i;
    // Gradient at truncate(0.5 x 255) = 127: top corners then bottom corners.
    EXPECT_EQ(channels(v[4].col), (Channels{32, 15, 62, 127}));
    EXPECT_EQ(channels(v[5].col), (Channels{32, 15, 62, 127}));
    EXPECT_EQ(channels(v[6].col), (Channels{8, 4, 17, 127}));
    EXPECT_EQ(channels(v[7].col), (Channels{8, 4, 17, 127}));
    // Vignette over the lowest 35 %: clear at 416 px, black 150 at the bottom.
    EXPECT_FLOAT_EQ(v[8].pos.y, 416.0f);
    EXPECT_EQ(channels(v[8].col).a, 0);
    EXPECT_EQ(channels(v[10].col), (Channels{0, 0, 0, 150}));
    EXPECT_FLOAT_EQ(v[10].pos.y, 640.0f);
}

TEST_F(SceneDrawTest, EverySwitchOffRemovesItsLayer) {
    const int base = sceneVertices(allOff());
    const int all = sceneVertices(Settings{});
    struct Case {
        const char* name;
        bool Settings::*member;
    };
    const Case cases[] = {{"particles", &Settings::particles},
                          {"lines", &Settings::lines},
                          {"mouse", &Settings::mouse},
                          {"glow", &Settings::glow},
                          {"sweep", &Settings::sweep}};
    for (const Case& c : cases) {
        Settings without;
        without.*c.member = false;
        const int n = sceneVertices(without);
        EXPECT_LT(n, all) << c.name;
        EXPECT_GT(n, base) << c.name;
    }
    // The top light, the particle field and the sweep are independent layers: what switching one
    // off takes away is exactly what it draws on its own.
    for (bool Settings::*layer : {&Settings::glow, &Settings::sweep, &Settings::particles}) {
        Settings without;
        without.*layer = false;
        Settings alone = allOff();
        alone.*layer = true;
        alone.lines = alone.mouse = true;
        EXPECT_EQ(all - sceneVertices(without), sceneVertices(alone) - base);
    }
    // Lines and mouse belong to the particle field.
    Settings noField;
    noField.particles = false;
    Settings bare = allOff();
    bare.glow = bare.sweep = true;
    EXPECT_EQ(sceneVertices(noField), sceneVertices(bare));
}

TEST_F(SceneDrawTest, SwitchingTheFieldOffLeavesTheParticlesWhereTheyAre) {
    frame.frameDelta = 1.0f / 60.0f;
    SceneState state = field;
    Settings off;
    off.particles = false;
    drawSceneLayers(list, state, off, frame);
    EXPECT_EQ(state.particles, field.particles);
    drawSceneLayers(list, state, Settings{}, frame);
    ASSERT_EQ(state.particles.size(), field.particles.size());
    EXPECT_NE(state.particles, field.particles);
}

TEST_F(SceneDrawTest, PairAndMouseLines) {
    const ImVec2 m = frame.mouse;
    // Three particles 50, 100 and 150 px from the cursor, more than 110 px from each other, and a
    // fourth far from everything.
    SceneState state;
    state.particles = {Particle{m.x + 50, m.y, 0, 0, 1, 1, 0}, Particle{m.x, m.y - 100, 0, 0, 1, 1, 0},
                       Particle{m.x - 150, m.y, 0, 0, 1, 1, 0}, Particle{900, 40, 0, 0, 1, 1, 0}};
    const int perLine =
        vertices([&] { list->AddLine(ImVec2(10, 10), ImVec2(60, 30), IM_COL32_WHITE, 1.0f); });
    ASSERT_GT(perLine, 0);

    const int dots = vertices([&] { drawParticleLayer(list, state, frame, false, false); });
    EXPECT_EQ(vertices([&] { drawParticleLayer(list, state, frame, true, false); }), dots);
    EXPECT_EQ(vertices([&] { drawParticleLayer(list, state, frame, true, true); }), dots + 3 * perLine);
    // Without the lines switch there are no mouse lines either.
    EXPECT_EQ(vertices([&] { drawParticleLayer(list, state, frame, false, true); }), dots);

    struct Case {
        float gap;
        int lines;
    };
    for (const Case& c : {Case{50, 1}, Case{100, 1}, Case{111, 0}, Case{300, 0}}) {
        SceneState pair;
        pair.particles = {Particle{200, 300, 0, 0, 1, 1, 0}, Particle{200 + c.gap, 300, 0, 0, 1, 1, 0}};
        const int pairDots = vertices([&] { drawParticleLayer(list, pair, frame, false, false); });
        EXPECT_EQ(vertices([&] { drawParticleLayer(list, pair, frame, true, false); }),
                  pairDots + c.lines * perLine)
            << "gap " << c.gap;
    }
}

TEST_F(SceneDrawTest, MouseStillPushesWithLinesOff) {
    frame.frameDelta = 1.0f / 60.0f;
    frame.time = 0;
    const ImVec2 m = frame.mouse;
    const Particle near{m.x + 50, m.y, 0, 0, 1, 1, 0};
    Settings noLines;
    noLines.lines = false;
    noLines.particleCount = 1;
    Settings noMouse = noLines;
    noMouse.mouse = false;

    SceneState pushed;
    pushed.particles = {near};
    const int withMouse = vertices([&] { drawSceneLayers(list, pushed, noLines, frame); });
    SceneState still;
    still.particles = {near};
    const int withoutMouse = vertices([&] { drawSceneLayers(list, still, noMouse, frame); });

    EXPECT_EQ(withMouse, withoutMouse);
    EXPECT_FLOAT_EQ(still.particles[0].x, near.x);
    EXPECT_GT(pushed.particles[0].x, near.x);
}

TEST_F(SceneDrawTest, SweepRunsForThreePointTwoSecondsOfEverySixAndAHalf) {
    struct Case {
        double time;
        bool drawn;
    };
    const Case cases[] = {{0.0, false}, {0.4, true}, {1.6, true},   {3.1, true},   {3.25, false},
                          {6.0, false}, {8.1, true}, {656.6, true}, {659.9, false}};
    for (const Case& c : cases) {
        frame.time = c.time;
        const int n = vertices([&] { drawSweepLayer(list, true, frame); });
        EXPECT_EQ(n > 0, c.drawn) << "time " << c.time;
        EXPECT_EQ(vertices([&] { drawSweepLayer(list, false, frame); }), 0) << "time " << c.time;
    }
    frame.alpha = 0.001f;
    EXPECT_EQ(vertices([&] { drawSweepLayer(list, true, frame); }), 0);
}

TEST_F(SceneDrawTest, SweepGeometryHalfWayDown) {
    // t = 1.6: c = 0.5, y = 0.75 x (640 + 140) = 585, strength sin(pi / 2) = 1.
    const int n = vertices([&] { drawSweepLayer(list, true, frame); });
    ASSERT_EQ(n, 4 * 4 + 41);
    const std::vector<ImDrawVert> v = lastVertices(n);
    // Soft band, left half: only the corner at (490, 585) is lit, alpha round(0.045 x 255) = 11.
    EXPECT_FLOAT_EQ(v[0].pos.y, 585.0f - 140.0f);
    EXPECT_EQ(channels(v[2].col), (Channels{222, 200, 255, 11}));
    EXPECT_FLOAT_EQ(v[2].pos.x, 490.0f);
    EXPECT_FLOAT_EQ(v[2].pos.y, 585.0f);
    EXPECT_EQ(channels(v[0].col).a, 0);
    // Bright line: alpha round(0.35 x 255) = 89 along the centre, 1.2 px high.
    EXPECT_EQ(channels(v[9].col), (Channels{222, 200, 255, 89}));
    EXPECT_FLOAT_EQ(v[10].pos.y, 586.2f);
    EXPECT_EQ(channels(v[8].col).a, 0);
    // Glow centre: alpha round(0.06 x 255) = 15, radii (176.4, 18).
    EXPECT_EQ(channels(v[16].col), (Channels{222, 200, 255, 15}));
    EXPECT_FLOAT_EQ(v[16].pos.x, 490.0f);
    EXPECT_FLOAT_EQ(v[17].pos.x, 490.0f + 0.18f * 980.0f);
}

TEST_F(SceneDrawTest, TopLightUsesTheAccentWithTruncatedChannels) {
    Settings glowOnly = allOff();
    glowOnly.glow = true;
    const int n = sceneVertices(glowOnly) - 12;
    // Three glows (73 + 65 + 49), seven rays of two quads, the two halves of the top line and
    // the bottom glow (57).
    ASSERT_EQ(n, 73 + 65 + 49 + 7 * 2 * 4 + 2 * 4 + 57);
    const std::vector<ImDrawVert> v = lastVertices(n + 4); // the vignette follows the light
    const double pulse = 0.85 + 0.15 * std::sin(1.1 * 1.6);
    // Violet (0.58, 0.38, 1.0) x 255 truncates to (147, 96, 255).
    const Channels centre = channels(v[0].col);
    EXPECT_EQ((Channels{centre.r, centre.g, centre.b, 0}), (Channels{147, 96, 255, 0}));
    expectAlpha(v[0].col, pulse * 0.14, "wide glow");
    EXPECT_FLOAT_EQ(v[0].pos.x, 490.0f);
    EXPECT_FLOAT_EQ(v[0].pos.y, 0.0f);
    EXPECT_FLOAT_EQ(v[1].pos.x, 490.0f + 0.7f * 980.0f);
    expectAlpha(v[73].col, pulse * 0.18, "middle glow");
    expectAlpha(v[73 + 65].col, pulse * 0.26, "small glow");
    // Ray i = 3 (b = 0) starts at the centre; its lit corner is each quad's second vertex.
    const ImDrawVert* ray = &v[187 + 3 * 8];
    EXPECT_FLOAT_EQ(ray[1].pos.x, 490.0f);
    EXPECT_FLOAT_EQ(ray[0].pos.x, 487.0f);
    EXPECT_FLOAT_EQ(ray[4].pos.x, 493.0f);
    expectAlpha(ray[1].col, 0.055 + 0.035 * std::sin(1.3 * 3 + 0.9 * 1.6), "ray");
    EXPECT_EQ(channels(ray[0].col).a, 0);
    EXPECT_EQ(channels(ray[2].col).a, 0);
    const double length = (0.78 + 0.18 * std::sin(3 + 0.5 * 1.6)) * 640;
    EXPECT_NEAR(ray[2].pos.y, length, 1e-3);
    const double endX = 490 + std::tan(0.05 * std::sin(1.9 * 3 + 0.35 * 1.6)) * length;
    const double halfWidth = (0.045 + 0.02 * std::sin(2.3 * 3 + 0.7 * 1.6)) * 980;
    EXPECT_NEAR(ray[2].pos.x, endX, 1e-3);
    EXPECT_NEAR(ray[3].pos.x, endX - halfWidth, 1e-3);
    EXPECT_NEAR(ray[6].pos.x, endX, 1e-3);
    EXPECT_NEAR(ray[7].pos.x, endX + halfWidth, 1e-3);
    EXPECT_NEAR(ray[7].pos.y, length, 1e-3);
    // Ray i = 0 (b = -3) starts 42 px left of the centre.
    EXPECT_FLOAT_EQ(v[187 + 1].pos.x, 490.0f - 42.0f);
    // The top line peaks at 0.7 in the middle, 1.5 px high.
    expectAlpha(v[187 + 56 + 1].col, 0.7, "top line");
    EXPECT_FLOAT_EQ(v[187 + 56 + 1].pos.x, 490.0f);
    EXPECT_FLOAT_EQ(v[187 + 56 + 2].pos.y, 1.5f);
    // Bottom glow at the middle of the bottom edge.
    EXPECT_FLOAT_EQ(v[187 + 64].pos.y, 640.0f);
    expectAlpha(v[187 + 64].col, 0.1, "bottom glow");

    setAccentIndex(4); // green (0.22, 0.84, 0.58) -> (56, 214, 147)
    sceneVertices(glowOnly);
    const Channels green = channels(lastVertices(n + 4)[0].col);
    EXPECT_EQ((Channels{green.r, green.g, green.b, 0}), (Channels{56, 214, 147, 0}));
}

TEST_F(SceneDrawTest, ParticleHaloAndCore) {
    const int core = vertices([&] { list->AddCircleFilled(ImVec2(50, 50), 1.5f, IM_COL32_WHITE, 10); });
    struct Case {
        float y, z;
        double fade;
    };
    // Twinkle is 1 at phase pi/2 - 2.2 t; the height fade goes from 1 at the top to 0.4 at the
    // bottom and stays there below it.
    for (const Case& c : {Case{0, 0.8f, 1.0}, Case{320, 1.0f, 0.7}, Case{700, 0.5f, 0.4}}) {
        const double phase = 3.14159265358979 / 2 - 2.2 * 1.6;
        SceneState one;
        one.particles = {Particle{300, c.y, 0, 0, 1.5f, c.z, float(phase)}};
        const int n = vertices([&] { drawParticleLayer(list, one, frame, true, false); });
        ASSERT_EQ(n, 17 + core);
        const std::vector<ImDrawVert> v = lastVertices(n);
        const double b = c.z * c.fade;
        expectAlpha(v[0].col, 0.16 * b, "halo");
        EXPECT_EQ((Channels{channels(v[0].col).r, channels(v[0].col).g, channels(v[0].col).b, 0}),
                  (Channels{222, 200, 255, 0}));
        EXPECT_NEAR(v[1].pos.x, 300.0f + 9.0f, 1e-4f); // halo radius 6 x 1.5
        EXPECT_EQ(channels(v[16].col).a, 0);
        expectAlpha(v[17].col, 0.9 * b, "core");
    }
}

class ProcessSceneTest : public SceneDrawTest {
protected:
    void SetUp() override {
        SceneDrawTest::SetUp();
        backgroundSceneState() = SceneState{};
        settings() = Settings{};
    }
    void TearDown() override {
        backgroundSceneState() = SceneState{};
        settings() = Settings{};
        SceneDrawTest::TearDown();
    }
};

TEST_F(ProcessSceneTest, FollowsTheProcessSettings) {
    const ImVec2 min(0, 0), max(980, 640);
    const int all = vertices([&] { drawBackgroundScene(list, min, max, 1.0f); });
    EXPECT_EQ(backgroundSceneState().particles.size(), 90u);

    settings().particleCount = 220;
    drawBackgroundScene(list, min, max, 1.0f);
    const std::vector<Particle> full = backgroundSceneState().particles;
    ASSERT_EQ(full.size(), 220u);
    settings().particleCount = 20;
    settings().particleSpeed = 0.2f;
    drawBackgroundScene(list, min, max, 1.0f);
    ASSERT_EQ(backgroundSceneState().particles.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(backgroundSceneState().particles[i].y, full[i].y, 1.0f) << i;

    settings().particleCount = 90;
    settings().glow = false;
    EXPECT_LT(vertices([&] { drawBackgroundScene(list, min, max, 1.0f); }), all);

    settings() = allOff();
    const std::vector<Particle> before = backgroundSceneState().particles;
    EXPECT_EQ(vertices([&] { drawBackgroundScene(list, min, max, 1.0f); }), 12);
    EXPECT_EQ(backgroundSceneState().particles, before);
}

TEST_F(ProcessSceneTest, SweepAloneFollowsTheSweepSwitch) {
    // Move GUI time half-way into the sweep's run.
    ui.endFrame();
    ImGui::GetIO().DeltaTime = 1.6f;
    ui.beginFrame();
    list = ImGui::GetForegroundDrawList();
    frame.time = ImGui::GetTime();
    ASSERT_NEAR(frame.time, 1.6 + 1.0 / 60.0, 1e-4);

    const ImVec2 min(0, 0), max(980, 640);
    const int expected = vertices([&] { drawSweepLayer(list, true, frame); });
    ASSERT_EQ(expected, 4 * 4 + 41);
    EXPECT_EQ(vertices([&] { drawSceneSweep(list, min, max, 1.0f); }), expected);
    EXPECT_EQ(vertices([&] { drawSceneSweep(list, min, max, 0.5f); }), expected);
    EXPECT_EQ(vertices([&] { drawSceneSweep(list, min, max, 0.0005f); }), 0);
    settings().sweep = false;
    EXPECT_EQ(vertices([&] { drawSceneSweep(list, min, max, 1.0f); }), 0);
}
