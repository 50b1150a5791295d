#include "app/window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct PlacementCase {
    float scale;
    ScreenRect work;
    WindowPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << "scale " << c.scale << " work " << c.work.left << "," << c.work.top << "," << c.work.right << ","
        << c.work.bottom;
}

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTest, SizesAndCentresInTheWorkArea) {
    const PlacementCase& c = GetParam();
    const WindowPlacement p = centredWindow(c.scale, c.work);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, WindowPlacementTest,
    ::testing::Values(
        // 1920 x 1040 work area above a 40-pixel taskbar.
        PlacementCase{1.0f, {0, 0, 1920, 1040}, {470, 200, 980, 640}},
        PlacementCase{1.5f, {0, 0, 1920, 1040}, {225, 40, 1470, 960}},
        // A work area that does not start at the origin (taskbar on the left or top).
        PlacementCase{1.0f, {60, 30, 1980, 1110}, {530, 250, 980, 640}},
        // Odd remainders are dropped by the integer division.
        PlacementCase{1.0f, {0, 0, 1365, 767}, {192, 63, 980, 640}},
        // Fractional scales truncate the size: 980 x 1.25 = 1225, 640 x 1.25 = 800; 980 x 1.75 = 1715.
        PlacementCase{1.25f, {0, 0, 1920, 1080}, {347, 140, 1225, 800}},
        PlacementCase{1.75f, {0, 0, 2560, 1400}, {422, 140, 1715, 1120}},
        // Larger than the work area: the window hangs over both sides equally.
        PlacementCase{2.0f, {0, 0, 1280, 720}, {-340, -280, 1960, 1280}}));

struct FitCase {
    const char* name;
    float scale; // the monitor's DPI scale
    ScreenRect work;
    float expectedScale;
    WindowPlacement expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTest, LowersTheScaleOnlyWhenTheWindowWouldNotFit) {
    const FitCase& c = GetParam();
    const FittedWindow f = fitWindow(c.scale, c.work);
    EXPECT_NEAR(f.scale, c.expectedScale, 1e-5f);
    EXPECT_EQ(f.placement.width, c.expected.width);
    EXPECT_EQ(f.placement.height, c.expected.height);
    EXPECT_EQ(f.placement.x, c.expected.x);
    EXPECT_EQ(f.placement.y, c.expected.y);
    EXPECT_FLOAT_EQ(fittedScale(c.scale, c.work), f.scale);
    // Whole inside the work area (when there is one).
    if (c.work.right > c.work.left) {
        EXPECT_GE(f.placement.x, c.work.left);
        EXPECT_GE(f.placement.y, c.work.top);
        EXPECT_LE(f.placement.x + f.placement.width, c.work.right);
        EXPECT_LE(f.placement.y + f.placement.height, c.work.bottom);
    }
    // The placement is the plain centring at the scale chosen.
    const WindowPlacement centred = centredWindow(f.scale, c.work);
    EXPECT_EQ(centred.width, f.placement.width);
    EXPECT_EQ(centred.x, f.placement.x);
    if (f.scale < c.scale) {
        // The largest that fits: two pixels more on the height (three on the width) would not.
        const WindowPlacement larger = centredWindow(f.scale + 2.0f / kBaseWindowHeight, c.work);
        EXPECT_TRUE(larger.width > c.work.right - c.work.left || larger.height > c.work.bottom - c.work.top);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    ::testing::Values(
        // 1715 x 1120 does not fit 1600 x 1000: the height limits, 1000 / 640 = 1.5625.
        FitCase{"1600x1000 at 175", 1.75f, {0, 0, 1600, 1000}, 1.5625f, {34, 0, 1531, 1000}},
        // A laptop at 125 % with its 50-pixel taskbar: 1225 x 800 against 1366 x 718.
        FitCase{"1366x768 at 125", 1.25f, {0, 0, 1366, 718}, 718.0f / 640, {133, 0, 1099, 718}},
        // 1920 x 1080 with the taskbar at 175 % (84 high) and at 200 % (96 high).
        FitCase{"1920x1080 at 175", 1.75f, {0, 0, 1920, 996}, 996.0f / 640, {197, 0, 1525, 996}},
        FitCase{"1920x1080 at 200", 2.0f, {0, 0, 1920, 984}, 984.0f / 640, {207, 0, 1506, 984}},
        // A second monitor right of the first, its taskbar on top: the offsets carry over.
        FitCase{"offset work area", 1.75f, {1920, 40, 3520, 1040}, 1.5625f, {1954, 40, 1531, 1000}},
        // A tall, narrow work area: the width limits.
        FitCase{"portrait", 1.5f, {0, 0, 1000, 1900}, 1000.0f / 980, {0, 623, 1000, 653}},
        // Fits: size and centring exactly as before, the scale untouched.
        FitCase{"1920x1040 at 150", 1.5f, {0, 0, 1920, 1040}, 1.5f, {225, 40, 1470, 960}},
        FitCase{"1366x728 at 100", 1.0f, {0, 0, 1366, 728}, 1.0f, {193, 44, 980, 640}},
        FitCase{"exactly the work area", 1.5f, {0, 0, 1470, 960}, 1.5f, {0, 0, 1470, 960}},
        FitCase{"2560x1400 at 175", 1.75f, {0, 0, 2560, 1400}, 1.75f, {422, 140, 1715, 1120}},
        // Nothing known about the screen: the scale stays.
        FitCase{"empty work area", 1.75f, {0, 0, 0, 0}, 1.75f, {-857, -560, 1715, 1120}}));

TEST(WindowCorners, RadiusAndRegionFollowTheSystemRounding) {
    EXPECT_FLOAT_EQ(baseCornerRadius(true), 8.0f);
    EXPECT_FLOAT_EQ(baseCornerRadius(false), 12.0f);
    EXPECT_EQ(regionEllipseSize(1.0f), 24);
    EXPECT_EQ(regionEllipseSize(1.5f), 36);
    EXPECT_EQ(regionEllipseSize(1.25f), 30);
}

} // namespace
