// Window size and placement arithmetic for the borderless main window.
#pragma once

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
};

inline constexpr int kBaseWindowWidth = 980;
inline constexpr int kBaseWindowHeight = 640;

// Size truncate(980 x scale) by truncate(640 x scale), centred in the work area with integer
// division (a window larger than the work area gets a negative offset, like the system's own).
WindowPlacement centredWindow(float scale, const ScreenRect& workArea);

// The scale the window and the interface use on a work area. `scale` itself whenever the window
// of that scale (centredWindow) fits the work area; otherwise the largest lower scale whose
// window fits, where the limiting side of the window fills that side of the work area. An empty
// work area (nothing known about the screen) keeps `scale`.
float fittedScale(float scale, const ScreenRect& workArea);

struct FittedWindow {
    float scale = 1.0f;
    WindowPlacement placement;
};

// fittedScale and the window centred at that scale: what start-up and a change of monitor use.
FittedWindow fitWindow(float scale, const ScreenRect& workArea);

// Base corner radius: 8 when the system rounds the window corners, else 12 (the program then
// cuts a rounded region itself).
float baseCornerRadius(bool systemRoundsCorners);

// Ellipse size of the rounded window region: truncate(12 x scale x 2).
int regionEllipseSize(float scale);
