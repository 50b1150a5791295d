#include "ui/strings.h"

#include "ui/language.h"

#include <cstddef>

namespace {

constexpr const char* unknownText = "???";

constexpr std::array<const char*, languageCount> languageNames = {"English", "Türkçe", "Français"};

} // namespace

const char* uiText(int id) noexcept {
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(uiTextCount)) return unknownText;
    return uiTextColumns[static_cast<std::size_t>(currentLanguage())][static_cast<std::size_t>(id)];
}

const char* uiTextPair(const char* english, const char* french) noexcept {
    return currentLanguage() == 2 ? french : english;
}

const char* languageName(int language) noexcept {
    if (static_cast<unsigned>(language) >= static_cast<unsigned>(languageCount)) return unknownText;
    return languageNames[static_cast<std::size_t>(language)];
}
