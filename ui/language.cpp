/*
 * Keeps the language index in one plain int, without locking.
 */
#include "ui/language.h"

#include <algorithm>

namespace {

int language = 0;

} // namespace

int currentLanguage() noexcept {
    return language;
}

void setLanguage(int value) noexcept {
    language = std::clamp(value, 0, 2);
}
