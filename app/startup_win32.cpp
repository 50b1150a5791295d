#include "app/startup.h"

#include "app/shell_state.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/frame.h"

void startupInitialisation(void* window, float scaledCornerRadius) {
    appWindow = window;
    cornerRadius = scaledCornerRadius;
    loadSettings();
    frameServices().saveSettings = [] { return saveSettings(); };
    frameServices().applyLaunchAtStartup = [](bool on) { return applyLaunchAtStartup(on); };
    // The first frames fade the interface in.
    setAnimValue("##winalpha", 0.0f);
}
