// The window's own caption replacements: minimise and close buttons, the drag strip, and the
// notification-area icon that stands in for the window while it is hidden.
#pragma once

// The two buttons at the top right; called inside the root window with the fade alpha pushed.
void drawWindowButtons(float displayWidth);
// The drag strip along the top edge; called after the buttons, still inside the root window.
void updateWindowDrag();

// Tray icon (icon id 1, tip "Varnhold", callback message WM_APP + 1).
bool trayIconShown();
void addTrayIcon();
void removeTrayIcon();
// The mouse message a tray callback carries in lParam.
void onTrayMessage(unsigned int mouseMessage);

// Platform side of the buttons and the strip.
// Minimise: to the tray (hidden, tray icon added) or to the taskbar.
void minimizeMainWindow(bool toTray);
// Screen cursor position and the window's top-left corner at the start of a drag.
bool cursorAndWindowOrigin(int& cursorX, int& cursorY, int& windowX, int& windowY);
bool cursorPosition(int& x, int& y);
void moveMainWindow(int x, int y);
