// Process-wide shell state shared by the window, the frame root and the background tasks.
#pragma once

// DPI scale of the primary monitor at start (1.0 at 96 DPI); every UI length is multiplied by it.
extern float uiScale;
// Corner radius of the painted window outline in pixels (8 or 12, times uiScale).
extern float cornerRadius;
// The main window (a Windows HWND); null until start-up has created it.
extern void* appWindow;
// The window is fading out; quitRequested follows when the fade has finished.
extern bool closeRequested;
// The main loop ends after the current pass.
extern bool quitRequested;
