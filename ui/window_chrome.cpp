#include "ui/window_chrome.h"

#include "ui/shell_state.h"
#include "storage/settings.h"
#include "ui/widgets.h"

#include <imgui.h>

namespace {

struct DragState {
    bool dragging = false;
    int startCursorX = 0, startCursorY = 0;
    int startWindowX = 0, startWindowY = 0;
};
DragState gDrag;

} // namespace

void drawWindowButtons(float displayWidth) {
    const float s = uiScale;
    const ImVec2 size(34 * s, 28 * s);
    ImGui::SetCursorPos(ImVec2(displayWidth - 12 * s - 34 * s * 2 - 4 * s, 12 * s));
    if (iconButton("##minimize", 10, size, 12, false)) minimizeMainWindow(settings().tray);
    ImGui::SetCursorPos(ImVec2(displayWidth - 12 * s - 34 * s, 12 * s));
    if (iconButton("##close", 9, size, 11, true)) closeRequested = true;
}

void updateWindowDrag() {
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && io.MousePos.y >= 0 && io.MousePos.y < 78 * uiScale &&
        !ImGui::IsAnyItemHovered() && !ImGui::IsAnyItemActive()) {
        DragState start;
        if (cursorAndWindowOrigin(start.startCursorX, start.startCursorY, start.startWindowX,
                                  start.startWindowY)) {
            start.dragging = true;
            gDrag = start;
        }
    }
    if (!gDrag.dragging) return;
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        gDrag.dragging = false;
        return;
    }
    int x = 0, y = 0;
    if (cursorPosition(x, y))
        moveMainWindow(gDrag.startWindowX + (x - gDrag.startCursorX),
                       gDrag.startWindowY + (y - gDrag.startCursorY));
}
