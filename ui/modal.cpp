/*
 * Wraps Dear ImGui's modal popups with shared placement and scaling. A flag raised elsewhere
 * becomes an OpenPopup call in openRequestedModal, beginModal starts the window, the text and
 * button helpers fill it, and endModal finishes it. While the dialog is open, the pushed padding
 * stays on the style stack until endModal.
 */
#include "ui/modal.h"

#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

void openRequestedModal(bool& requested, const char* id) {
    if (!requested) return;
    ImGui::OpenPopup(id);
    // Left set, the flag would open the popup again each frame, even after the user closed it.
    requested = false;
}

bool beginModal(const char* id, ImVec2 padding) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding.x * uiScale, padding.y * uiScale));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::BeginPopupModal(id, nullptr, flags)) return true;
    // endModal is not called for a closed popup, so the push is undone here.
    ImGui::PopStyleVar();
    return false;
}

void endModal() {
    ImGui::EndPopup();
    ImGui::PopStyleVar();
}

void closeModal() {
    ImGui::CloseCurrentPopup();
}

void modalTitle(std::string_view text, float size) {
    labelText(fontBold, size, 0.97f, text, 1.0f);
}

void pushModalWrap(float width) {
    // With width 360 and uiScale 1.5, text wraps 540 pixels right of the content start.
    ImGui::PushTextWrapPos(ImGui::GetCursorStartPos().x + width * uiScale);
}

void popModalWrap() {
    ImGui::PopTextWrapPos();
}

void modalText(ImFont* font, float size, float grey, std::string_view text) {
    labelText(font, size, grey, text, 1.0f);
}

void modalBody(std::string_view text, float wrapWidth) {
    pushModalWrap(wrapWidth);
    modalText(fontRegular, 13, 0.6f, text);
    popModalWrap();
}

void modalSpace(float height) {
    ImGui::Dummy(ImVec2(0, height * uiScale));
}

bool modalButton(const char* label, ImVec2 size, int style, bool busy) {
    return pillButton(label, ImVec2(size.x * uiScale, size.y * uiScale), style, 0, busy);
}

void modalButtonGap() {
    ImGui::SameLine(0, 10 * uiScale);
}

bool modalCancelKey() {
    // Focus in a child window counts too; key repeat is off, so holding Esc answers once.
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
           ImGui::IsKeyPressed(ImGuiKey_Escape, false);
}
