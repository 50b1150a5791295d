/*
 * Draws the interface's icons from lines, arcs and filled shapes. drawIcon checks its arguments,
 * builds a Pen for the requested centre, size and colour, and passes it to the shape its switch
 * picks. Shapes give their coordinates in the Pen's units, and the Pen turns them into screen
 * pixels as it adds them to the draw list. Stroke thickness is the exception: it is in pixels and
 * does not follow the unit. Nothing is kept between calls.
 */
#include "ui/icons.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Draws in icon units: half the icon size, with (0, 0) at the centre and y pointing down.
struct Pen {
    ImDrawList* list;
    ImVec2 centre;
    float unit;
    ImU32 color;
    float thickness;

    // With the centre at (100, 50) and a unit of 8, (0.5, -0.25) lands on (104, 48).
    ImVec2 at(float x, float y) const { return ImVec2(centre.x + x * unit, centre.y + y * unit); }

    void line(float x0, float y0, float x1, float y1) const {
        list->AddLine(at(x0, y0), at(x1, y1), color, thickness);
    }
    // N is deduced from the table, so the point count cannot disagree with it and the points fit
    // on the stack.
    template <int N> void polyline(const float (&xy)[N][2], bool closed) const {
        ImVec2 points[N];
        for (int i = 0; i < N; ++i) points[i] = at(xy[i][0], xy[i][1]);
        list->AddPolyline(points, N, color, closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
    }
    void circle(float x, float y, float r) const {
        list->AddCircle(at(x, y), r * unit, color, 32, thickness);
    }
    // A filled dot that never gets thinner than the stroke.
    void dot(float x, float y, float r) const {
        // At icon size 16 (unit 8) a 0.09 dot would have a radius of 0.72 pixels; a 1.5 pixel
        // stroke lifts it to 1.125.
        list->AddCircleFilled(at(x, y), std::max(r * unit, 0.75f * thickness), color, 16);
    }
    // Angles are in radians and grow clockwise on screen, as y points down: -pi/2 is the top.
    // PathStroke also clears the path, so the next arc starts afresh.
    void arc(float x, float y, float r, float from, float to) const {
        list->PathArcTo(at(x, y), r * unit, from, to, 28);
        list->PathStroke(color, 0, thickness);
    }
    void rect(float x0, float y0, float x1, float y1, float rounding) const {
        list->AddRect(at(x0, y0), at(x1, y1), color, rounding * unit, 0, thickness);
    }
    void fillRect(float x0, float y0, float x1, float y1, float rounding) const {
        list->AddRectFilled(at(x0, y0), at(x1, y1), color, rounding * unit);
    }
    // Filled triangle, turned clockwise on screen so the anti-aliased fringe lies outside.
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2) const {
        const ImVec2 a = at(x0, y0), b = at(x1, y1), c = at(x2, y2);
        // Cross product of the edges from a to b and from a to c. With y pointing down, a positive
        // value means clockwise: (0, 0), (1, 0), (0, 1) gives 1 and keeps its order, while a
        // negative value swaps b and c.
        const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (turn >= 0)
            list->AddTriangleFilled(a, b, c, color);
        else
            list->AddTriangleFilled(a, c, b, color);
    }
};

// One filled tile and three outlined ones, with a gap of 2 x 0.12 between them.
void dashboard(const Pen& p) {
    const float lo = 0.12f, hi = 0.85f, r = 0.18f;
    p.fillRect(-hi, -hi, -lo, -lo, r);
    p.rect(lo, -hi, hi, -lo, r);
    p.rect(-hi, lo, -lo, hi, r);
    p.rect(lo, lo, hi, hi, r);
}

void wasteBin(const Pen& p) {
    p.line(-0.78f, -0.55f, 0.78f, -0.55f);
    // Both ends rest on the lid line at y = -0.55, so the polyline stays open.
    const float handle[4][2] = {{-0.25f, -0.55f}, {-0.25f, -0.82f}, {0.25f, -0.82f}, {0.25f, -0.55f}};
    p.polyline(handle, false);
    const float body[4][2] = {{-0.58f, -0.55f}, {-0.47f, 0.86f}, {0.47f, 0.86f}, {0.58f, -0.55f}};
    p.polyline(body, false);
    p.line(-0.19f, -0.22f, -0.16f, 0.55f);
    p.line(0.19f, -0.22f, 0.16f, 0.55f);
}

void sliders(const Pen& p) {
    const float knobs[3] = {0.35f, -0.35f, 0.1f};
    for (int i = 0; i < 3; ++i) {
        const float y = -0.6f + 0.6f * static_cast<float>(i);
        p.line(-0.9f, y, 0.9f, y);
        p.dot(knobs[i], y, 0.22f);
    }
}

void signal(const Pen& p) {
    const float cy = 0.55f;
    // Concentric quarter circles around the dot, from up left to up right. The widest tops out at
    // 0.55 - 1.14 = -0.59, which is why the shared centre sits below the middle of the icon.
    for (float r : {0.38f, 0.76f, 1.14f}) p.arc(0, cy, r, -0.75f * kPi, -0.25f * kPi);
    p.dot(0, cy, 0.13f);
}

void gear(const Pen& p) {
    constexpr int kTeeth = 8;
    ImVec2 points[kTeeth * 4];
    const float inner = 0.62f, outer = 0.9f;
    for (int k = 0; k < kTeeth; ++k) {
        const float a = static_cast<float>(k) * 2.0f * kPi / kTeeth;
        // Four points per tooth: up from the root circle, across the tip and down again. Teeth are
        // 2 pi / 8 = 0.785 apart and 0.48 wide at the base, leaving 0.305 of root between them; a
        // half width above 0.39 would make neighbours overlap.
        const float angles[4] = {a - 0.24f, a - 0.13f, a + 0.13f, a + 0.24f};
        const float radii[4] = {inner, outer, outer, inner};
        for (int j = 0; j < 4; ++j)
            points[k * 4 + j] = p.at(std::cos(angles[j]) * radii[j], std::sin(angles[j]) * radii[j]);
    }
    // The points are already in pixels, so they bypass Pen::polyline, which would transform them
    // again.
    p.list->AddPolyline(points, kTeeth * 4, p.color, ImDrawFlags_Closed, p.thickness);
    p.circle(0, 0, 0.27f);
}

void folder(const Pen& p) {
    const float outline[6][2] = {{-0.86f, -0.62f}, {-0.3f, -0.62f}, {-0.12f, -0.42f},
                                 {0.86f, -0.42f},  {0.86f, 0.7f},   {-0.86f, 0.7f}};
    p.polyline(outline, true);
    p.line(-0.86f, -0.16f, 0.86f, -0.16f);
}

void download(const Pen& p) {
    p.line(0, -0.88f, 0, 0.3f);
    const float head[3][2] = {{-0.4f, -0.08f}, {0, 0.32f}, {0.4f, -0.08f}};
    p.polyline(head, false);
    const float tray[4][2] = {{-0.82f, 0.34f}, {-0.82f, 0.8f}, {0.82f, 0.8f}, {0.82f, 0.34f}};
    p.polyline(tray, false);
}

void clock(const Pen& p) {
    p.circle(0, 0, 0.82f);
    const float hands[3][2] = {{0, -0.48f}, {0, 0}, {0.36f, 0.24f}};
    p.polyline(hands, false);
}

void cross(const Pen& p, float arm) {
    p.line(-arm, -arm, arm, arm);
    p.line(arm, -arm, -arm, arm);
}

// The outline of an eye: two circular arcs meeting at (+-0.9, 0), each 0.55 from the axis.
void eyeOutline(const Pen& p) {
    const float halfChord = 0.9f, sag = 0.55f;
    // Circle radius from half the chord and the arc's height: (0.81 + 0.3025) / 1.1 = 1.011. The
    // centre then lies 0.461 off the axis, and half is about 0.47 radians, the angle at which the
    // circle crosses the axis.
    const float r = (halfChord * halfChord + sag * sag) / (2 * sag);
    const float offset = r - sag;
    const float half = std::atan2(offset, halfChord);
    // The circle centred below the axis supplies the upper lid, and the one centred above it the
    // lower lid.
    p.arc(0, offset, r, -kPi + half, -half);
    p.arc(0, -offset, r, half, kPi - half);
}

void eyeHidden(const Pen& p) {
    eyeOutline(p);
    p.circle(0, 0, 0.24f);
    p.line(-0.78f, -0.78f, 0.78f, 0.78f);
}

void eyeShown(const Pen& p) {
    eyeOutline(p);
    p.dot(0, 0, 0.26f);
}

void chip(const Pen& p) {
    p.rect(-0.56f, -0.56f, 0.56f, 0.56f, 0.12f);
    p.rect(-0.24f, -0.24f, 0.24f, 0.24f, 0.05f);
    // Each pass adds one pin to all four sides, starting on the edge of the outer square.
    for (float t : {-0.3f, 0.0f, 0.3f}) {
        p.line(t, -0.56f, t, -0.88f);
        p.line(t, 0.56f, t, 0.88f);
        p.line(-0.56f, t, -0.88f, t);
        p.line(0.56f, t, 0.88f, t);
    }
}

void memoryModule(const Pen& p) {
    p.rect(-0.9f, -0.48f, 0.9f, 0.3f, 0.08f);
    for (float x : {-0.5f, 0.0f, 0.5f}) p.fillRect(x - 0.15f, -0.26f, x + 0.15f, 0.06f, 0.03f);
    // The contacts are 0.25 apart except across the middle, where 0.4 leaves a notch.
    for (float x : {-0.7f, -0.45f, -0.2f, 0.2f, 0.45f, 0.7f}) p.line(x, 0.3f, x, 0.62f);
}

void drive(const Pen& p) {
    p.rect(-0.86f, -0.56f, 0.86f, 0.56f, 0.2f);
    p.line(-0.86f, 0.08f, 0.86f, 0.08f);
    p.line(-0.58f, 0.32f, -0.12f, 0.32f);
    p.dot(0.52f, 0.32f, 0.09f);
}

void shield(const Pen& p) {
    const float outline[8][2] = {{0, -0.88f}, {0.72f, -0.6f},  {0.66f, 0.08f},  {0.42f, 0.54f},
                                 {0, 0.88f},  {-0.42f, 0.54f}, {-0.66f, 0.08f}, {-0.72f, -0.6f}};
    p.polyline(outline, true);
    const float tick[3][2] = {{-0.3f, 0.0f}, {-0.07f, 0.24f}, {0.32f, -0.22f}};
    p.polyline(tick, false);
}

// Filled: an outline would grow long miter spikes at the bolt's sharp tips. Clockwise on
// screen, so the anti-aliased fringe lies outside the shape.
void bolt(const Pen& p) {
    // The last three points are the first three with both signs flipped, so the bolt looks the
    // same after half a turn. Moving one point means moving its partner too.
    const float outline[6][2] = {{0.2f, -0.95f}, {-0.08f, -0.14f}, {0.58f, -0.14f},
                                 {-0.2f, 0.95f}, {0.08f, 0.14f},   {-0.58f, 0.14f}};
    ImVec2 points[6];
    for (int i = 0; i < 6; ++i) points[i] = p.at(outline[i][0], outline[i][1]);
    // The corners at (-0.08, -0.14) and (0.08, 0.14) point inwards, so a convex fill would not do.
    p.list->AddConcavePolyFilled(points, 6, p.color);
}

void refresh(const Pen& p) {
    const float r = 0.72f;
    // Starts at the upper right and runs 288 degrees clockwise, leaving a 72 degree gap for the
    // arrow head.
    const float from = -0.25f * kPi, to = from + 1.6f * kPi;
    p.arc(0, 0, r, from, to);
    // Arrow head at the end of the arc, pointing along the direction of travel.
    const float tx = std::cos(to) * r, ty = std::sin(to) * r;
    const float dx = -std::sin(to), dy = std::cos(to); // tangent
    const float nx = std::cos(to), ny = std::sin(to);  // outward normal
    // The tip lies 0.26 ahead of the arc's end and the base 0.16 behind it, 0.28 to either side.
    // Pen::triangle sorts out the winding.
    p.triangle(tx + 0.26f * dx, ty + 0.26f * dy, tx - 0.16f * dx + 0.28f * nx, ty - 0.16f * dy + 0.28f * ny,
               tx - 0.16f * dx - 0.28f * nx, ty - 0.16f * dy - 0.28f * ny);
}

void monitor(const Pen& p) {
    p.rect(-0.9f, -0.74f, 0.9f, 0.4f, 0.12f);
    p.line(0, 0.4f, 0, 0.76f);
    p.line(-0.42f, 0.78f, 0.42f, 0.78f);
}

void globe(const Pen& p) {
    p.circle(0, 0, 0.86f);
    // Radii passed straight to the draw list must be scaled by the unit here; at() only converts
    // positions.
    p.list->AddEllipse(p.at(0, 0), ImVec2(0.38f * p.unit, 0.86f * p.unit), p.color, 0, 32, p.thickness);
    p.line(-0.86f, 0, 0.86f, 0);
}

void padlock(const Pen& p) {
    p.rect(-0.66f, -0.1f, 0.66f, 0.86f, 0.15f);
    // The half circle ends at (-0.4, -0.38) and (0.4, -0.38), where the two legs take over down to
    // the body.
    p.arc(0, -0.38f, 0.4f, -kPi, 0);
    p.line(-0.4f, -0.38f, -0.4f, -0.1f);
    p.line(0.4f, -0.38f, 0.4f, -0.1f);
    p.dot(0, 0.3f, 0.11f);
    p.line(0, 0.3f, 0, 0.56f);
}

void tower(const Pen& p) {
    p.rect(-0.52f, -0.88f, 0.52f, 0.88f, 0.12f);
    p.line(-0.28f, -0.56f, 0.28f, -0.56f);
    p.line(-0.28f, -0.3f, 0.28f, -0.3f);
    p.dot(0, 0.5f, 0.12f);
}

void power(const Pen& p) {
    // Leaves 0.62 radians open on each side of the top, about 71 degrees in all, for the vertical
    // stroke to pass through.
    p.arc(0, 0.08f, 0.72f, -0.5f * kPi + 0.62f, 1.5f * kPi - 0.62f);
    p.line(0, -0.9f, 0, -0.06f);
}

void wrench(const Pen& p) {
    // A C-shaped head open towards the top right and a handle to the bottom left.
    const float cx = 0.38f, cy = -0.38f, r = 0.42f;
    const float open = -0.25f * kPi;
    p.arc(cx, cy, r, open + 0.62f, open + 2 * kPi - 0.62f);
    // Directly opposite the opening, so the handle meets the back of the head, at about (0.08,
    // -0.08).
    const float joint = 0.75f * kPi;
    const ImVec2 end = p.at(cx + std::cos(joint) * r, cy + std::sin(joint) * r);
    p.list->AddLine(p.at(-0.74f, 0.74f), end, p.color, 2 * p.thickness);
}

} // namespace

// An index outside 1 to kIconCount or a size that is not positive draws nothing. The list is used
// unchecked and must not be null. Size is the full edge length in pixels, hence the half passed on
// as the unit.
void drawIcon(ImDrawList* list, int index, ImVec2 centre, float size, ImU32 color, float thickness) {
    if (index < 1 || index > kIconCount || size <= 0) return;
    // Without a given thickness the stroke follows the size, but stays at least one pixel: size 24
    // gives 2.04, size 10 gives 1.
    if (thickness <= 0) thickness = std::max(1.0f, 0.085f * size);
    const Pen p{list, centre, size / 2, color, thickness};
    switch (index) {
    case kIconDashboard:
        dashboard(p);
        break;
    case kIconCleaner:
        wasteBin(p);
        break;
    case kIconTweaks:
        sliders(p);
        break;
    case kIconNetwork:
        signal(p);
        break;
    case kIconSettings:
        gear(p);
        break;
    case kIconFolder:
        folder(p);
        break;
    case kIconDownload:
        download(p);
        break;
    case kIconHistory:
        clock(p);
        break;
    case kIconClose:
        // Same cross as the error icon, with longer arms (0.6 against 0.45).
        cross(p, 0.6f);
        break;
    case kIconMinimize:
        p.line(-0.65f, 0, 0.65f, 0);
        break;
    case kIconCheck: {
        const float tick[3][2] = {{-0.62f, 0.02f}, {-0.2f, 0.45f}, {0.65f, -0.45f}};
        p.polyline(tick, false);
        break;
    }
    case kIconEyeHidden:
        eyeHidden(p);
        break;
    case kIconEyeShown:
        eyeShown(p);
        break;
    case kIconProcessor:
        chip(p);
        break;
    case kIconMemory:
        memoryModule(p);
        break;
    case kIconStorage:
        drive(p);
        break;
    case kIconShield:
        shield(p);
        break;
    case kIconBolt:
        bolt(p);
        break;
    // This mark and the warning one are drawn bare; any circle or triangle around them is up to
    // the caller.
    case kIconInfo:
        p.dot(0, -0.55f, 0.12f);
        p.line(0, -0.15f, 0, 0.65f);
        break;
    case kIconWarning:
        p.line(0, -0.65f, 0, 0.2f);
        p.dot(0, 0.6f, 0.12f);
        break;
    case kIconError:
        cross(p, 0.45f);
        break;
    case kIconSearch:
        p.circle(-0.15f, -0.15f, 0.58f);
        p.line(0.3f, 0.3f, 0.88f, 0.88f);
        break;
    case kIconRefresh:
        refresh(p);
        break;
    case kIconSystem:
        monitor(p);
        break;
    case kIconGlobe:
        globe(p);
        break;
    case kIconLock:
        padlock(p);
        break;
    case kIconHardware:
        tower(p);
        break;
    case kIconStartup:
        power(p);
        break;
    case kIconTools:
        wrench(p);
        break;
    // An index within the range but without a case ends here and draws nothing, so a new icon
    // needs its own case as well as a constant.
    default:
        break;
    }
}
