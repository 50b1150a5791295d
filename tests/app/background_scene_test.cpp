/*
 * Checks the particle field by working it out a second time: ReferenceField replays the
 * generator's draws in double precision, and expectClose compares its particles with those that
 * fitParticleCount and stepScene made. Both sides must have made the same number of draws in the
 * same order, or the later particles differ. stillStep builds a step of zero length that shows
 * count changes, wrapping and replacement alone; the motion and mouse tests set frameDelta
 * themselves.
 */
#include "ui/background_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The documented layout rule, evaluated in double precision from a separate generator:
// u = (next >> 8) / 2^24, drawn in the order z, y, x, vy, vx, radius, phase.
class ReferenceField {
public:
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so float and double agree on
    // this value. The largest result is 16777215 / 16777216, so 1 is never reached.
    double u() { return static_cast<double>(gen_() >> 8) / 16777216.0; }

    // Takes seven draws for one particle, each in its own statement because C++ leaves the
    // evaluation order of function arguments open. Moving a line that calls u() would give the
    // draws to the wrong fields.
    Particle spawn(ImVec2 min, ImVec2 max, double s, bool aboveTop) {
        const double w = max.x - min.x;
        const double h = max.y - min.y;
        const double z = 0.35 + 0.65 * u();
        // Both branches take one draw, so a replacement also costs seven. At scale 2 a particle
        // entering above the top starts 8 to 80 px over min.y.
        const double y = aboveTop ? min.y - (4 * s + 36 * s * u()) : min.y + h * u();
        const double x = min.x + w * u();
        const double vy = (8 * s + 18 * s * u()) * z;
        const double vx = 10 * s * u() - 5 * s;
        const double radius = (0.7 + 1.1 * u()) * z * s;
        const double phase = 2 * 3.14159265358979323846 * u();
        return Particle{float(x), float(y), float(vx), float(vy), float(radius), float(z), float(phase)};
    }

private:
    std::mt19937 gen_{12648430u};
};

// Positions get the widest tolerance because they are the largest numbers: near 1460 neighbouring
// floats are about 0.00012 apart, so 0.001 leaves room for a few roundings. The smaller fields are
// held tighter.
void expectClose(const Particle& got, const Particle& want, const char* what, std::size_t index) {
    const float tol = 1e-3f;
    EXPECT_NEAR(got.x, want.x, tol) << what << " particle " << index;
    EXPECT_NEAR(got.y, want.y, tol) << what << " particle " << index;
    EXPECT_NEAR(got.vx, want.vx, tol) << what << " particle " << index;
    EXPECT_NEAR(got.vy, want.vy, tol) << what << " particle " << index;
    EXPECT_NEAR(got.radius, want.radius, 1e-5f) << what << " particle " << index;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what << " particle " << index;
    EXPECT_NEAR(got.phase, want.phase, 1e-5f) << what << " particle " << index;
}

SceneStep stillStep(ImVec2 min, ImVec2 max, float scale, int count) {
    SceneStep step;
    step.min = min;
    step.max = max;
    step.scale = scale;
    step.count = count;
    step.frameDelta = 0; // no motion: only count changes, wrapping and replacement
    return step;
}

} // namespace

// Exact equality is right here because dividing a 24-bit integer by a power of two rounds nothing.
// The 2000 draws also carry the generator through several refills of its 624-word state.
TEST(SceneRandom, UniformIsTheTopTwentyFourBitsOfTheFixedStartGenerator) {
    EXPECT_EQ(sceneRandomStart, 12648430u);
    SceneState state;
    std::mt19937 reference(12648430u);
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t next = reference();
        const float u = sceneUniform(state);
        ASSERT_EQ(u, static_cast<float>(next >> 8) / 16777216.0f) << "draw " << i;
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(SceneLayout, InitialFieldIsTheSameOnEveryStart) {
    struct Case {
        ImVec2 min, max;
        float scale;
        int count;
    };
    const Case cases[] = {
        {{0, 0}, {980, 640}, 1.0f, 90},
        {{12, 40}, {1460, 960}, 1.5f, 220},
        {{0, 0}, {640, 480}, 2.0f, 20},
    };
    for (const Case& c : cases) {
        SceneState first;
        SceneState second;
        fitParticleCount(first, c.count, c.min, c.max, c.scale);
        fitParticleCount(second, c.count, c.min, c.max, c.scale);
        ASSERT_EQ(first.particles.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(first.particles, second.particles);

        // Restarted for each case, because each fresh SceneState also begins at the first draw.
        ReferenceField ref;
        for (std::size_t i = 0; i < first.particles.size(); ++i) {
            const Particle& p = first.particles[i];
            expectClose(p, ref.spawn(c.min, c.max, c.scale, false), "initial", i);
            EXPECT_GE(p.x, c.min.x);
            EXPECT_LT(p.x, c.max.x);
            EXPECT_GE(p.y, c.min.y);
            EXPECT_LT(p.y, c.max.y);
            EXPECT_GE(p.z, 0.35f);
            EXPECT_LE(p.z, 1.0f);
        }
    }
}

TEST(SceneLayout, FirstStepFillsTheFieldWithoutMovingIt) {
    const ImVec2 min(0, 0), max(980, 640);
    SceneState state;
    stepScene(state, stillStep(min, max, 1.0f, 90));
    ReferenceField ref;
    ASSERT_EQ(state.particles.size(), 90u);
    for (std::size_t i = 0; i < state.particles.size(); ++i)
        expectClose(state.particles[i], ref.spawn(min, max, 1.0, false), "first step", i);
}

TEST(SceneTimeStep, IsCappedAtFiftyMillisecondsTimesTheSpeed) {
    struct Case {
        float delta, speed, expected;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 0.15f}, {0.016f, 1.0f, 0.016f}, {0.05f, 2.0f, 0.1f},  {0.2f, 0.2f, 0.01f},
        {0.0f, 1.0f, 0.0f},  {0.03f, 3.0f, 0.09f},   {60.0f, 1.0f, 0.05f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sceneTimeStep(c.delta, c.speed), c.expected, 1e-6f)
            << c.delta << " s at speed " << c.speed;
}

TEST(SceneTimeStep, LongFrameGapMovesParticlesByTheCappedStep) {
    struct Case {
        float scale;
        double time;
        float speed, delta, dt;
    };
    const Case cases[] = {
        {1.0f, 2.0, 3.0f, 1.0f, 0.15f},
        {2.0f, 17.25, 3.0f, 1.0f, 0.15f},
        {1.0f, 0.5, 1.0f, 0.02f, 0.02f},
    };
    const ImVec2 min(0, 0), max(980, 640);
    for (const Case& c : cases) {
        const Particle start{400, 300, 4, 20, 1.5f, 0.8f, 0.3f};
        SceneState state;
        state.particles = {start};
        SceneStep step = stillStep(min, max, c.scale, 1);
        step.time = c.time;
        step.speed = c.speed;
        step.frameDelta = c.delta;
        EXPECT_NEAR(stepScene(state, step), c.dt, 1e-6f);
        ASSERT_EQ(state.particles.size(), 1u);
        const Particle& p = state.particles[0];
        // Sway is a sideways velocity added for this step only, so vx must stay 4. In the first
        // row it is 6 x sin(1.5), about 5.98, which puts x near 400 + 9.98 x 0.15 = 401.5.
        const double sway = 6.0 * c.scale * std::sin(0.6 * c.time + 0.3);
        EXPECT_NEAR(p.y, 300 + 20 * c.dt, 1e-3) << "time " << c.time;
        EXPECT_NEAR(p.x, 400 + (sway + 4) * c.dt, 1e-3) << "time " << c.time;
        EXPECT_EQ(p.vx, start.vx);
        EXPECT_EQ(p.vy, start.vy);
        EXPECT_EQ(p.phase, start.phase);
    }
}

TEST(SceneCount, LoweringDropsTheTailAndRaisingAppendsNewParticles) {
    const ImVec2 min(0, 0), max(980, 640);
    SceneState state;
    stepScene(state, stillStep(min, max, 1.0f, 220));
    const std::vector<Particle> full = state.particles;
    ASSERT_EQ(full.size(), 220u);

    stepScene(state, stillStep(min, max, 1.0f, 20));
    ASSERT_EQ(state.particles.size(), 20u);
    EXPECT_EQ(state.particles, std::vector<Particle>(full.begin(), full.begin() + 20));

    // Growing again continues the generator where the first 220 left it.
    stepScene(state, stillStep(min, max, 1.0f, 90));
    ASSERT_EQ(state.particles.size(), 90u);
    EXPECT_EQ(std::vector<Particle>(state.particles.begin(), state.particles.begin() + 20),
              std::vector<Particle>(full.begin(), full.begin() + 20));
    // The reference has to use up the first 220 particles, 1540 draws, before it lines up with
    // index 20: the dropped tail does not come back, and new particles take the draws that follow.
    ReferenceField ref;
    for (int i = 0; i < 220; ++i) ref.spawn(min, max, 1.0, false);
    for (std::size_t i = 20; i < 90; ++i)
        expectClose(state.particles[i], ref.spawn(min, max, 1.0, false), "grown", i);
}

TEST(SceneCount, TargetIsClampedToZeroThroughFourHundred) {
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 1}, {400, 400}, {401, 400}, {1000, 400}};
    for (const auto& c : cases) {
        SceneState state;
        fitParticleCount(state, c[0], ImVec2(0, 0), ImVec2(800, 600), 1.0f);
        EXPECT_EQ(state.particles.size(), static_cast<std::size_t>(c[1])) << "count " << c[0];
    }
}

TEST(SceneEdges, ParticlesWrapSidewaysAndReturnAboveTheTop) {
    // Rectangle (100, 50)-(900, 650) at scale 2: the margin is 24 px and the re-entry 20 px.
    const ImVec2 min(100, 50), max(900, 650);
    const float s = 2.0f;
    struct Case {
        float x, y;
        float wantX, wantY;
        bool replaced;
    };
    // Wrapping re-enters 20 px outside the opposite edge, which is inside the 24 px margin, so the
    // particle is not sent straight back. For the first row the limit is 100 - 24 = 76, so 75.5
    // wraps to 900 + 20 = 920. A replaced row ignores wantX and wantY.
    const Case cases[] = {
        {75.5f, 300, 920, 300, false},  // more than 24 px past the left edge
        {77.0f, 300, 77, 300, false},   // 23 px past: stays
        {924.5f, 410, 80, 410, false},  // more than 24 px past the right edge
        {923.0f, 410, 923, 410, false}, // 23 px past: stays
        {500, 674.5f, 0, 0, true},      // more than 24 px below the bottom
        {500, 673.0f, 500, 673, false}, // 23 px below: stays
        {500, 10, 500, 10, false},      // above the top: keeps falling
    };
    for (const Case& c : cases) {
        SceneState state;
        state.particles = {Particle{c.x, c.y, 3, 12, 1, 0.7f, 1.0f}};
        stepScene(state, stillStep(min, max, s, 1));
        ASSERT_EQ(state.particles.size(), 1u);
        const Particle& p = state.particles[0];
        if (c.replaced) {
            // The state already holds its one particle, so the replacement uses the generator's
            // first seven draws, the same as a new reference.
            ReferenceField ref;
            expectClose(p, ref.spawn(min, max, s, true), "replacement", 0);
            EXPECT_LE(p.y, min.y - 4 * s);
            EXPECT_GE(p.y, min.y - 40 * s);
        } else {
            EXPECT_FLOAT_EQ(p.x, c.wantX) << "from " << c.x << ", " << c.y;
            EXPECT_FLOAT_EQ(p.y, c.wantY) << "from " << c.x << ", " << c.y;
            EXPECT_EQ(p.vx, 3.0f);
        }
    }
}

TEST(SceneMouse, PushesNearbyParticlesAwayFromTheCursor) {
    const ImVec2 min(0, 0), max(800, 600), mouse(400, 300);
    struct Case {
        float scale;
        float dx, dy;
        bool active;
        bool pushed;
    };
    // Reach is 120 px times the scale and the push fades to zero there, so 120 at scale 1 and 245
    // at scale 2 stay still while 150 at scale 2 moves. At 0.005 px there is no usable direction,
    // and the particle is left alone.
    const Case cases[] = {
        {1, 60, 0, true, true},      {1, 30, -40, true, true}, {1, -100, 0, true, true},
        {1, 119, 0, true, true},     {1, 120, 0, true, false}, {1, 130, 10, true, false},
        {1, 0.005f, 0, true, false}, {1, 60, 0, false, false}, {2, 150, 0, true, true},
        {2, 0, -230, true, true},    {2, 245, 0, true, false},
    };
    for (const Case& c : cases) {
        SceneState state;
        // No drift and sin(0.6 x 0 + 0) = 0: only the push moves it.
        state.particles = {Particle{mouse.x + c.dx, mouse.y + c.dy, 0, 0, 1, 1, 0}};
        SceneStep step = stillStep(min, max, c.scale, 1);
        // The expected push below uses 0.02 as the whole step, so it relies on SceneStep's default
        // speed being 1.
        step.frameDelta = 0.02f;
        step.mouseActive = c.active;
        step.mouse = mouse;
        stepScene(state, step);
        const Particle& p = state.particles[0];
        double wantX = mouse.x + c.dx;
        double wantY = mouse.y + c.dy;
        if (c.pushed) {
            const double d = std::hypot(double(c.dx), double(c.dy));
            const double reach = 120.0 * c.scale;
            // Dividing by d turns the offset into a direction of length 1. For an offset of 60 at
            // scale 1 the push is 0.5 x 0.5 x 90 x 0.02 = 0.45 px.
            const double f = (1 - d / reach) * (1 - d / reach) * 90.0 * c.scale * 0.02 / d;
            wantX += c.dx * f;
            wantY += c.dy * f;
            // Needed for the offset of 119, where the push is only about 0.000125 px, hardly more
            // than the 0.0001 tolerance of the checks below.
            EXPECT_GT(std::hypot(p.x - mouse.x, p.y - mouse.y), d) << c.dx << ", " << c.dy;
        }
        EXPECT_NEAR(p.x, wantX, 1e-4) << c.dx << ", " << c.dy << " scale " << c.scale;
        EXPECT_NEAR(p.y, wantY, 1e-4) << c.dx << ", " << c.dy << " scale " << c.scale;
    }
}

// The rectangle is half open: the corner at min counts as inside, while x = 810 or y = 620 is
// already outside.
TEST(SceneMouse, ActiveOnlyWhenOnValidAndInside) {
    const ImVec2 min(10, 20), max(810, 620);
    struct Case {
        bool on, valid;
        ImVec2 mouse;
        bool active;
    };
    const Case cases[] = {
        {true, true, {400, 300}, true},       {false, true, {400, 300}, false},
        {true, false, {400, 300}, false},     {true, true, {10, 20}, true},
        {true, true, {9.5f, 300}, false},     {true, true, {400, 19}, false},
        {true, true, {810, 300}, false},      {true, true, {400, 620}, false},
        {true, true, {809.5f, 619.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneMouseActive(c.on, c.valid, c.mouse, min, max), c.active)
            << c.on << c.valid << " at " << c.mouse.x << ", " << c.mouse.y;
}
