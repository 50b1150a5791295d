// Interface texts in the three languages. Two ways to get a text: the numbered table (uiText),
// one column per language, and inline English/French pairs picked at the point of use
// (uiTextPair). Turkish has a full table column but no inline texts: a Turkish user reads the
// English half of a pair. Every result points at constant text that lives for the whole process.
#pragma once

#include <array>

// Slots in the numbered table: ids 0..194. Slots the program does not use hold "".
inline constexpr int uiTextCount = 195;
inline constexpr int languageCount = 3;

// The table: one column per language in the order English, Turkish, French, indexed by id.
// Texts are UTF-8 and may carry printf placeholders; every column keeps the English row's
// placeholders in the same order, so callers pass the same arguments whatever the language.
using UiTextColumns = std::array<std::array<const char*, uiTextCount>, languageCount>;
extern const UiTextColumns uiTextColumns;

// The text of `id` in the current language; "???" for an id outside 0..194.
const char* uiText(int id) noexcept;

// `french` when the current language is French (2), `english` otherwise.
const char* uiTextPair(const char* english, const char* french) noexcept;

// The language's own name as the pickers show it ("English", "Türkçe", "Français"); "???"
// outside 0..2.
const char* languageName(int language) noexcept;
