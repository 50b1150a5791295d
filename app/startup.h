// One-time start-up work, after the GPU device and the GUI back ends exist and before the
// window is shown, and the matching shutdown before WinMain returns.
#pragma once

namespace jobs {
class JobService;
}

void startupInitialisation(void* window, float scaledCornerRadius);

// The process's job service. Start-up owns it and hands it to the models it creates; every
// background job of the window goes through it.
jobs::JobService& jobService() noexcept;

// Raises every job's stop flag and joins the jobs, waiting at most `boundMs`; true when every job
// ended. WinMain calls it after the main loop, before the stores and the GUI are torn down.
bool shutdownJobs(unsigned boundMs) noexcept;
