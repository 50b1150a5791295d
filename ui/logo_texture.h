// The logo image (RCDATA 2 of the executable) as a GPU texture.
#pragma once

#include <imgui.h>

// The texture for the draw lists, or 0 when there is none (the vector mark is drawn instead).
extern ImTextureID logoTexture;

// Decodes the embedded PNG and uploads it with the given ID3D11Device. Silent on failure.
bool loadLogoTexture(void* d3dDevice) noexcept;
void releaseLogoTexture() noexcept;
