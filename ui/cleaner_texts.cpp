#include "ui/cleaner_texts.h"

#include "ui/strings.h"
#include "ui/toasts.h"

namespace cleanerui {

namespace {

// Ids of the cleaner's texts in the string table.
constexpr int nameTextBase = 68;        // + category
constexpr int descriptionTextBase = 78; // + category
constexpr int scanCompleteText = 58;
constexpr int junkFoundText = 59;
constexpr int allCleanText = 61;
constexpr int freedText = 63;
constexpr int unknownText = -1;

} // namespace

const char* categoryName(int category) noexcept {
    if (category < 0 || category >= cleaner::categoryCount) return uiText(unknownText);
    return uiText(nameTextBase + category);
}

const char* categoryDescription(int category) noexcept {
    if (category < 0 || category >= cleaner::categoryCount) return uiText(unknownText);
    return uiText(descriptionTextBase + category);
}

std::string scanToastText(double junkMB) {
    return cleaner::formatMegabytes(junkMB) + " \xC2\xB7 " + uiText(junkFoundText);
}

std::string cleanToastText(double freedMB) {
    return cleaner::formatMegabytes(freedMB) + " " + uiText(freedText);
}

void postCompletionToast(const cleaner::Completion& done) {
    if (done.kind == cleaner::Completion::Kind::ScanComplete) {
        pushToast(toastInformation, uiText(scanCompleteText), scanToastText(done.megabytes), toastSeconds);
    } else {
        pushToast(toastSuccess, uiText(allCleanText), cleanToastText(done.megabytes), toastSeconds);
    }
}

} // namespace cleanerui
