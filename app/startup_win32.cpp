#include "app/startup.h"

#include "app/shell_state.h"
#include "cleaner/cleaner.h"
#include "support/jobs.h"
#include "storage/settings.h"
#include "tweaks/apply_run.h"
#include "tweaks/catalogue.h"
#include "tweaks/probes.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/theme.h"
#include "ui/pages/cleaner_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/tweaks_page.h"

namespace {
jobs::JobService processJobs;
} // namespace

jobs::JobService& jobService() noexcept {
    return processJobs;
}

bool shutdownJobs(unsigned boundMs) noexcept {
    return processJobs.shutdown(std::chrono::milliseconds(boundMs));
}

void startupInitialisation(void* window, float scaledCornerRadius) {
    appWindow = window;
    cornerRadius = scaledCornerRadius;
    const SettingsFile loaded = loadSettings();
    setLanguage(loaded.language);
    setAccentIndex(loaded.accent);

    // Every toggle starts as the system's real state, which is also the drift baseline.
    probeAllTweaks();
    setActiveTweakCount(countOn());

    FrameServices& services = frameServices();
    services.saveSettings = [] { return saveSettings(currentLanguage(), accentIndex()); };
    services.applyLaunchAtStartup = [](bool on) { return applyLaunchAtStartup(on); };
    services.cleanerTick = [](double now) { cleaner::cleanerTick(now); };
    services.driftCheck = [](double now) { driftCheck(now); };
    services.pollApplyJob = [](double now) { pollApplyJob(now); };

    // The tweaks page's system side; also reads the current RAM profile from the registry.
    registerTweaksPageSystem();
    setPageDrawer(1, drawCleanerPage);
    setPageDrawer(2, drawTweaksPage);
    registerSettingsPageSystem();
    setPageDrawer(7, drawSettingsPage);

    // The first frames fade the interface in.
    setAnimValue("##winalpha", 0.0f);
}
