/*
 * Checks a treemap layout mostly through geometric properties instead of fixed coordinates: areas
 * in proportion to sizes, no overlaps and no gaps. Helpers turn plain sizes into inputs and
 * examine a finished layout, so most cases differ just in sizes and area. Rectangles point back to
 * their input by index, with a reserved value for the one that merges tiny entries, and carry a
 * depth that separates entries from the subfolders drawn inside them. Further tests cover hit
 * testing, empty input and the grouping of file names by extension.
 */
#include "tools/treemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using tools::treemap::Input;
using tools::treemap::Layout;
using tools::treemap::Rect;
using tools::treemap::TypeGroup;

// Gives no entry any child sizes, so a layout of these has no nested rectangles and its areas can
// be summed without looking at depth.
std::vector<Input> filesOf(const std::vector<std::uint64_t>& sizes) {
    std::vector<Input> out;
    for (std::uint64_t b : sizes) out.push_back({b, false, TypeGroup::Other, {}});
    return out;
}

// Both sides must be positive before they are multiplied: for rectangles apart in both directions
// w and h are negative, and their product would look like an overlap. Rectangles that merely touch
// give 0.
double overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Every rectangle of one depth lies in the area and overlaps no other (a rounding sliver allowed).
void expectTiled(const Layout& l, int depth) {
    // Depths are kept apart because a nested rectangle lies on top of its parent by design.
    std::vector<Rect> rects;
    for (const Rect& r : l.rects)
        if (r.depth == depth) rects.push_back(r);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& a = rects[i];
        EXPECT_GE(a.x, -1e-3f);
        EXPECT_GE(a.y, -1e-3f);
        EXPECT_LE(a.x + a.w, l.width + 1e-2f);
        EXPECT_LE(a.y + a.h, l.height + 1e-2f);
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_LT(overlap(a, rects[j]), 1e-2) << "rects " << i << " and " << j;
    }
}

// Each entry's rectangle has the share of the area its size has of the total, within 1 %.
void expectAreasFollowSizes(const Layout& l, const std::vector<Input>& in) {
    // Widened before the multiplication, so the product is not rounded to float.
    const double area = static_cast<double>(l.width) * l.height;
    for (const Rect& r : l.rects) {
        if (r.depth != 0) continue;
        // The merged rectangle has no input of its own, so its reserved entry must be told apart
        // before in is indexed. For the others, 6 of 24 bytes in 600 x 400 should cover 240,000 *
        // 6 / 24 = 60,000 square pixels.
        const double want = r.entry == tools::treemap::smallerItems
                                ? area * static_cast<double>(l.smallerBytes) / l.totalBytes
                                : area * static_cast<double>(in[r.entry].bytes) / l.totalBytes;
        EXPECT_NEAR(r.w * r.h, want, want * 0.01) << "entry " << r.entry;
    }
}

TEST(Treemap, AreasFollowSizesAndNothingOverlaps) {
    const struct {
        std::vector<std::uint64_t> sizes;
        float w, h;
    } cases[] = {
        {{6, 6, 4, 3, 2, 2, 1}, 600, 400},
        {{1000, 1, 1, 1, 500, 250, 125}, 300, 800},
        {{7}, 50, 20},
        {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 900, 320},
        {{9000000, 4000000, 2500000, 1200000, 800000, 77777, 5000, 4000, 3000}, 640, 240},
    };
    for (const auto& c : cases) {
        const std::vector<Input> in = filesOf(c.sizes);
        const Layout l = tools::treemap::layout(in, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " entries in " << c.w << "x" << c.h);
        // Counts rectangles per entry, so one left out and one drawn twice both show up. It relies
        // on sizes that stay above one pixel: the smallest, 3000 of 17,589,777 bytes in 640 x 240,
        // still gets about 26.
        std::vector<int> seen(in.size(), 0);
        for (const Rect& r : l.rects)
            if (r.entry >= 0) ++seen[r.entry];
        for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(seen[i], 1) << "entry " << i;
        expectAreasFollowSizes(l, in);
        expectTiled(l, 0);
        double covered = 0;
        for (const Rect& r : l.rects) covered += r.w * r.h;
        // Together with the overlap check this rules out gaps: pieces that do not overlap and add
        // up to the whole area must fill it.
        EXPECT_NEAR(covered, c.w * c.h, c.w * c.h * 0.001);
    }
}

TEST(Treemap, SquarifiedKeepsTheWorstAspectRatioLow) {
    // The classic input: in a 6 x 4 area the squarified rows are [6 6], [4 3], [2 2 1]... whose
    // worst rectangle is 1.36 x 2.92 or so; a strip or slice layout gives 6 or worse.
    const std::vector<Input> in = filesOf({6, 6, 4, 3, 2, 2, 1});
    // The sizes add up to 24, which is also 6 x 4, so each size is directly the area of its
    // rectangle.
    const Layout l = tools::treemap::layout(in, 6, 4);
    EXPECT_LE(tools::treemap::worstAspectRatio(l), 3.0);
    // Many equal entries come out near squares.
    const Layout even = tools::treemap::layout(filesOf(std::vector<std::uint64_t>(100, 5)), 500, 500);
    EXPECT_LE(tools::treemap::worstAspectRatio(even), 2.0);
    // The two largest of the classic input sit side by side in the first column, 3 wide, 2 high.
    ASSERT_GE(l.rects.size(), 2u);
    // The first two entries take 12 of the 24 units, so their column is 12 / 4 = 3 wide and each
    // is 6 / 3 = 2 high. Reading them by position relies on the layout putting out the largest
    // first.
    EXPECT_NEAR(l.rects[0].w, 3, 1e-4);
    EXPECT_NEAR(l.rects[0].h, 2, 1e-4);
    EXPECT_NEAR(l.rects[1].y, 2, 1e-4);
}

TEST(Treemap, EntriesBelowAPixelMergeIntoSmallerItems) {
    // 100 x 100 px for 9,450,000 bytes: one pixel is 945 bytes.
    std::vector<std::uint64_t> sizes = {6000000, 3000000};
    // At 900 bytes each is below the 945 of one pixel; together they are 450,000 bytes, about 476
    // pixels, which is enough to be drawn as one.
    for (int i = 0; i < 500; ++i) sizes.push_back(900);
    // Lands at index 502, after the two large and the 500 small entries.
    sizes.push_back(0);
    const std::vector<Input> in = filesOf(sizes);
    const Layout l = tools::treemap::layout(in, 100, 100);
    // The entry of 0 bytes is not counted among the merged ones, otherwise this would be 501.
    EXPECT_EQ(l.smallerCount, 500u);
    EXPECT_EQ(l.smallerBytes, 450000u);
    ASSERT_EQ(l.rects.size(), 3u);
    EXPECT_EQ(l.rects[2].entry, tools::treemap::smallerItems);
    expectAreasFollowSizes(l, in);
    // No entry of 0 bytes gets one.
    for (const Rect& r : l.rects) EXPECT_NE(r.entry, 502);
}

TEST(Treemap, LargeFoldersHoldTheirSubfoldersOneLevelDown) {
    std::vector<Input> in = {
        {800, true, TypeGroup::Folder, {400, 200, 100}}, // 100 of its own files
        {150, false, TypeGroup::Media, {}},
        {50, true, TypeGroup::Folder, {30, 20}}, // too small to nest in 200 x 100
    };
    // 20,000 pixels for 1000 bytes is 20 per byte: the first folder gets 16,000 and the last just
    // 1000.
    const Layout l = tools::treemap::layout(in, 200, 100);
    std::vector<Rect> nested;
    for (const Rect& r : l.rects)
        if (r.depth == 1) nested.push_back(r);
    // Three come from the first folder; nesting the small one as well would make five. Stops the
    // test on a mismatch because the code below indexes wants and nested by position.
    ASSERT_EQ(nested.size(), 3u);
    const Rect* parent = nullptr;
    for (const Rect& r : l.rects)
        if (r.depth == 0 && r.entry == 0) parent = &r;
    ASSERT_TRUE(parent);
    // The inset is taken off on both sides, and the subfolders share what remains.
    const double inner =
        (parent->w - 2 * tools::treemap::nestInset) * (parent->h - 2 * tools::treemap::nestInset);
    const double wants[] = {400, 200, 100};
    for (std::size_t k = 0; k < nested.size(); ++k) {
        const Rect& r = nested[k];
        EXPECT_EQ(r.entry, 0);
        EXPECT_GE(r.x, parent->x + tools::treemap::nestInset - 1e-3f);
        EXPECT_GE(r.y, parent->y + tools::treemap::nestInset - 1e-3f);
        EXPECT_LE(r.x + r.w, parent->x + parent->w - tools::treemap::nestInset + 1e-2f);
        EXPECT_LE(r.y + r.h, parent->y + parent->h - tools::treemap::nestInset + 1e-2f);
        // The share is taken of the folder's 800 bytes, not of the 700 in its subfolders. 400
        // bytes get half of the inner area, and the eighth that belongs to the folder's own files
        // stays free of nested rectangles.
        EXPECT_NEAR(r.w * r.h, inner * wants[k] / 800, inner * wants[k] / 800 * 0.01);
    }
    expectTiled(l, 1);
    // Hover finds the entry, not the subfolder drawn over it.
    const Rect& sub = nested[0];
    // The centre of a nested rectangle lies in its parent too, so this point could match either
    // depth.
    const Rect* hit = l.entryAt(sub.x + sub.w / 2, sub.y + sub.h / 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->depth, 0);
    EXPECT_EQ(hit->entry, 0);
    EXPECT_EQ(l.entryAt(-1, 5), nullptr);
    // The area is 100 high, so y = 100 is already outside: the bottom edge does not belong to it.
    EXPECT_EQ(l.entryAt(5, 100), nullptr);
}

TEST(Treemap, TypeGroupsByExtension) {
    // The part after the last dot decides, in any letter case: "a.tar.gz" goes by "gz". A name
    // with no dot, nothing after the dot or an unknown extension falls into Other, and
    // ".gitignore" counts as the latter.
    const struct {
        const char* name;
        TypeGroup group;
    } cases[] = {
        {"Report.PDF", TypeGroup::Documents},
        {"notes.txt", TypeGroup::Documents},
        {"clip.mkv", TypeGroup::Media},
        {"photo.JPeG", TypeGroup::Media},
        {"backup.7z", TypeGroup::Archives},
        {"a.tar.gz", TypeGroup::Archives},
        {"setup.exe", TypeGroup::Programs},
        {"x.dll", TypeGroup::Programs},
        {"pagefile.sys", TypeGroup::System},
        {"hiberfil.sys", TypeGroup::System},
        {"README", TypeGroup::Other},
        {"trailing.", TypeGroup::Other},
        {"odd.xyz", TypeGroup::Other},
        {".gitignore", TypeGroup::Other},
        {"long.extensionname", TypeGroup::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::treemap::groupOfName(c.name), c.group) << c.name;
}

// No entries, a total of 0 bytes and an area without width all end in an empty layout. A total of
// 0 has to be caught before any share is worked out, because it would be the divisor.
TEST(Treemap, NothingToDrawGivesNoRects) {
    EXPECT_TRUE(tools::treemap::layout({}, 100, 100).rects.empty());
    EXPECT_TRUE(tools::treemap::layout(filesOf({0, 0}), 100, 100).rects.empty());
    EXPECT_TRUE(tools::treemap::layout(filesOf({5}), 0, 100).rects.empty());
}

} // namespace
