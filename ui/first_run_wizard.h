// The first-run wizard: while the setting "firstrun" is still set, a modal greets the user, lets
// them pick the interface language and asks how the PC is used. The answer loads one of the three
// tweak presets into the tweaks model's toggles (pending until Apply on the Tweaks page; nothing
// reaches the system here) and clears the flag, as does Skip; the settings watch then saves it.
// It opens at most once per run, on the first frame it may. UI thread only.
#pragma once

namespace tweaks {
class Model;
}

// Called every frame by the main screen's modal layer (ui/modal_layer.h), inside the root window.
// Opens the wizard when the first-run flag is set, `holdBack` is false (no required update is
// known and no forced-update dialog is up) and it has not been opened in this run; then draws it
// while it is open. The usage buttons load their preset into `model`; with none (null), they only
// clear the first-run flag.
void drawFirstRunWizard(tweaks::Model* model, bool holdBack);

// The wizard has been opened in this run.
bool firstRunWizardOpened();

// Back to a fresh process (tests): not opened, and the language selection is taken from
// currentLanguage again the next time the wizard is drawn.
void resetFirstRunWizard();
