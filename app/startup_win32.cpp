#include "app/startup.h"

#include "app/shell_state.h"

void startupInitialisation(void* window, float scaledCornerRadius) {
    appWindow = window;
    cornerRadius = scaledCornerRadius;
}
