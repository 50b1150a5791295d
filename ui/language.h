// The interface language: 0 English, 1 Turkish, 2 French. One process-wide value, read and
// set on the UI thread; every frame looks its texts up again, so a change shows on the next one.
#pragma once

int currentLanguage() noexcept;
// Values outside 0..2 are clamped into range.
void setLanguage(int language) noexcept;
