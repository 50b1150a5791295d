// Toasts: small cards at the bottom right that tell the user something finished, failed or needs
// attention. Any module posts one with pushToast; the main frame draws them every frame on top of
// everything. UI thread only.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

// Kinds, also the index of the icon drawn on the card's disc.
inline constexpr int toastSuccess = 0;
inline constexpr int toastInformation = 1;
inline constexpr int toastWarning = 2;
inline constexpr int toastError = 3;

// The queue never holds more than this many toasts; a newer one pushes the oldest out at once.
inline constexpr int maxToasts = 4;
// How long a toast stays fully visible unless its poster says otherwise, seconds.
inline constexpr float toastSeconds = 3.6f;
// Seconds of the slide-in and of the fade-out after the visible duration.
inline constexpr float toastEnterSeconds = 0.4f;
inline constexpr float toastExitSeconds = 0.45f;

struct Toast {
    int kind = toastInformation;
    std::string title;
    std::string body;
    double created = 0.0;   // GUI time of posting, seconds
    float duration = 0.0f;  // seconds fully visible, before the fade-out
    float currentY = -1.0f; // smoothed top edge in pixels; -1 until first drawn
};

// Posts a toast (kind 0 success, 1 information, 2 warning, 3 error). With notifications switched
// off in the settings only errors are shown; everything else is dropped.
void pushToast(int kind, const std::string& title, const std::string& body, float seconds);
// The same for plain C strings; a null title or body counts as empty.
void pushToast(int kind, const char* title, const char* body, float seconds);

// Draws the queue on the foreground draw list and drops the toasts whose fade-out has ended.
// Called once per frame after the root window.
void drawToasts(ImVec2 displaySize);

// How one toast looks at a given age, independent of where it stands in the stack.
struct ToastPhase {
    float enter = 0.0f;     // eased slide-in, 0 just posted .. 1 in place
    float exit = 1.0f;      // 1 while fully visible, falling to 0 over the fade-out
    float alpha = 0.0f;     // enter x exit
    float slide = 0.0f;     // unscaled pixels the card stands right of its resting place
    float remaining = 0.0f; // length of the time line, 1 full .. 0 empty
    bool expired = false;   // the fade-out is over
};
ToastPhase toastPhase(double age, float duration);

// The icon drawn for a kind (success 11, information 19, warning 20, error 21).
int toastIcon(int kind);

// The queue, oldest first (tests and diagnostics).
const std::vector<Toast>& toastQueue();
int toastCount();
// Empties the queue (tests and a new GUI context).
void clearToasts();
