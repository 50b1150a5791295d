// The tweaks page: category tabs, Apply and Reset, the count line, presets, Undo and the history
// log, the search over all tweaks, the administrator notice, the tweaks in two columns with their
// risk dots, the risky-tweak confirmation and the RAM profile panel. It draws a tweaks::Model and
// calls its operations: its switches edit the model's toggles, and nothing reaches the system
// until the model runs a job. In preview mode a card below the tweaks lists what the next Apply
// would change (a tweaks::PreviewModel, whose reads run on jobs). UI thread only.
#pragma once

#include "tweaks/catalogue.h"
#include "tweaks/preview_changes.h"
#include "tweaks/tweaks_model.h"

#include <string>
#include <string_view>
#include <vector>

// What the page itself remembers between frames: the view, not the tweaks.
struct TweaksPageState {
    int currentCategory = 0;        // 0..6
    double categoryChangedTime = 0; // GUI time of the last category change (the list fades in)
    char searchText[64] = {};       // UTF-8, searched over all seven categories
    bool riskConfirmOpen = false;   // the confirmation should open on the next frame
    int riskCategory = -1;          // the risky tweak the confirmation is about
    int riskIndex = -1;
    bool previewCollapsed = false; // the preview card shows its heading only
};
TweaksPageState& tweaksPageState();
// Back to the state of a fresh process (tests).
void resetTweaksPage();

namespace tweakspage {

struct TweakRef {
    int category = 0;
    int index = 0;
    bool operator==(const TweakRef&) const = default;
};

// The tweak's name, or else its description, contains `text` (ASCII letters compared without case).
bool matchesSearch(std::string_view text, int category, int index);
// What the list shows: the current category's tweaks for an empty search, otherwise every matching
// tweak of the seven categories in category order, then tweak order.
std::vector<TweakRef> listedTweaks(std::string_view searchText, int currentCategory);
// The categories Apply writes: all seven after a preset or profile import, the categories with a
// match while searching (ascending), otherwise the current one.
std::vector<int> applyCategories(bool applyAll, std::string_view searchText, int currentCategory);
// "3 of 8 Games tweaks enabled  ·  2 pending" (the format's words stay English).
std::string countLine(const tweaks::Model& model, int category);
// The row's tooltip: description, risk level and, when needed, the administrator line.
std::string tooltipText(int category, int index);

// The buttons' actions, at GUI time `now`.
void pressApply(tweaks::Model& model, double now);
void pressReset(tweaks::Model& model, double now);
void pressPreset(tweaks::Model& model, TweakPreset preset);
void pressUndo(tweaks::Model& model, double now);
void pressOpenLog(tweaks::Model& model);
void pressRelaunch(tweaks::Model& model);
// A click on a row switched the tweak: a risky tweak switched on goes back off and asks first.
void tweakSwitched(tweaks::Model& model, int category, int index);
// The confirmation's answers.
void confirmRisky(tweaks::Model& model);
void cancelRisky();
// The preview card's heading was clicked: it folds or unfolds.
void togglePreview();

} // namespace tweakspage

// Draws the page at the cursor, `width` pixels wide (page 2 of the main frame). `preview` is the
// preview list the page keeps up to date and shows in preview mode (null: no preview card).
void drawTweaksPage(tweaks::Model& model, tweaks::PreviewModel* preview, float width);
