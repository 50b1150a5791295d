#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

WindowPlacement centredWindow(float scale, const ScreenRect& workArea) {
    WindowPlacement p;
    p.width = static_cast<int>(static_cast<float>(kBaseWindowWidth) * scale);
    p.height = static_cast<int>(static_cast<float>(kBaseWindowHeight) * scale);
    p.x = workArea.left + (workArea.right - workArea.left - p.width) / 2;
    p.y = workArea.top + (workArea.bottom - workArea.top - p.height) / 2;
    return p;
}

namespace {

bool fits(float scale, int width, int height) {
    const WindowPlacement p = centredWindow(scale, ScreenRect{0, 0, width, height});
    return p.width <= width && p.height <= height;
}

} // namespace

float fittedScale(float scale, const ScreenRect& workArea) {
    const int width = workArea.right - workArea.left;
    const int height = workArea.bottom - workArea.top;
    if (width <= 0 || height <= 0 || fits(scale, width, height)) return scale;
    const double widthScale = static_cast<double>(width) / kBaseWindowWidth;
    const double heightScale = static_cast<double>(height) / kBaseWindowHeight;
    const bool heightLimits = heightScale <= widthScale;
    const int limit = heightLimits ? height : width;
    float s = static_cast<float>(std::min(widthScale, heightScale));
    // The float nearest the quotient may truncate one pixel past the work area, or one short of
    // filling the limiting side: a few steps of one unit in the last place settle it.
    while (s > 0 && !fits(s, width, height)) s = std::nextafter(s, 0.0f);
    for (int i = 0; i < 64; ++i) {
        const WindowPlacement p = centredWindow(s, workArea);
        if ((heightLimits ? p.height : p.width) >= limit) break;
        const float up = std::nextafter(s, std::numeric_limits<float>::infinity());
        if (up >= scale || !fits(up, width, height)) break;
        s = up;
    }
    return s;
}

FittedWindow fitWindow(float scale, const ScreenRect& workArea) {
    FittedWindow f;
    f.scale = fittedScale(scale, workArea);
    f.placement = centredWindow(f.scale, workArea);
    return f;
}

float baseCornerRadius(bool systemRoundsCorners) {
    return systemRoundsCorners ? 8.0f : 12.0f;
}

int regionEllipseSize(float scale) {
    return static_cast<int>(12.0f * scale * 2.0f);
}
