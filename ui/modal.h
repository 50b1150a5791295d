// The one way every blocking question of the program is opened and drawn: a centred modal popup
// with a dimmed background, the theme's popup card (colour, rounding and border come from the
// style), a bold title, a wrapped body and a row of pill buttons.
//
//     if (wantsDialog) { riskConfirmOpen = true; }              // anywhere, any time
//     ...
//     openRequestedModal(riskConfirmOpen, "##riskconfirm");     // drawing code, every frame
//     if (beginModal("##riskconfirm", ImVec2(24, 22))) {
//         modalTitle(title, 16);
//         modalBody(text, 360);
//         modalSpace(6);
//         if (modalButton("Cancel###rkc", ImVec2(150, 38), 1)) closeModal();
//         modalButtonGap();
//         if (modalButton("Enable anyway###rke", ImVec2(190, 38), 0)) { ...; closeModal(); }
//         endModal();
//     }
//
// Lengths are unscaled and multiplied by uiScale here. UI thread only.
#pragma once

#include <imgui.h>

#include <string_view>

// When `requested` is set: opens the popup `id` (once) and clears the flag. Call it from the
// same place in the window's id stack as beginModal.
void openRequestedModal(bool& requested, const char* id);

// Pushes the window padding, places the next window at the centre of the main viewport (pivot
// 0.5, 0.5, every frame) and begins the modal popup `id` with no title bar, no moving, automatic
// size and no close button. True while it is open: draw the content, then call endModal. False
// when it is closed; the padding is then already popped and there is nothing to end.
bool beginModal(const char* id, ImVec2 padding);
// Ends the popup and pops the padding.
void endModal();
// Closes the current modal this frame (the button that ends the dialog calls it before endModal).
void closeModal();

// The dialog's title: bold, grey 0.97, at `size` (16 to 19).
void modalTitle(std::string_view text, float size);
// Texts after this wrap at `width` from the content start, until popModalWrap.
void pushModalWrap(float width);
void popModalWrap();
// A line of text at the cursor (wraps inside pushModalWrap).
void modalText(ImFont* font, float size, float grey, std::string_view text);
// The body: regular 13 at grey 0.6, wrapped at `wrapWidth` from the content start.
void modalBody(std::string_view text, float wrapWidth);
// Empty vertical space.
void modalSpace(float height);
// One button of the dialog's row: a pill button (style 0 primary, 1 secondary, 2 ghost). The
// label carries a hidden id suffix ("Cancel###rkc") so the id stays the same in every language.
bool modalButton(const char* label, ImVec2 size, int style, bool busy = false);
// The gap between two buttons of the row (they stand on one line, 10 apart).
void modalButtonGap();
// Esc was pressed in the current modal this frame: the dialog's Cancel or Skip answers it too.
bool modalCancelKey();
