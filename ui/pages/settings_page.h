// The settings page: the background scene's switches and sliders, preview and eco mode, the update
// channel, the accent colour, profile export and import, the restore of every saved original
// registry value, System Restore and the crash folder, the general switches, the interface
// language, the version line and the update status. It only edits the values in memory; the main
// frame's settings watch writes them. The profile files, the saved-values count and the restore
// are the tweaks model's (SettingsPageModels); the rest that reaches the system goes through the
// registered settingsui::System (ui/settings_system.h). UI thread only.
#pragma once

#include "ui/settings_system.h"

#include <string>
#include <string_view>

namespace tweaks {
class Model;
}
namespace network {
class Model;
}

// The models the page works on, handed in by the frame with every draw.
struct SettingsPageModels {
    // Behind the profile buttons, the saved-values line and the restore; null leaves them without
    // effect.
    tweaks::Model* tweaks = nullptr;
    // Its remembered DNS configuration the restore also puts back (and it keeps the button enabled
    // while something is remembered); null leaves DNS out.
    network::Model* network = nullptr;
};

// Back to the state of a fresh process (tests): no restore click pending, and the language
// selection is taken from currentLanguage again on the next draw.
void resetSettingsPage();

namespace settingspage {

// Seconds after a first click on "Restore original values" during which a second click restores.
inline constexpr double restoreConfirmSeconds = 4.0;

// The address starts with exactly "https://" or "http://" (the scheme in lower case).
bool isWebAddress(std::string_view address) noexcept;
// The status line of the "Updates & links" card.
std::string updateStatusLine(const SettingsUpdateStatus& status);
// The version line for a build date as the compiler writes it ("Jan  2 2027", a one-digit day
// padded with a space): "Varnhold v2.6.8 · build Jan 2 2027", every run of spaces made one.
std::string versionLine(std::string_view compilerDate);

} // namespace settingspage

// Draws the page at the cursor, `width` pixels wide (page 7 of the main frame).
void drawSettingsPage(const SettingsPageModels& models, float width);
