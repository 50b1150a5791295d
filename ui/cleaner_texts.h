// The cleaner's words on screen: the localised category names and descriptions and the toasts
// that close a scan or a cleaning. UI thread only.
#pragma once

#include "cleaner/cleaner.h"
#include "ui/toasts.h"

#include <string>

namespace cleanerui {

// The localised name and description of a category ("???" outside 0..9).
const char* categoryName(int category) noexcept;
const char* categoryDescription(int category) noexcept;
// The completion toasts' texts: "<size> · Junk found" and "<size> freed", localised.
std::string scanToastText(double junkMB);
std::string cleanToastText(double freedMB);
// Posts the toast of a finished run: "Scan complete" (information) or "All clean" (success).
void postCompletionToast(const cleaner::Completion& done);

} // namespace cleanerui
