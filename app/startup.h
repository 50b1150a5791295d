// One-time start-up work, after the GPU device and the GUI back ends exist and before the
// window is shown, and the matching shutdown before WinMain returns.
#pragma once

namespace jobs {
class JobService;
}
namespace ui {
struct Models;
}

void startupInitialisation(void* window, float scaledCornerRadius);

// The process's models as the main frame hands them to what it draws (filled by
// startupInitialisation).
const ui::Models& frameModels() noexcept;

// The process's job service. Start-up owns it and hands it to the models it creates; every
// background job of the window goes through it.
jobs::JobService& jobService() noexcept;

// Raises every job's stop flag and joins the jobs, waiting at most `boundMs`; true when every job
// ended. WinMain calls it after the main loop, before the stores and the GUI are torn down.
bool shutdownJobs(unsigned boundMs) noexcept;

// The user restarted to update and update.cmd is running: it replaces the program once the
// process has ended, trying for about 30 s, so WinMain ends it sooner than usual.
bool updateSwapStarted() noexcept;

// Loads the XInput library that the GUI library's Win32 back end picks (the first of its list that
// loads) and pins it for the life of the process, so that the back end's Shutdown unloads nothing.
// Call before that back end's Init. False when no XInput library could be loaded or pinned.
bool keepGamepadLibraryLoaded() noexcept;
