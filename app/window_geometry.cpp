#include "app/window_geometry.h"

WindowPlacement centredWindow(float scale, const ScreenRect& workArea) {
    WindowPlacement p;
    p.width = static_cast<int>(static_cast<float>(kBaseWindowWidth) * scale);
    p.height = static_cast<int>(static_cast<float>(kBaseWindowHeight) * scale);
    p.x = workArea.left + (workArea.right - workArea.left - p.width) / 2;
    p.y = workArea.top + (workArea.bottom - workArea.top - p.height) / 2;
    return p;
}

float baseCornerRadius(bool systemRoundsCorners) {
    return systemRoundsCorners ? 8.0f : 12.0f;
}

int regionEllipseSize(float scale) {
    return static_cast<int>(12.0f * scale * 2.0f);
}
