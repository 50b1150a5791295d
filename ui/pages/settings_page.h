// The settings page: the background scene's switches and sliders, preview and eco mode, the update
// channel, the accent colour, profile export and import, the restore of every saved original
// registry value, System Restore and the crash folder, the general switches, the interface
// language, the version line and the update status. It only edits the values in memory; the main
// frame's settings watch writes them. The profile files, the saved-values count and the restore
// are the tweaks model's (setSettingsPageModel); the rest that reaches the system comes through
// SettingsPageSystem, which the Windows start-up fills. UI thread only.
#pragma once

#include <string>
#include <string_view>

namespace tweaks {
class Model;
}

// What the "Updates & links" card shows of the update check's shared snapshot.
struct SettingsUpdateStatus {
    bool checked = false;   // a check has completed
    bool failed = false;    // the last check could not fetch or read the manifest
    bool available = false; // the manifest names a newer version
    std::string version;
    std::string notes;
    std::string announcement;
};

struct SettingsPageSystem {
    // The crash-dump folder, created if needed.
    std::wstring (*crashFolder)() = nullptr;
    // ShellExecuteW "open" on a program name or a folder, shown normally; failures are ignored.
    void (*shellOpen)(const std::wstring& target) = nullptr;
    // Opens a web address (UTF-8) in the browser. The page only passes addresses isWebAddress
    // accepts.
    void (*openWebAddress)(const std::string& addressUtf8) = nullptr;

    // Filled by the subsystems that own them once they register; while null, the page leaves out
    // the "Copy diagnostics" button (diagnosticsText) and the "Updates & links" card
    // (updateSnapshot).
    std::string (*diagnosticsText)() = nullptr;
    SettingsUpdateStatus (*updateSnapshot)() = nullptr;
    void (*startUpdateCheck)(const char* channel) = nullptr; // "stable" or "beta"
    // The link buttons of the "Updates & links" card; null or empty: not configured, no button.
    const char* supportAddress = nullptr;
    const char* whatsNewAddress = nullptr;
};
void setSettingsPageSystem(const SettingsPageSystem& system);
// The tweaks model behind the profile buttons, the saved-values line and the restore (start-up
// registers the process's model); null leaves them without effect.
void setSettingsPageModel(tweaks::Model* model);
// Windows-only (settings_page_win32.cpp), called once at start-up: fills the page's system side
// with the real operations.
void registerSettingsPageSystem();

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

} // namespace settingspage

// Draws the page at the cursor, `width` pixels wide (page 7 of the main frame).
void drawSettingsPage(float width);
