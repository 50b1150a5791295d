// The per-frame UI root: frame driver, settings watch, page shortcuts, background scene,
// sidebar, page header and area, window chrome, toasts and the window outline.
#pragma once

#include "support/jobs.h"
#include "ui/models.h"

#include <string>

// The pages, in sidebar order (Ctrl+1 .. Ctrl+8).
namespace page {
enum Id : int { Dashboard = 0, Cleaner, Tweaks, Network, Startup, Tools, SystemInfo, Settings };
}
inline constexpr int pageCount = 8;

// Called by the main loop between the library's new-frame and renderFrame, with the models the
// frame hands to what it draws.
void drawFrame(const ui::Models& models);
// Ends the frame with the library's render; in higher contrast every text of its draw data is
// then raised to a readable contrast against what lies under it (contrast::raiseTextContrast).
void renderFrame();

// A page::Id.
void switchPage(int index);
int currentPage();
// GUI time of the last page change.
double pageSwitchTime();

// Seconds between two sampling steps of the frame driver.
inline constexpr double sampleInterval = 0.5;

// Periodic jobs and the polling of background tasks: the sampling step when it is due, then each
// subsystem's tick.
void runFrameDriver(double now);
// GUI time of the latest sampling step (-1 before the first); graphs of sampled values scroll by
// (now - lastSampleTime()) x 2 of a step between samples.
double lastSampleTime();
// Saves settings.ini 0.6 s after the last change and applies launch-at-start-up changes, both
// through the registered settings system side (ui/settings_system.h) on one job of the frame
// services' job service: the save first, then the launch value, with copies of what they write;
// the UI thread only starts the job and folds it in on a later frame. One such job at a time: what
// falls due while one runs is written by the next. Without a system side or a job service nothing
// is persisted.
void watchSettings(double now);
// A job of the settings watch was started and has not yet been folded in.
bool settingsWritesRunning();
// The text the settings watch compares from frame to frame.
std::string settingsSignature();

// The frame driver's steps. The Windows start-up fills these in; a step left empty is skipped
// (headless tests install recording fakes).
struct FrameServices {
    // Frame-driver steps of the subsystems, each given the GUI time: a model's tick, which
    // collects its finished jobs, and the toasts of what it reports.
    void (*monitorTick)(double now) = nullptr;
    void (*cleanerTick)(double now) = nullptr;
    // The tools poller: every tools job's completion, whatever page is shown.
    void (*toolsTick)(double now) = nullptr;
    // The update check's schedule, its toasts and the installer's watch.
    void (*updaterTick)(double now) = nullptr;
    void (*tweaksTick)(double now) = nullptr;
    void (*networkTick)(double now) = nullptr;
    void (*startupTick)(double now) = nullptr;
    // The sampling step's parts, in the order they run every 0.5 s: the live metrics with the
    // health score and the advice, then the latency and throughput.
    void (*monitorSample)(double now) = nullptr;
    void (*networkSample)(double now) = nullptr;
    // The job service the settings watch writes on (null: the watch writes nothing).
    jobs::JobService* jobs = nullptr;
};
FrameServices& frameServices();

// The operation that draws a page into the page area, given the usable width; a page without
// one shows only its header.
void setPageDrawer(int page, void (*draw)(float width));

// Forgets the page, the timers and the settings watch (a new GUI context in tests).
void resetFrameState();
