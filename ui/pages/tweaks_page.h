// The tweaks page: category tabs, Apply and Reset, the count line, presets, Undo and the history
// log, the search over all tweaks, the administrator notice, the tweaks in two columns with their
// risk dots, the risky-tweak confirmation and the RAM profile panel. Its toggles edit the
// catalogue's `on` fields; nothing reaches the system until an apply run. The system side (apply
// runs, the log in Notepad, the relaunch with administrator rights) comes through
// TweaksPageSystem, which the Windows start-up fills. UI thread only.
#pragma once

#include "tweaks/catalogue.h"

#include <string>
#include <string_view>
#include <vector>

struct TweaksPageSystem {
    // Starts an apply run over whole categories, in the order given (startApplyJob).
    void (*startApply)(const std::vector<int>& categories) = nullptr;
    // A run was started and its result not yet taken.
    bool (*applyRunning)() = nullptr;
    // The category has an undo snapshot, and the snapshot (probed states before its last run).
    bool (*undoAvailable)(int category) = nullptr;
    std::vector<unsigned char> (*undoSnapshot)(int category) = nullptr;
    // Opens the history log in Notepad.
    void (*openHistoryLog)() = nullptr;
    // Starts this program again with administrator rights; true when Windows accepted the start
    // (the user did not decline the prompt).
    bool (*relaunchAsAdmin)() = nullptr;
    // The process has administrator rights (missing: treated as not elevated).
    bool (*isElevated)() = nullptr;
};
void setTweaksPageSystem(const TweaksPageSystem& system);
// Windows-only (tweaks_page_win32.cpp), called once at start-up after the first probe: fills the
// page's and the RAM panel's system sides with the real operations and sets ramSelection to the
// profile the registry holds.
void registerTweaksPageSystem();

struct TweaksPageState {
    int currentCategory = 0;        // 0..6
    double categoryChangedTime = 0; // GUI time of the last category change (the list fades in)
    char searchText[64] = {};       // UTF-8, searched over all seven categories
    bool riskConfirmOpen = false;   // the confirmation should open on the next frame
    int riskCategory = -1;          // the risky tweak the confirmation is about
    int riskIndex = -1;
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
std::string countLine(int category);
// The row's tooltip: description, risk level and, when needed, the administrator line.
std::string tooltipText(int category, int index);

// The buttons' actions.
void pressApply();
void pressReset();
void pressPreset(TweakPreset preset);
void pressUndo();
void pressOpenLog();
void pressRelaunch();
// A click on a row switched the tweak: a risky tweak switched on goes back off and asks first.
void tweakSwitched(int category, int index);
// The confirmation's answers.
void confirmRisky();
void cancelRisky();

} // namespace tweakspage

// Draws the page at the cursor, `width` pixels wide (page 2 of the main frame).
void drawTweaksPage(float width);
