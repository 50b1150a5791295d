// The treemap of the disk tab: the shown folder's entries as rectangles whose areas follow their
// sizes, laid out "squarified" (rows of rectangles kept as close to squares as the sizes allow),
// with the subfolders of a folder drawn inside its rectangle, one level down, when it is large
// enough. Entries that would take less than a pixel are merged into one "smaller items"
// rectangle at the end. The layout is portable and runs on a job; the tab draws the cached rects.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tools::treemap {

// What a rectangle's colour says: a file's type group by its extension, or a folder.
enum class TypeGroup : std::uint8_t { Documents, Media, Archives, Programs, System, Other, Folder };

// The group of a file name (UTF-8) by the part after its last dot, ASCII case ignored; a name
// without an extension is Other.
TypeGroup groupOfName(std::string_view name) noexcept;

// One entry to lay out: its size and, for a folder, the sizes of its subfolders (what else is in
// the folder, its own files, takes the rest of its rectangle).
struct Input {
    std::uint64_t bytes = 0;
    bool isFolder = false;
    TypeGroup group = TypeGroup::Other;
    std::vector<std::uint64_t> inner;
};

// The index a rectangle has for the merged "smaller items".
inline constexpr int smallerItems = -1;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    int entry = smallerItems; // index into the inputs; smallerItems for the merged rectangle
    int depth = 0;            // 0: an entry; 1: one of its subfolders, inside it
    TypeGroup group = TypeGroup::Other;
    bool contains(float px, float py) const noexcept {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

struct Layout {
    float width = 0, height = 0;
    std::vector<Rect> rects;        // depth 0 first (largest first), then the nested ones
    std::uint64_t totalBytes = 0;   // of every input
    std::uint64_t smallerBytes = 0; // merged into the "smaller items" rectangle
    std::size_t smallerCount = 0;   // entries merged
    // The depth-0 rectangle at a point (relative to the layout's corner); null outside them all.
    const Rect* entryAt(float px, float py) const noexcept;
};

// A folder's rectangle holds its subfolders when both its sides are at least this long (pixels).
inline constexpr float nestMinimum = 36;
// The margin between a folder's rectangle and the subfolders inside it (pixels).
inline constexpr float nestInset = 3;

// Lays out `inputs` in a `width` x `height` area. Entries of 0 bytes get no rectangle.
Layout layout(const std::vector<Input>& inputs, float width, float height);

// The worst (largest) ratio of long side to short side over the depth-0 rectangles; 1 when none.
double worstAspectRatio(const Layout& layout) noexcept;

} // namespace tools::treemap
