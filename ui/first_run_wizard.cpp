/*
 * Shows the first-run dialog, which offers a language and a usage preset, and ends the first run
 * on any answer. drawFirstRunWizard is called every frame: it opens the popup once, then draws it
 * while beginModal reports it open. gWizard carries the state between frames. The usage buttons
 * and Skip both end in finish, which clears the setting and closes the modal.
 */
#include "ui/first_run_wizard.h"

#include "ui/shell_state.h"
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweaks_model.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/tweak_texts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstdio>

namespace {

constexpr const char* kWizardId = "##wizard";

// The usage buttons, in their order on the row; the index is also the one in the button's id.
struct Usage {
    const char* english;
    const char* french;
    int style;
    TweakPreset preset;
};
constexpr Usage kUsages[] = {
    {"Work / laptop", "Travail / portable", kPillSecondary, TweakPreset::Safe},
    {"Balanced", "Équilibré", kPillPrimary, TweakPreset::Balanced},
    {"Gaming", "Jeu", kPillSecondary, TweakPreset::Aggressive},
};
// Taken from the table, so a new usage gets its button and widens the row without further edits.
constexpr int kUsageCount = static_cast<int>(sizeof(kUsages) / sizeof(kUsages[0]));

constexpr float kTextWidth = 400;
constexpr float kUsageWidth = 128, kUsageHeight = 40, kUsageGap = 10;
// Three buttons and two gaps: 3 x 128 + 2 x 10 = 404, before scaling. The note under the buttons
// wraps at this width.
constexpr float kRowWidth = kUsageCount * kUsageWidth + (kUsageCount - 1) * kUsageGap;

struct WizardState {
    bool opened = false;        // the popup has been opened in this run
    bool languageTaken = false; // `language` was read from currentLanguage
    int language = 0;
};
WizardState gWizard;

// Any answer ends the first run; the settings watch writes the flag.
void finish() {
    settings().firstRun = false;
    closeModal();
}

// Loads the preset into the model and announces it. Without a model the answer still ends the
// first run.
void chooseUsage(tweaks::Model* model, const Usage& usage) {
    if (model) {
        model->loadPreset(usage.preset);
        tweakui::show(tweakui::presetToast(usage.preset));
    }
    finish();
}

} // namespace

bool firstRunWizardOpened() {
    return gWizard.opened;
}

void resetFirstRunWizard() {
    // Clears both flags, so the popup can open again if firstRun is still set, and the language is
    // read afresh.
    gWizard = WizardState{};
}

void drawFirstRunWizard(tweaks::Model* model, bool holdBack) {
    // `opened` keeps OpenPopup from being called again on later frames. holdBack merely delays the
    // opening: the flag stays false, so a later frame can still do it.
    if (settings().firstRun && !holdBack && !gWizard.opened) {
        ImGui::OpenPopup(kWizardId);
        gWizard.opened = true;
    }
    if (!beginModal(kWizardId, ImVec2(28, 26))) return;
    // Read once, on the first frame drawn; after that the segmented control owns the value.
    if (!gWizard.languageTaken) {
        gWizard.language = currentLanguage();
        gWizard.languageTaken = true;
    }

    modalTitle(uiTextPair("Welcome to Varnhold", "Bienvenue dans Varnhold"), 19);
    modalBody(uiTextPair("Pick your language and how you use this PC. You can change everything later.",
                         "Choisissez votre langue et l'usage de ce PC. Vous pourrez tout changer ensuite."),
              kTextWidth);
    modalSpace(4);

    const char* names[languageCount];
    for (int i = 0; i < languageCount; ++i) names[i] = languageName(i);
    if (segmented("##wizlang", names, languageCount, &gWizard.language, kTextWidth * uiScale))
        setLanguage(gWizard.language);
    modalSpace(4);

    modalText(fontSemibold, 13.5f, 0.85f,
              uiTextPair("How do you use this PC?", "Comment utilisez-vous ce PC ?"));
    const Usage* chosen = nullptr;
    for (int i = 0; i < kUsageCount; ++i) {
        if (i > 0) modalButtonGap();
        char label[64];
        // ImGui takes the id from the part after "###", so a button keeps its identity when the
        // language changes its label.
        std::snprintf(label, sizeof(label), "%s###wz%d", uiTextPair(kUsages[i].english, kUsages[i].french),
                      i);
        if (modalButton(label, ImVec2(kUsageWidth, kUsageHeight), kUsages[i].style)) chosen = &kUsages[i];
    }
    // Acted on after the loop, so the whole row is drawn before finish closes the modal.
    if (chosen) chooseUsage(model, *chosen);

    pushModalWrap(kRowWidth);
    modalText(fontRegular, 12, 0.42f,
              uiTextPair("Nothing is written until you press Apply on the Tweaks page.",
                         "Rien n'est écrit tant que vous n'appuyez pas sur Appliquer dans Réglages."));
    popModalWrap();
    // Skip and the cancel key end the first run without loading a preset.
    if (modalButton(uiTextPair("Skip###wzs", "Passer###wzs"), ImVec2(100, 34), kPillGhost) ||
        modalCancelKey())
        finish();
    // Reached on every path where beginModal returned true, including the frame that closes the
    // dialog; the early return above must stay the one way round it.
    endModal();
}
