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

TEST(WindowCorners, RadiusAndRegionFollowTheSystemRounding) {
    EXPECT_FLOAT_EQ(baseCornerRadius(true), 8.0f);
    EXPECT_FLOAT_EQ(baseCornerRadius(false), 12.0f);
    EXPECT_EQ(regionEllipseSize(1.0f), 24);
    EXPECT_EQ(regionEllipseSize(1.5f), 36);
    EXPECT_EQ(regionEllipseSize(1.25f), 30);
}

} // namespace
