// The updater as the user sees it: the update pill in the page header, the forced-update dialog
// of the modal layer, the toasts of the frame driver's update step and the "Updates & links"
// card's view of the snapshot. Each part is handed the updater::Model it shows; with none (null)
// nothing is drawn and the dialog never opens. UI thread only.
//
//     drawFrame(models);  // the frame draws the pill of models.updater
//     setForcedUpdateDrawer([] { return updui::drawForcedUpdateModal(&model); });  // the modal layer
//     setUpdateRequiredQuery([] { return updui::updateRequired(&model); });
//     frameServices().updaterTick = [](double now) { updui::tickUpdater(model, now); };
#pragma once

#include "ui/settings_system.h"
#include "updater/updater_model.h"

#include <optional>
#include <string>

namespace updui {

// The toast of a program started again because the new version could not take its place, in
// the current language.
const char* notInstalledTitle() noexcept;
const char* notInstalledBody() noexcept;

// The texts of a machine whose administrator installs updates (the policy turns self-updating
// off), in the current language: the pill's label for a newer version and the settings card's
// status line for it.
std::string managedPillLabel(const std::string& version);
std::string managedStatusLine(const std::string& version);

// ---- The pill ----
// The pill is shown while the snapshot offers a newer version or the installer is not idle.
bool pillVisible(const updater::Info& info, int installState);
// "Restart to update" when ready, "Update failed - retry" after a failure, otherwise "Update to "
// followed by the version (downloading shows a spinner in its place). In the current language.
// When the model is managed the pill shows managedPillLabel and a click does nothing.
std::string pillLabel(int installState, const std::string& version);
// Draws the pill at the right of the page header when it is shown, inside the root window;
// `displayWidth` is the width of the title bar area. A click launches the update script and quits
// in the ready state, and starts the download in every other one (so "retry" starts again); a
// click while downloading is ignored.
void drawUpdatePill(updater::Model* model, float displayWidth);

// ---- The forced-update dialog ----
// Opens "##forced" while the snapshot says the update is required and draws it; it cannot be
// dismissed: its buttons update (as the pill does) or quit the program; on a managed machine it
// says that the administrator installs the version and offers only Quit. True while it is up.
// Closed again when a later check no longer requires the update.
bool drawForcedUpdateModal(updater::Model* model);
// The model's snapshot says an update is required (false without a model).
bool updateRequired(updater::Model* model);

// ---- The frame driver's step ----
// model.tick(now, channel setting) and its events as toasts: the announcement ("Varnhold"), an
// "Update available" with the version, and an "Update failed" error with the installer's text.
void tickUpdater(updater::Model& model, double now);

// ---- The settings page ----
// What the "Updates & links" card shows of a snapshot; `managed`: the model's self-update is managed
// by the administrator.
SettingsUpdateStatus settingsStatus(const updater::Info& info, bool managed);
// The hooks the settings system side forwards to: the model's snapshot (nullopt without a model)
// and a check for "stable" or "beta".
std::optional<SettingsUpdateStatus> settingsSnapshot(updater::Model* model);
void settingsCheck(updater::Model* model, const char* channel);

} // namespace updui
