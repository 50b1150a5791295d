#include "ui/logo_texture.h"

// The native build has no GPU device: the vector mark is drawn.
bool loadLogoTexture(void*) noexcept {
    return false;
}
void releaseLogoTexture() noexcept {
    logoTexture = 0;
}
