#include "ui/shell_state.h"

float uiScale = 1.0f;
float cornerRadius = 12.0f;
void* appWindow = nullptr;
bool closeRequested = false;
bool quitRequested = false;
