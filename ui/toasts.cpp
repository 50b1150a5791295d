/*
 * Keeps a short queue of timed notification cards and draws it as a stack in the bottom right
 * corner. Posting stamps a toast with the GUI clock and appends it; nothing else about its
 * animation is stored except its smoothed vertical position. On each draw, the age since that
 * stamp is turned into a phase of opacity, sideways offset and time line, which places and paints
 * the card. Expired toasts are removed during that same pass, so the queue shrinks by age only
 * while drawing goes on.
 */
#include "ui/toasts.h"

#include "ui/shell_state.h"
#include "storage/settings.h"
#include "ui/icons.h"
#include "ui/primitives.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

namespace {

// Card geometry, unscaled.
constexpr float kWidth = 310.0f;
constexpr float kHeight = 64.0f;
constexpr float kMargin = 18.0f; // right and bottom
constexpr float kGap = 10.0f;
constexpr float kExitDrift = 30.0f;
// Per second, used as 1 - exp(-14 x frame time): at 60 frames a second a card covers about 21% of
// its remaining distance each frame.
constexpr float kGlide = 14.0f; // speed of the stack's glide when a card below leaves

// Oldest first.
std::vector<Toast> gQueue;

// Falls back to 0 so that a toast can be posted before a GUI context exists.
double guiTime() {
    return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

void drawCard(ImDrawList* list, const Toast& toast, const ToastPhase& phase, float x, float top) {
    const float s = uiScale;
    const float a = phase.alpha;
    const float w = kWidth * s;
    const float h = kHeight * s;
    const ImVec2 min(x, top);
    const ImVec2 max(x + w, top + h);

    list->AddRectFilled(ImVec2(x - 4 * s, top - 4 * s), ImVec2(x + (kWidth + 4) * s, top + (kHeight + 6) * s),
                        shadeColor(0.35f * a), 16 * s);
    list->AddRectFilled(min, max, ImGui::ColorConvertFloat4ToU32(ImVec4(0.085f, 0.06f, 0.14f, 0.97f * a)),
                        12 * s);

    const ImVec2 disc(x + 30 * s, top + 32 * s);
    list->PushClipRect(min, max, true);
    drawRadialGlow(list, disc, 70 * s, 50 * s, accentColor(0.18f * a), accentColor(0), 32);
    list->PopClipRect();

    list->AddRect(min, max, tintColor(0.11f * a), 12 * s, 0, std::max(1.0f, s));

    list->AddCircleFilled(disc, 14 * s, accentColor(0.95f * a), 28);
    drawIcon(list, toastIcon(toast.kind), disc, 14 * s, warmText(1, a), 1.8f * s);

    // Long texts are cut 12 pixels before the right edge, never wrapped.
    list->PushClipRect(min, ImVec2(x + (kWidth - 12) * s, top + h), true);
    drawText(list, fontSemibold, 14, ImVec2(x + 56 * s, top + 13 * s), warmText(0.96f, a), toast.title);
    drawText(list, fontRegular, 12.5f, ImVec2(x + 56 * s, top + 33 * s), warmText(0.52f, a), toast.body);
    list->PopClipRect();

    if (phase.remaining > 0.0f) {
        list->AddRectFilled(ImVec2(x + 12 * s, top + 61 * s),
                            ImVec2(x + 12 * s + (kWidth - 24) * s * phase.remaining, top + 62.5f * s),
                            accentColor(0.75f * a), 2 * s);
    }
}

} // namespace

// The size check follows each append, so removing one toast from the front is enough to restore
// the limit.
void pushToast(int kind, const std::string& title, const std::string& body, float seconds) {
    if (!settings().notifications && kind != toastError) return;
    Toast toast;
    toast.kind = kind;
    toast.title = title;
    toast.body = body;
    toast.created = guiTime();
    toast.duration = seconds;
    toast.currentY = -1.0f;
    gQueue.push_back(std::move(toast));
    if (gQueue.size() > static_cast<size_t>(maxToasts)) gQueue.erase(gQueue.begin());
}

void pushToast(int kind, const char* title, const char* body, float seconds) {
    pushToast(kind, std::string(title ? title : ""), std::string(body ? body : ""), seconds);
}

// Works from age alone. With a duration of 3.6, age 0.2 gives enter 0.875 and a slide of 0.125 x
// 328 = 41; age 3.825 gives exit and alpha 0.5 and a slide of 15.
ToastPhase toastPhase(double age, float duration) {
    ToastPhase p;
    p.expired = age > static_cast<double>(duration) + toastExitSeconds;
    const float t = std::clamp(static_cast<float>(age / toastEnterSeconds), 0.0f, 1.0f);
    p.enter = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    p.exit = age <= duration
                 ? 1.0f
                 : std::clamp(1.0f - static_cast<float>((age - duration) / toastExitSeconds), 0.0f, 1.0f);
    p.alpha = p.exit * p.enter;
    p.slide = (1.0f - p.enter) * (kMargin + kWidth) + kExitDrift * (1.0f - p.exit);
    // A zero duration gets an empty time line instead of a division by zero.
    p.remaining = duration > 0.0f ? std::clamp(1.0f - static_cast<float>(age / duration), 0.0f, 1.0f) : 0.0f;
    return p;
}

int toastIcon(int kind) {
    switch (kind) {
    case toastSuccess:
        return kIconCheck;
    case toastWarning:
        return kIconWarning;
    case toastError:
        return kIconError;
    default:
        return kIconInfo;
    }
}

void drawToasts(ImVec2 displaySize) {
    if (gQueue.empty()) return;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const float s = uiScale;
    const double now = guiTime();
    const float k = 1.0f - std::exp(-kGlide * ImGui::GetIO().DeltaTime);

    // Newest first: the newest card sits lowest and the older ones stack upwards.
    float y = displaySize.y - kMargin * s;
    // Walking backwards lets an erase shift only entries already visited.
    for (size_t i = gQueue.size(); i-- > 0;) {
        Toast& toast = gQueue[i];
        const ToastPhase phase = toastPhase(now - toast.created, toast.duration);
        // The reference is dead after the erase, and y stays put so that the next older card takes
        // over the freed place.
        if (phase.expired) {
            gQueue.erase(gQueue.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const float target = y - kHeight * s;
        // A new card starts at its resting height and only slides in sideways; later frames glide.
        if (toast.currentY == -1.0f)
            toast.currentY = target;
        else
            toast.currentY += (target - toast.currentY) * k;
        const float top = toast.currentY;
        const float x = displaySize.x - (kMargin + kWidth) * s + phase.slide * s;
        drawCard(list, toast, phase, x, top);
        // Follows the card's smoothed top, not its target, so the cards above move along with it.
        y = top - kGap * s;
    }
}

const std::vector<Toast>& toastQueue() {
    return gQueue;
}

int toastCount() {
    return static_cast<int>(gQueue.size());
}

// Creation times belong to the old context's clock; against one restarted at zero, ages would be
// negative and the cards would stay invisible until it caught up.
void clearToasts() {
    gQueue.clear();
}
