#include "ui/window_chrome.h"

// The native build has no window and no notification area.
bool trayIconShown() {
    return false;
}
void addTrayIcon() {}
void removeTrayIcon() {}
void onTrayMessage(unsigned int) {}
void minimizeMainWindow(bool) {}
bool cursorAndWindowOrigin(int&, int&, int&, int&) {
    return false;
}
bool cursorPosition(int&, int&) {
    return false;
}
void moveMainWindow(int, int) {}
