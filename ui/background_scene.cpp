#include "ui/background_scene.h"

#include "ui/animation.h"
#include "ui/shell_state.h"
#include "ui/primitives.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

SceneState processScene;

// Alpha 0..1 to 8 bits, clamped and rounded.
int alphaByte(float alpha) {
    return static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Particles, lines and the sweep are lavender.
ImU32 lavender(float alpha) {
    return IM_COL32(222, 200, 255, alphaByte(alpha));
}

// The accent colour of the top light: channels truncated to 8 bits, alpha rounded. Looked up
// once per frame so a new accent shows on the next frame.
struct AccentPaint {
    int r, g, b;
    AccentPaint() {
        const ImVec4 c = accentVec(1.0f);
        auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
        r = byte(c.x);
        g = byte(c.y);
        b = byte(c.z);
    }
    ImU32 operator()(float alpha) const { return IM_COL32(r, g, b, alphaByte(alpha)); }
};

float sinAt(double x) {
    return static_cast<float>(std::sin(x));
}

void drawTopLight(ImDrawList* list, const SceneFrame& f) {
    const float s = f.scale;
    const float w = f.max.x - f.min.x;
    const float h = f.max.y - f.min.y;
    const float a = std::clamp(f.alpha, 0.0f, 1.0f);
    const double t = f.time;
    const float cx = (f.min.x + f.max.x) * 0.5f;
    const float top = f.min.y;
    const AccentPaint accent;
    const ImU32 clear = accent(0);

    const float pulse = 0.85f + 0.15f * sinAt(1.1 * t);
    drawRadialGlow(list, ImVec2(cx, top), 0.7f * w, 0.9f * h, accent(pulse * 0.14f * a), clear, 72);
    drawRadialGlow(list, ImVec2(cx, top), 0.34f * w, 0.5f * h, accent(pulse * 0.18f * a), clear, 64);
    drawRadialGlow(list, ImVec2(cx, top), 0.12f * w, 0.16f * h, accent(pulse * 0.26f * a), clear, 48);

    for (int i = 0; i < 7; ++i) {
        const auto fi = static_cast<double>(i);
        const float b = static_cast<float>(i - 3);
        const float x0 = cx + 14.0f * s * b;
        const float length = (0.78f + 0.18f * sinAt(fi + 0.5 * t)) * h;
        const float halfWidth = (0.045f + 0.02f * sinAt(2.3 * fi + 0.7 * t)) * w;
        const float endX = x0 + std::tan(0.05f * sinAt(1.9 * fi + 0.35 * t) + 0.13f * b) * length;
        const ImU32 lit = accent((0.055f + 0.035f * sinAt(1.3 * fi + 0.9 * t)) * a);
        const float bottom = top + length;
        drawGradientQuad(list, ImVec2(x0 - 3.0f * s, top), ImVec2(x0, top), ImVec2(endX, bottom),
                         ImVec2(endX - halfWidth, bottom), clear, lit, clear, clear);
        drawGradientQuad(list, ImVec2(x0 + 3.0f * s, top), ImVec2(x0, top), ImVec2(endX, bottom),
                         ImVec2(endX + halfWidth, bottom), clear, lit, clear, clear);
    }

    const float lineHeight = std::max(1.0f, 1.5f * s);
    const ImU32 edge = accent(0.7f * a);
    list->AddRectFilledMultiColor(ImVec2(f.min.x, top), ImVec2(cx, top + lineHeight), clear, edge, edge,
                                  clear);
    list->AddRectFilledMultiColor(ImVec2(cx, top), ImVec2(f.max.x, top + lineHeight), edge, clear, clear,
                                  edge);

    drawRadialGlow(list, ImVec2(cx, f.max.y), 0.6f * w, 0.42f * h, accent(0.1f * a), clear, 56);
}

} // namespace

float sceneUniform(SceneState& state) {
    return static_cast<float>(state.random() >> 8) * (1.0f / 16777216.0f);
}

Particle spawnParticle(SceneState& state, ImVec2 min, ImVec2 max, float scale, bool aboveTop) {
    const float s = scale;
    const float w = max.x - min.x;
    const float h = max.y - min.y;
    Particle p;
    p.z = 0.35f + 0.65f * sceneUniform(state);
    if (aboveTop) {
        p.y = min.y - (4.0f * s + 36.0f * s * sceneUniform(state));
    } else {
        p.y = min.y + h * sceneUniform(state);
    }
    p.x = min.x + w * sceneUniform(state);
    p.vy = (8.0f * s + 18.0f * s * sceneUniform(state)) * p.z;
    p.vx = 10.0f * s * sceneUniform(state) - 5.0f * s;
    p.radius = (0.7f + 1.1f * sceneUniform(state)) * p.z * s;
    p.phase = 2.0f * kPi * sceneUniform(state);
    return p;
}

void fitParticleCount(SceneState& state, int count, ImVec2 min, ImVec2 max, float scale) {
    const auto target = static_cast<std::size_t>(std::clamp(count, 0, maxSceneParticles));
    if (state.particles.size() > target) state.particles.resize(target);
    state.particles.reserve(target);
    while (state.particles.size() < target)
        state.particles.push_back(spawnParticle(state, min, max, scale, false));
}

float sceneTimeStep(float frameDelta, float speed) {
    return std::min(frameDelta, 0.05f) * speed;
}

bool sceneMouseActive(bool mouseOn, bool mouseValid, ImVec2 mouse, ImVec2 min, ImVec2 max) {
    return mouseOn && mouseValid && mouse.x >= min.x && mouse.y >= min.y && mouse.x < max.x &&
           mouse.y < max.y;
}

float stepScene(SceneState& state, const SceneStep& step) {
    const float dt = sceneTimeStep(step.frameDelta, step.speed);
    fitParticleCount(state, step.count, step.min, step.max, step.scale);

    const float s = step.scale;
    const float reach = 120.0f * s;
    const float margin = 12.0f * s;
    const float reentry = 10.0f * s;
    for (Particle& p : state.particles) {
        p.y += p.vy * dt;
        p.x += (6.0f * s * sinAt(0.6 * step.time + p.phase) + p.vx) * dt;
        if (step.mouseActive) {
            const float dx = p.x - step.mouse.x;
            const float dy = p.y - step.mouse.y;
            const float d2 = dx * dx + dy * dy;
            if (d2 < reach * reach) {
                const float d = std::sqrt(d2);
                if (d > 0.01f) {
                    const float fall = 1.0f - d / reach;
                    const float push = fall * fall * 90.0f * s * dt / d;
                    p.x += dx * push;
                    p.y += dy * push;
                }
            }
        }
        if (p.y > step.max.y + margin) {
            p = spawnParticle(state, step.min, step.max, s, true);
            continue;
        }
        if (p.x < step.min.x - margin) {
            p.x = step.max.x + reentry;
        } else if (p.x > step.max.x + margin) {
            p.x = step.min.x - reentry;
        }
    }
    return dt;
}

SceneState& backgroundSceneState() {
    return processScene;
}

void drawParticleLayer(ImDrawList* list, const SceneState& state, const SceneFrame& f, bool lines,
                       bool mouseActive) {
    const float s = f.scale;
    const float h = f.max.y - f.min.y;
    if (h <= 0) return;
    const float a = std::clamp(f.alpha, 0.0f, 1.0f);
    const float top = f.min.y;
    const std::vector<Particle>& ps = state.particles;

    if (lines) {
        const float link = 110.0f * s;
        const float thickness = std::max(1.0f, s);
        for (std::size_t i = 0; i < ps.size(); ++i) {
            const Particle& p = ps[i];
            for (std::size_t j = i + 1; j < ps.size(); ++j) {
                const Particle& q = ps[j];
                const float dx = p.x - q.x;
                const float dy = p.y - q.y;
                const float d2 = dx * dx + dy * dy;
                if (d2 >= link * link) continue;
                const float d = std::sqrt(d2);
                const float depth = std::clamp(((p.y + q.y) * 0.5f - top) / h, 0.0f, 1.0f);
                const float alpha =
                    (1.0f - d / link) * 0.16f * std::min(p.z, q.z) * (0.4f + 0.6f * (1.0f - depth)) * a;
                list->AddLine(ImVec2(p.x, p.y), ImVec2(q.x, q.y), lavender(alpha), thickness);
            }
        }
        if (mouseActive) {
            const float reach = 160.0f * s;
            for (const Particle& p : ps) {
                const float dx = p.x - f.mouse.x;
                const float dy = p.y - f.mouse.y;
                const float d2 = dx * dx + dy * dy;
                if (d2 >= reach * reach) continue;
                const float alpha = (1.0f - std::sqrt(d2) / reach) * 0.35f * p.z * a;
                list->AddLine(ImVec2(p.x, p.y), f.mouse, lavender(alpha), thickness);
            }
        }
    }

    for (const Particle& p : ps) {
        const float twinkle = 0.6f + 0.4f * sinAt(2.2 * f.time + p.phase);
        const float fade = 0.4f + 0.6f * (1.0f - std::clamp((p.y - top) / h, 0.0f, 1.0f));
        const float b = a * p.z * twinkle * fade;
        const ImVec2 centre(p.x, p.y);
        drawRadialGlow(list, centre, 6.0f * p.radius, 6.0f * p.radius, lavender(0.16f * b), lavender(0), 16);
        list->AddCircleFilled(centre, p.radius, lavender(0.9f * b), 10);
    }
}

void drawSweepLayer(ImDrawList* list, bool on, const SceneFrame& f) {
    if (!on || f.alpha <= 0.001f) return;
    const double cycle = std::fmod(f.time, 6.5) / 3.2;
    if (cycle < 0 || cycle >= 1) return;
    const auto c = static_cast<float>(cycle);
    const float s = f.scale;
    const float h = f.max.y - f.min.y;
    const float w = f.max.x - f.min.x;
    const float cx = (f.min.x + f.max.x) * 0.5f;
    const float left = f.min.x;
    const float right = f.max.x;
    const float band = 140.0f * s;
    const float y = f.min.y + (1.0f - (1.0f - c) * (1.0f - c)) * (h + band);
    const float o = std::sin(kPi * c) * f.alpha;
    const ImU32 clear = lavender(0);

    const ImU32 soft = lavender(std::min(0.045f * o, 1.0f));
    drawGradientQuad(list, ImVec2(left, y - band), ImVec2(cx, y - band), ImVec2(cx, y), ImVec2(left, y),
                     clear, clear, soft, clear);
    drawGradientQuad(list, ImVec2(cx, y - band), ImVec2(right, y - band), ImVec2(right, y), ImVec2(cx, y),
                     clear, clear, clear, soft);

    const float lineHeight = std::max(1.0f, 1.2f * s);
    const ImU32 bright = lavender(std::min(0.35f * o, 1.0f));
    drawGradientQuad(list, ImVec2(left, y), ImVec2(cx, y), ImVec2(cx, y + lineHeight),
                     ImVec2(left, y + lineHeight), clear, bright, bright, clear);
    drawGradientQuad(list, ImVec2(cx, y), ImVec2(right, y), ImVec2(right, y + lineHeight),
                     ImVec2(cx, y + lineHeight), bright, clear, clear, bright);

    drawRadialGlow(list, ImVec2(cx, y), 0.18f * w, 18.0f * s, lavender(std::min(0.06f * o, 1.0f)), clear, 40);
}

void drawSceneLayers(ImDrawList* list, SceneState& state, const Settings& options, const SceneFrame& frame) {
    if (frame.max.x <= frame.min.x || frame.max.y <= frame.min.y) return;
    const float a = std::clamp(frame.alpha, 0.0f, 1.0f);
    const float h = frame.max.y - frame.min.y;

    list->AddRectFilled(frame.min, frame.max, IM_COL32(6, 3, 12, 255));
    const auto ga = static_cast<int>(a * 255.0f);
    list->AddRectFilledMultiColor(frame.min, frame.max, IM_COL32(32, 15, 62, ga), IM_COL32(32, 15, 62, ga),
                                  IM_COL32(8, 4, 17, ga), IM_COL32(8, 4, 17, ga));

    if (options.glow) drawTopLight(list, frame);

    if (options.particles) {
        SceneStep step;
        step.min = frame.min;
        step.max = frame.max;
        step.scale = frame.scale;
        step.time = frame.time;
        step.frameDelta = frame.frameDelta;
        step.speed = options.particleSpeed;
        step.count = options.particleCount;
        step.mouseActive =
            sceneMouseActive(options.mouse, frame.mouseValid, frame.mouse, frame.min, frame.max);
        step.mouse = frame.mouse;
        stepScene(state, step);
        drawParticleLayer(list, state, frame, options.lines, step.mouseActive);
    }

    drawSweepLayer(list, options.sweep, frame);

    list->AddRectFilledMultiColor(ImVec2(frame.min.x, frame.max.y - 0.35f * h), frame.max,
                                  IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 150),
                                  IM_COL32(0, 0, 0, 150));
}

namespace {

SceneFrame liveFrame(ImVec2 min, ImVec2 max, float alpha) {
    const ImGuiIO& io = ImGui::GetIO();
    SceneFrame f;
    f.min = min;
    f.max = max;
    f.alpha = alpha;
    f.time = ImGui::GetTime();
    f.frameDelta = io.DeltaTime;
    f.scale = uiScale;
    f.mouseValid = ImGui::IsMousePosValid(&io.MousePos);
    f.mouse = io.MousePos;
    if (!systemAnimations()) {
        // The system's animations are off: one still picture, whatever the time or the mouse.
        f.time = 0.0;
        f.frameDelta = 0.0f;
        f.mouseValid = false;
    }
    return f;
}

} // namespace

void drawBackgroundScene(ImDrawList* list, ImVec2 min, ImVec2 max, float alpha) {
    if (systemAnimations()) {
        drawSceneLayers(list, processScene, settings(), liveFrame(min, max, alpha));
        return;
    }
    Settings still = settings();
    still.sweep = false;
    drawSceneLayers(list, processScene, still, liveFrame(min, max, alpha));
}

void drawSceneSweep(ImDrawList* list, ImVec2 min, ImVec2 max, float alpha) {
    drawSweepLayer(list, settings().sweep && systemAnimations(), liveFrame(min, max, alpha));
}
