/*
 * Supplies the cleaner's localised words and posts the toast that ends a run. Categories map to
 * string-table ids by adding their number to a base id, and the toast texts join a formatted size
 * with a localised word.
 */
#include "ui/cleaner_texts.h"

#include "support/size_text.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/toasts.h"

namespace cleanerui {

namespace {

// Ids of the cleaner's texts in the string table.
constexpr int nameTextBase = txt::JunkTemporaryFiles;           // + category
// Both bases rely on the table holding its ids consecutively in category order; inserting an id in
// between would shift the texts.
constexpr int descriptionTextBase = txt::JunkUserAndSystemTemp; // + category
constexpr int scanCompleteText = txt::CleanerScanComplete;
constexpr int junkFoundText = txt::CleanerJunkFound;
constexpr int allCleanText = txt::CleanerAllClean;
constexpr int freedText = txt::CleanerFreed;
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

// The escaped bytes are the UTF-8 form of the middle dot.
std::string scanToastText(double junkMB) {
    return sizetext::formatMegabytes(junkMB) + " \xC2\xB7 " + uiText(junkFoundText);
}

std::string cleanToastText(double freedMB) {
    return sizetext::formatMegabytes(freedMB) + " " + uiText(freedText);
}

void postCompletionToast(const cleaner::Completion& done) {
    // Any kind other than ScanComplete gets the success toast.
    if (done.kind == cleaner::Completion::Kind::ScanComplete) {
        pushToast(toastInformation, uiText(scanCompleteText), scanToastText(done.megabytes), toastSeconds);
    } else {
        pushToast(toastSuccess, uiText(allCleanText), cleanToastText(done.megabytes), toastSeconds);
    }
}

} // namespace cleanerui
