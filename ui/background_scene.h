// The animated scene behind every page: violet gradient, pulsing top light with rays, a field of
// drifting particles joined by faint lines, a light sweep and a bottom vignette.
//
// The particle simulation (the array, its random source, the time step, count changes, edge
// wrapping and the mouse push) is kept apart from the drawing so it can run without a GUI.
#pragma once

#include "storage/settings.h"

#include <imgui.h>

#include <cstdint>
#include <random>
#include <vector>

// One particle: position and speeds in pixels (vy > 0 falls), depth 0.35..1, phase 0..2 pi.
struct Particle {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
    float radius = 0;
    float z = 0;
    float phase = 0;

    bool operator==(const Particle&) const = default;
};

// The generator's fixed start value, so the field looks the same on every start.
inline constexpr std::uint32_t sceneRandomStart = 0x00C0FFEEu;

// The particle array and its random source; the process-wide instance lives for the whole run.
struct SceneState {
    std::vector<Particle> particles;
    std::mt19937 random{sceneRandomStart};
};

// Upper bound of the target particle count (the settings keep it within 20..220).
inline constexpr int maxSceneParticles = 400;

// u in [0, 1): (next 32-bit output >> 8) x 2^-24.
float sceneUniform(SceneState& state);

// A new particle in the rectangle [min, max) at `scale`. Draws seven values in the order z, y, x,
// vy, vx, radius, phase. `aboveTop` places it 4..40 x scale above the top edge (a replacement),
// otherwise anywhere in the rectangle's height (the initial fill).
Particle spawnParticle(SceneState& state, ImVec2 min, ImVec2 max, float scale, bool aboveTop);

// Grows the array with initial-fill particles or drops the excess at the end, for a target of
// clamp(count, 0, 400).
void fitParticleCount(SceneState& state, int count, ImVec2 min, ImVec2 max, float scale);

// The simulated time for a frame: min(frameDelta, 0.05) x speed, so a long pause does not throw
// particles across the window.
float sceneTimeStep(float frameDelta, float speed);

// The mouse takes part when the switch is on and its position is valid and inside [min, max).
bool sceneMouseActive(bool mouseOn, bool mouseValid, ImVec2 mouse, ImVec2 min, ImVec2 max);

// Inputs of one simulation step.
struct SceneStep {
    ImVec2 min;
    ImVec2 max;
    float scale = 1;
    double time = 0;      // GUI time in seconds
    float frameDelta = 0; // seconds since the previous frame
    float speed = 1;      // particle speed setting
    int count = 90;       // particle count setting
    bool mouseActive = false;
    ImVec2 mouse;
};

// Fits the count, then moves every particle: fall, sway and drift, the push away from the mouse,
// replacement of particles below the bottom edge and horizontal wrapping. Returns the time step.
float stepScene(SceneState& state, const SceneStep& step);

// The process-wide particle field used by drawBackgroundScene.
SceneState& backgroundSceneState();

// ---- Drawing ----

// Everything one frame of the scene depends on besides the settings and the particle state.
struct SceneFrame {
    ImVec2 min;
    ImVec2 max;
    float alpha = 1;      // window fade 0..1
    double time = 0;      // GUI time in seconds
    float frameDelta = 0; // seconds since the previous frame
    float scale = 1;      // uiScale
    bool mouseValid = false;
    ImVec2 mouse;
};

// The whole scene for explicit inputs; steps `state` when the particle field is on.
void drawSceneLayers(ImDrawList* list, SceneState& state, const Settings& options, const SceneFrame& frame);
// The connection lines (when `lines` is on, including those to an active mouse) and the
// particles of `state` as they stand; moves nothing.
void drawParticleLayer(ImDrawList* list, const SceneState& state, const SceneFrame& frame, bool lines,
                       bool mouseActive);
// The light sweep at frame.time and frame.alpha; nothing when `on` is false or alpha <= 0.001.
void drawSweepLayer(ImDrawList* list, bool on, const SceneFrame& frame);

// The scene in the rectangle at the window-fade alpha, from the process-wide settings, GUI time,
// frame delta, uiScale and mouse.
void drawBackgroundScene(ImDrawList* list, ImVec2 min, ImVec2 max, float alpha);
// The light sweep alone (the main frame also draws it over everything at half strength).
void drawSceneSweep(ImDrawList* list, ImVec2 min, ImVec2 max, float alpha);
