// The tweak engine's results as the user reads them: the toasts of an apply run, a drift check, a
// preset, a profile import or export, a restore of originals and a RAM profile write, in the
// current language. The tweaks model decides what happened; this turns it into texts. UI thread.
#pragma once

#include "tweaks/apply_run.h"
#include "tweaks/catalogue.h"
#include "tweaks/preview_changes.h"
#include "tweaks/tweaks_model.h"
#include "ui/toasts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tweakui {

// One toast: kind (toastSuccess ... toastError), title, body and seconds visible.
struct ToastText {
    int kind = 0;
    std::string title;
    std::string body;
    float seconds = toastSeconds;
};

// At most this many bytes of an apply toast's body (a 160-byte buffer with its terminator).
inline constexpr std::size_t maxToastBodyBytes = 159;

// The result toast of a finished run, of which `ineffective` written tweaks did not take effect
// (a warning then, as with failures).
ToastText applyResultToast(const tweaks::ApplyResult& result, int ineffective = 0);
// "%d %s - %s" or, with failures, "%d %s (%d %s) - %s" from UI strings 99, 100 and 101, then
// " · N did not take effect" ("N sans effet") when some written tweaks did not take effect, cut
// to at most maxToastBodyBytes without splitting a UTF-8 sequence.
std::string applyToastBody(int onCount, int failures, int ineffective = 0);
// The longest prefix of `text` of at most `maxBytes` bytes that ends on a UTF-8 sequence boundary.
std::string cutUtf8(const std::string& text, std::size_t maxBytes);

// The warning of a drift check that changed `count` toggles.
const char* driftToastTitle();
// A category's display name in the current language ("???" outside 0..6).
const char* categoryTitle(int category) noexcept;
std::string driftToastBody(int count);
ToastText driftToast(int count);

// "<preset name>" / "Preset loaded - press Apply to write it".
ToastText presetToast(TweakPreset preset);
// "Profile loaded" for a profile, otherwise "Import failed" / "Not a Varnhold profile".
ToastText profileImportToast(bool ok);
// "Profile exported" or "Export failed", with the file's path.
ToastText profileExportToast(const std::string& pathUtf8, bool written);
// "Restored" / "<n> values restored".
ToastText restoreToast(int restored);
// "RAM profile applied" with "Restart required to take effect", or the warning "need admin".
ToastText ramProfileToast(bool ok);

// The preview list of the tweaks page (what Apply would change), in English, Turkish or French:
// the card's title and hint, the reading and empty states, the label of command rows, the tag of
// registry-file tweaks, the words of the value texts, and a tweak's heading
// ("Visual / Show file extensions -> on").
const char* previewTitle() noexcept;
const char* previewHint() noexcept;
const char* previewReading() noexcept;
const char* previewNothing() noexcept;
const char* previewRuns() noexcept;
const char* previewRegistryFile() noexcept;
tweaks::PreviewWords previewWords() noexcept;
std::string previewHeading(const tweaks::PreviewTweak& tweak);

// The toast of one event of the tweaks model.
ToastText eventToast(const tweaks::Event& event);

// Posts a toast (pushToast).
void show(const ToastText& toast);
// Every event's toast, in order.
void showEvents(const std::vector<tweaks::Event>& events);
// The frame driver's step: the model's tick, then its events' toasts.
void tick(tweaks::Model& model, double now);

} // namespace tweakui
