// The dashboard's and the system info page's words: the health factors' labels and fix buttons,
// the band names, the tiles' sub texts, the battery row's power text, and the toasts of what the
// monitoring model reports (memory and disk advice, the end of a quick optimize, the support text
// on the clipboard), in the current language. The model decides; this turns it into texts.
// UI thread only.
#pragma once

#include "monitor/health.h"
#include "monitor/monitor_model.h"
#include "ui/toasts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace monui {

// One toast: kind (toastSuccess ... toastError), title, body and seconds visible.
struct ToastText {
    int kind = 0;
    std::string title;
    std::string body;
    float seconds = toastSeconds;
};

// ---- Health ----

// "Memory", "Disk space", "Processor", "Junk files".
const char* factorLabel(monitor::HealthFactorId id) noexcept;
// "Optimize", "Analyze", "Clean"; nullptr for a row without a fix.
const char* fixLabel(monitor::FixAction fix) noexcept;
// The band of an (eased) score: "Excellent", "Good" or "Needs attention".
const char* bandText(float score) noexcept;

// ---- Tiles ----

// "%d logical threads", "of %.0f GB in use", "free of %.0f GB on C:" (each language with its own
// units), and the health tile's "%.0f".
std::string processorSubText(std::int32_t logicalProcessors);
std::string memorySubText(float ramTotalGB);
std::string storageSubText(float diskTotalGB);
std::string scoreText(float score);

// The battery row's "on AC power" / "on battery".
const char* powerText(bool onAcPower) noexcept;

// ---- Toasts ----

ToastText memoryAdviceToast();
ToastText diskAdviceToast();
// "System optimized" with "Memory trimmed, caches flushed : N Mo" (0 when memory use rose).
ToastText quickOptimizeToast(double gainMB);

// Who asked for the support text: the toast that follows the copy names it.
enum class SupportOrigin {
    SystemInfo, // "Copied" / "System info is in your clipboard."
    Settings,   // "Copied" / "Send it to support."
};
ToastText supportCopiedToast(SupportOrigin origin);

// Asks the model for the support text on behalf of `origin`; when it arrives the frame's
// tickMonitor puts it on the clipboard and posts that origin's toast. False (nothing asked) while
// one is being built.
bool requestSupportText(monitor::Model& model, const monitor::SupportFacts& facts, SupportOrigin origin);

// Posts a toast (pushToast).
void show(const ToastText& toast);

// The frame driver's monitoring step: ticks the model with the GUI time, posts the toasts of its
// events and puts a finished support text on the clipboard.
void tickMonitor(monitor::Model& model, double now);
// The same for events already taken from the model.
void showEvents(const std::vector<monitor::Event>& events);

} // namespace monui
