// One-time start-up work, after the GPU device and the GUI back ends exist and before the
// window is shown.
#pragma once

void startupInitialisation(void* window, float scaledCornerRadius);
