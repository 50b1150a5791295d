#include "ui/frame.h"

#include "ui/shell_state.h"
#include "ui/window_chrome.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/background_scene.h"
#include "ui/contrast.h"
#include "ui/icons.h"
#include "ui/language.h"
#include "ui/logo_mark.h"
#include "ui/modal_layer.h"
#include "ui/primitives.h"
#include "ui/settings_system.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/update_ui.h"
#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// How much of the background scene shows in higher contrast.
constexpr float kContrastSceneAlpha = 0.35f;

struct PageInfo {
    int titleId;
    int subtitleId;
    int icon;
    void (*draw)(float width); // null until the page exists
};

PageInfo kPages[pageCount] = {
    {txt::PageDashboard, txt::PageDashboardSubtitle, 1, nullptr},
    {txt::PageCleaner, txt::PageCleanerSubtitle, 2, nullptr},
    {txt::PageTweaks, txt::PageTweaksSubtitle, 3, nullptr},
    {txt::PageNetwork, txt::PageNetworkSubtitle, 4, nullptr},
    {txt::PageStartup, txt::PageStartupSubtitle, 28, nullptr},
    {txt::PageTools, txt::PageToolsSubtitle, 29, nullptr},
    {txt::PageSystemInfo, txt::PageSystemInfoSubtitle, 24, nullptr},
    {txt::PageSettings, txt::PageSettingsSubtitle, 5, nullptr},
};

constexpr float kSidebarWidth = 212.0f;

// What one job of the settings watch did; a failed write is not retried (a failed save leaves
// the file as it was until the next change saves again).
struct WatchWrites {
    bool saved = false;
    bool launchApplied = false;
};

struct FrameState {
    int page = 0;
    double switchTime = 0.0;
    // Settings watch.
    bool watching = false;
    std::string lastSignature;
    double settingsChangeTime = -1.0;
    bool lastLaunchAtStartup = false;
    jobs::Job<WatchWrites> writes;
    // GUI time of the latest sampling step; negative until the first one.
    double lastSampleTime = -1.0;
    // The window's fade in the last frame drawn (1: fully shown).
    float windowFade = 1.0f;
};
FrameState gFrame;
FrameServices gServices;

ImU32 rgba(float r, float g, float b, float a) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}

// One sidebar entry: an invisible button with eased hover and selection.
bool navigationItem(const char* id, ImVec2 pos, ImVec2 size, const char* label, int icon, bool selected) {
    ImGui::SetCursorPos(pos);
    const bool clicked = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiID item = ImGui::GetItemID();
    const float h = animateTo(animId(item, "h"), hovered ? 1.0f : 0.0f, 14);
    const float s = animateTo(animId(item, "s"), selected ? 1.0f : 0.0f, 12);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (h > 0) list->AddRectFilled(min, max, tintColor(0.03f * h * (1 - s)), 9 * uiScale);
    const ImU32 c = mixColors(warmText(0.46f + 0.35f * h, 1), accentLight(1), s);
    const float cy = (min.y + max.y) * 0.5f;
    drawIcon(list, icon, ImVec2(min.x + 22 * uiScale, cy), 16 * uiScale, c, 1.5f * uiScale);
    const ImVec2 textSize = measureText(fontSemibold, 14, label);
    drawText(list, fontSemibold, 14, ImVec2(min.x + (42 + 2 * s) * uiScale, cy - textSize.y * 0.5f), c,
             label);
    return clicked;
}

void drawSidebar(ImDrawList* list, float height, double now) {
    const float s = uiScale;
    const float line = std::max(1.0f, s);
    const float side = kSidebarWidth * s;

    list->AddRectFilled(ImVec2(0, 0), ImVec2(side, height), rgba(0.045f, 0.03f, 0.08f, 0.82f));
    list->AddRectFilledMultiColor(ImVec2(side - line, 0), ImVec2(side, height), accentLight(0.3f),
                                  accentLight(0.3f), accentLight(0.04f), accentLight(0.04f));

    drawLogoMark(list, ImVec2(34 * s, 39 * s), 24 * s, 0.8f, systemAnimations() ? now : 0.0);
    const char* brand = "VARNHOLD";
    drawSpacedText(list, fontBold, 19, ImVec2(58 * s, 24 * s), warmText(0.97f, 1), brand, 3);
    const float brandWidth = spacedTextWidth(fontBold, 19, brand, 3);
    drawSpacedText(list, fontSemibold, 9.5f, ImVec2(58 * s + brandWidth + 8 * s, 31 * s), accentLight(1),
                   "DUDUDIVIZ", 2.2f);
    const float phase = static_cast<float>(std::fmod(now, 4.0) / 1.2);
    if (phase < 1 && systemAnimations())
        drawLightSweep(list, ImVec2(54 * s, 22 * s), ImVec2(190 * s, 48 * s), phase, tintColor(0.2f));

    ImGui::SetCursorPos(ImVec2(20 * s, 86 * s));
    sectionLabel("MENU");

    const float y = animateTo("##tabind", 108.0f + 44.0f * static_cast<float>(gFrame.page), 16) * s;
    list->AddRectFilled(ImVec2(12 * s, y), ImVec2(200 * s, y + 40 * s), accentColor(0.16f), 9 * s);
    list->AddRect(ImVec2(12 * s, y), ImVec2(200 * s, y + 40 * s), accentColor(0.35f), 9 * s, 0, line);
    drawRadialGlow(list, ImVec2(0, y + 20 * s), 30 * s, 26 * s, accentColor(0.6f), accentColor(0), 24);
    list->AddRectFilled(ImVec2(0, y + 11 * s), ImVec2(3 * s, y + 29 * s), accentColor(1), 2 * s);

    for (int i = 0; i < pageCount; ++i) {
        char id[24];
        std::snprintf(id, sizeof(id), "##nav%d", i);
        const bool selected = i == gFrame.page;
        if (navigationItem(id, ImVec2(12 * s, (108.0f + 44.0f * static_cast<float>(i)) * s),
                           ImVec2(188 * s, 40 * s), uiText(kPages[i].titleId), kPages[i].icon, selected) &&
            !selected)
            switchPage(i);
    }
}

void drawPageArea(ImVec2 display, double now) {
    const float s = uiScale;
    // A new page slides and fades in, unless the system's animations are off.
    const float k = systemAnimations()
                        ? std::clamp(static_cast<float>((now - gFrame.switchTime) / 0.3), 0.0f, 1.0f)
                        : 1.0f;
    const float f = 1 - (1 - k) * (1 - k) * (1 - k);
    const float top = (96 + 12 * (1 - f)) * s;
    char id[24];
    std::snprintf(id, sizeof(id), "##page%d", gFrame.page);
    ImGui::SetCursorPos(ImVec2(240 * s, top));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14 * s, 14 * s));
    if (ImGui::BeginChild(id, ImVec2(display.x - 14 * s - 240 * s, display.y - 14 * s - top),
                          ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground)) {
        if (kPages[gFrame.page].draw) {
            kPages[gFrame.page].draw(ImGui::GetContentRegionAvail().x - 14 * s);
            ImGui::Dummy(ImVec2(0, 4 * s));
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
}

void drawMainScreen(ImVec2 display, double now, const ui::Models& models) {
    const float s = uiScale;
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawSidebar(list, display.y, now);

    const PageInfo& page = kPages[gFrame.page];
    drawText(list, fontBold, 22, ImVec2(240 * s, 18 * s), warmText(0.97f, 1), uiText(page.titleId));
    drawText(list, fontRegular, 13, ImVec2(240 * s, 50 * s), warmText(0.48f, 1), uiText(page.subtitleId));
    const float side = kSidebarWidth * s;
    list->AddRectFilledMultiColor(ImVec2(side, 80 * s), ImVec2(display.x, 80 * s + std::max(1.0f, s)),
                                  tintColor(0.07f), tintColor(0), tintColor(0), tintColor(0.07f));
    updui::drawUpdatePill(models.updater, display.x);

    drawPageArea(display, now);
    drawModalLayer(models);
}

// The keyboard focus: a ring in the accent colour around the focused control, shown only once a
// key has moved the focus; a mouse click hides it again (the library's own rule, as in Windows).
void drawFocusRing(ImDrawList* list) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.NavCursorVisible || !g.NavIdIsAlive || g.NavId == 0 || !g.NavWindow) return;
    ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    r.Expand(2 * uiScale);
    list->AddRect(r.Min, r.Max, accentColor(1), 9 * uiScale, 0, 2 * uiScale);
}

void handlePageShortcuts() {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.WantTextInput) return;
    for (int i = 0; i < pageCount; ++i)
        if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(ImGuiKey_1 + i), false)) switchPage(i);
}

// Multiplies the alpha of every vertex in a draw list (truncating).
void fadeDrawList(ImDrawList& list, float alpha) {
    for (ImDrawVert& v : list.VtxBuffer) {
        const auto a =
            static_cast<unsigned>(static_cast<float>((v.col & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT) * alpha);
        v.col = (v.col & ~static_cast<ImU32>(IM_COL32_A_MASK)) | (static_cast<ImU32>(a) << IM_COL32_A_SHIFT);
    }
}

// The window fade for every window drawn so far this frame: the root window, the page's child
// window and whatever popups the pages opened. Applied to the finished vertices, so that parts
// drawn with the theme's own colours fade exactly like the widgets that read the style alpha.
void fadeWindowsDrawnThisFrame(float alpha) {
    if (alpha >= 1.0f) return;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && window->DrawList) fadeDrawList(*window->DrawList, alpha);
}

} // namespace

FrameServices& frameServices() {
    return gServices;
}

int currentPage() {
    return gFrame.page;
}

double pageSwitchTime() {
    return gFrame.switchTime;
}

void switchPage(int index) {
    if (index < 0 || index >= pageCount || index == gFrame.page) return;
    gFrame.page = index;
    gFrame.switchTime = ImGui::GetTime();
}

void resetFrameState() {
    gFrame = FrameState{};
}

void setPageDrawer(int page, void (*draw)(float width)) {
    if (page >= 0 && page < pageCount) kPages[page].draw = draw;
}

double lastSampleTime() {
    return gFrame.lastSampleTime;
}

void runFrameDriver(double now) {
    // The sampling step: on the first frame, then on the first frame at least 0.5 s after the
    // previous step.
    if (gFrame.lastSampleTime < 0.0 || now - gFrame.lastSampleTime >= sampleInterval) {
        if (gServices.monitorSample) gServices.monitorSample(now);
        if (gServices.networkSample) gServices.networkSample(now);
        gFrame.lastSampleTime = now;
    }
    // Quick optimize's completion and the advice toasts.
    if (gServices.monitorTick) gServices.monitorTick(now);
    if (gServices.cleanerTick) gServices.cleanerTick(now);
    if (gServices.toolsTick) gServices.toolsTick(now);
    if (gServices.updaterTick) gServices.updaterTick(now);
    if (gServices.tweaksTick) gServices.tweaksTick(now);
    if (gServices.networkTick) gServices.networkTick(now);
    if (gServices.startupTick) gServices.startupTick(now);
}

std::string settingsSignature() {
    const Settings& v = settings();
    char text[160];
    std::snprintf(text, sizeof(text), "%d%d%d%d%d|%d|%.2f|%d%d|%d|%d|%d%d|%d|%d|%d", v.particles, v.lines,
                  v.mouse, v.glow, v.sweep, v.particleCount, static_cast<double>(v.particleSpeed),
                  v.notifications, v.tray, currentLanguage(), accentIndex(), v.eco, v.dryRun, v.channel,
                  v.firstRun, v.highContrast);
    return text;
}

void watchSettings(double now) {
    const std::string signature = settingsSignature();
    const bool launch = settings().launchAtStartup;
    if (!gFrame.watching) {
        gFrame.watching = true;
        gFrame.lastSignature = signature;
        gFrame.lastLaunchAtStartup = launch;
        return;
    }
    if (signature != gFrame.lastSignature) {
        gFrame.lastSignature = signature;
        gFrame.settingsChangeTime = now;
    }
    // The previous job's outcome; while it runs, what falls due waits for it.
    if (gFrame.writes.valid() && !gFrame.writes.take()) return;
    const bool saveDue = gFrame.settingsChangeTime > 0 && now - gFrame.settingsChangeTime > 0.6;
    const bool launchDue = launch != gFrame.lastLaunchAtStartup;
    if (!saveDue && !launchDue) return;
    if (saveDue) gFrame.settingsChangeTime = -1.0;
    gFrame.lastLaunchAtStartup = launch;
    settingsui::System* system = settingsui::registeredSystem();
    if (!system || !gServices.jobs) return;
    std::optional<SettingsFile> file;
    if (saveDue) file = SettingsFile{settings(), currentLanguage(), accentIndex()};
    std::optional<bool> launchValue;
    if (launchDue) launchValue = launch;
    gFrame.writes = gServices.jobs->start<WatchWrites>([system, file, launchValue](const jobs::StopToken&) {
        WatchWrites done;
        if (file) done.saved = system->saveSettings(*file);
        if (launchValue) done.launchApplied = system->applyLaunchAtStartup(*launchValue);
        return done;
    });
}

bool settingsWritesRunning() {
    return gFrame.writes.valid();
}

void renderFrame() {
    ImGui::Render();
    // While the window fades in or out its texts fade with it; the main loop's clear colour lies
    // under everything drawn.
    if (contrast::active() && gFrame.windowFade >= 1.0f)
        contrast::raiseTextContrast(ImGui::GetDrawData(), ImVec4(0.024f, 0.012f, 0.047f, 1));
}

void drawFrame(const ui::Models& models) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) return;
    applyContrastStyle();
    const double now = ImGui::GetTime();
    // Tab, Shift+Tab, the arrows, Enter and Space reach every control (from the next frame on).
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    runFrameDriver(now);
    watchSettings(now);
    handlePageShortcuts();

    const float fade = animateTo("##winalpha", closeRequested ? 0.0f : 1.0f, closeRequested ? 12.0f : 4.0f);
    if (closeRequested && fade < 0.02f) quitRequested = true;
    gFrame.windowFade = fade;

    const ImVec2 display = io.DisplaySize;
    // Higher contrast dims the scene behind the interface and leaves out the sweep over it.
    const bool higherContrast = contrast::active();
    drawBackgroundScene(ImGui::GetBackgroundDrawList(), ImVec2(0, 0), display,
                        fade * (higherContrast ? kContrastSceneAlpha : 1.0f));

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(display);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    // The fade is applied to the vertices once the windows are drawn (not as a style alpha, which
    // would fade the widgets that read it twice).
    if (ImGui::Begin("##root", nullptr, flags)) {
        drawMainScreen(display, now, models);
        drawWindowButtons(display.x);
        updateWindowDrag();
    }
    ImGui::End();
    fadeWindowsDrawnThisFrame(fade);

    ImDrawList* front = ImGui::GetForegroundDrawList();
    if (!higherContrast) drawSceneSweep(front, ImVec2(0, 0), display, fade * 0.5f);
    drawToasts(display);
    drawFocusRing(front);
    const auto outlineAlpha = static_cast<int>(fade * 60.0f);
    front->AddRect(ImVec2(0.5f, 0.5f), ImVec2(display.x - 0.5f, display.y - 0.5f),
                   IM_COL32(0xB0, 0x8C, 0xFF, outlineAlpha), cornerRadius, 0, 1.0f);
}
