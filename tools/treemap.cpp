#include "tools/treemap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string>

namespace tools::treemap {

namespace {

struct Extension {
    const char* text;
    TypeGroup group;
};

constexpr std::array<Extension, 64> kExtensions{{
    {"doc", TypeGroup::Documents},  {"docx", TypeGroup::Documents}, {"pdf", TypeGroup::Documents},
    {"txt", TypeGroup::Documents},  {"rtf", TypeGroup::Documents},  {"odt", TypeGroup::Documents},
    {"xls", TypeGroup::Documents},  {"xlsx", TypeGroup::Documents}, {"ppt", TypeGroup::Documents},
    {"pptx", TypeGroup::Documents}, {"csv", TypeGroup::Documents},  {"md", TypeGroup::Documents},
    {"htm", TypeGroup::Documents},  {"html", TypeGroup::Documents}, {"epub", TypeGroup::Documents},
    {"jpg", TypeGroup::Media},      {"jpeg", TypeGroup::Media},     {"png", TypeGroup::Media},
    {"gif", TypeGroup::Media},      {"bmp", TypeGroup::Media},      {"webp", TypeGroup::Media},
    {"heic", TypeGroup::Media},     {"mp3", TypeGroup::Media},      {"wav", TypeGroup::Media},
    {"flac", TypeGroup::Media},     {"ogg", TypeGroup::Media},      {"m4a", TypeGroup::Media},
    {"mp4", TypeGroup::Media},      {"mkv", TypeGroup::Media},      {"avi", TypeGroup::Media},
    {"mov", TypeGroup::Media},      {"wmv", TypeGroup::Media},      {"webm", TypeGroup::Media},
    {"zip", TypeGroup::Archives},   {"7z", TypeGroup::Archives},    {"rar", TypeGroup::Archives},
    {"tar", TypeGroup::Archives},   {"gz", TypeGroup::Archives},    {"xz", TypeGroup::Archives},
    {"bz2", TypeGroup::Archives},   {"cab", TypeGroup::Archives},   {"iso", TypeGroup::Archives},
    {"img", TypeGroup::Archives},   {"vhd", TypeGroup::Archives},   {"vhdx", TypeGroup::Archives},
    {"exe", TypeGroup::Programs},   {"msi", TypeGroup::Programs},   {"dll", TypeGroup::Programs},
    {"jar", TypeGroup::Programs},   {"bat", TypeGroup::Programs},   {"cmd", TypeGroup::Programs},
    {"ps1", TypeGroup::Programs},   {"com", TypeGroup::Programs},   {"appx", TypeGroup::Programs},
    {"sys", TypeGroup::System},     {"drv", TypeGroup::System},     {"mui", TypeGroup::System},
    {"dat", TypeGroup::System},     {"log", TypeGroup::System},     {"etl", TypeGroup::System},
    {"tmp", TypeGroup::System},     {"cat", TypeGroup::System},     {"pf", TypeGroup::System},
    {"evtx", TypeGroup::System},
}};

// One weight to place, with what it stands for.
struct Piece {
    double area = 0;
    int entry = smallerItems;
    TypeGroup group = TypeGroup::Other;
    bool keep = true; // false for the folder's own files beside its subfolders (not drawn)
};

struct Box {
    double x, y, w, h;
};

// The worst ratio a row of areas summing to `sum`, its largest `most` and smallest `least`, has
// when laid along a side of length `side`.
double rowWorst(double sum, double most, double least, double side) noexcept {
    if (sum <= 0 || least <= 0 || side <= 0) return 1e300;
    const double side2 = side * side, sum2 = sum * sum;
    return std::max(side2 * most / sum2, sum2 / (side2 * least));
}

// Squarified placement of `pieces` (largest first, areas in pixels summing to the box's area).
void squarify(const std::vector<Piece>& pieces, Box box, int depth, std::vector<Rect>& out) {
    std::size_t i = 0;
    const std::size_t n = pieces.size();
    while (i < n) {
        const bool wide = box.w >= box.h; // the row goes along the shorter side
        const double side = wide ? box.h : box.w;
        std::size_t end = i + 1;
        double sum = pieces[i].area, most = pieces[i].area, least = pieces[i].area;
        double worst = rowWorst(sum, most, least, side);
        while (end < n) {
            const double a = pieces[end].area;
            const double next = rowWorst(sum + a, std::max(most, a), std::min(least, a), side);
            if (next > worst) break;
            sum += a;
            most = std::max(most, a);
            least = std::min(least, a);
            worst = next;
            ++end;
        }
        double rowSum = 0;
        for (std::size_t k = i; k < end; ++k) rowSum += pieces[k].area;
        // The last row takes what is left of the box, so rounding leaves no gap.
        const double thickness = end == n ? (wide ? box.w : box.h)
                                          : std::min(side > 0 ? rowSum / side : 0.0, wide ? box.w : box.h);
        double along = 0;
        for (std::size_t k = i; k < end; ++k) {
            const double length = rowSum > 0 ? side * pieces[k].area / rowSum : 0;
            Rect r;
            if (wide) {
                r.x = static_cast<float>(box.x);
                r.y = static_cast<float>(box.y + along);
                r.w = static_cast<float>(thickness);
                r.h = static_cast<float>(length);
            } else {
                r.x = static_cast<float>(box.x + along);
                r.y = static_cast<float>(box.y);
                r.w = static_cast<float>(length);
                r.h = static_cast<float>(thickness);
            }
            along += length;
            r.entry = pieces[k].entry;
            r.depth = depth;
            r.group = pieces[k].group;
            if (pieces[k].keep) out.push_back(r);
        }
        if (wide) {
            box.x += thickness;
            box.w = std::max(0.0, box.w - thickness);
        } else {
            box.y += thickness;
            box.h = std::max(0.0, box.h - thickness);
        }
        i = end;
    }
}

} // namespace

TypeGroup groupOfName(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= name.size() || name.size() - dot - 1 > 8)
        return TypeGroup::Other;
    char lower[9] = {};
    std::size_t length = 0;
    for (std::size_t k = dot + 1; k < name.size(); ++k) {
        const char c = name[k];
        lower[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view extension(lower, length);
    for (const Extension& e : kExtensions)
        if (extension == e.text) return e.group;
    return TypeGroup::Other;
}

const Rect* Layout::entryAt(float px, float py) const noexcept {
    for (const Rect& r : rects)
        if (r.depth == 0 && r.contains(px, py)) return &r;
    return nullptr;
}

Layout layout(const std::vector<Input>& inputs, float width, float height) {
    Layout out;
    out.width = std::max(0.0f, width);
    out.height = std::max(0.0f, height);
    for (const Input& input : inputs) out.totalBytes += input.bytes;
    if (out.totalBytes == 0 || out.width <= 0 || out.height <= 0) return out;

    const double area = static_cast<double>(out.width) * out.height;
    const double perByte = area / static_cast<double>(out.totalBytes);
    std::vector<int> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return inputs[a].bytes > inputs[b].bytes; });

    std::vector<Piece> pieces;
    pieces.reserve(order.size() + 1);
    double smallerArea = 0;
    for (int index : order) {
        const Input& input = inputs[index];
        if (input.bytes == 0) continue;
        const double a = static_cast<double>(input.bytes) * perByte;
        if (a < 1.0) {
            smallerArea += a;
            out.smallerBytes += input.bytes;
            ++out.smallerCount;
            continue;
        }
        pieces.push_back({a, index, input.isFolder ? TypeGroup::Folder : input.group, true});
    }
    if (out.smallerCount > 0) pieces.push_back({smallerArea, smallerItems, TypeGroup::Other, true});
    out.rects.reserve(pieces.size());
    squarify(pieces, Box{0, 0, out.width, out.height}, 0, out.rects);

    // One level down: the subfolders of each folder large enough, in its rectangle less a margin.
    const std::size_t entryRects = out.rects.size();
    for (std::size_t k = 0; k < entryRects; ++k) {
        const Rect parent = out.rects[k];
        if (parent.entry == smallerItems) continue;
        const Input& input = inputs[parent.entry];
        if (!input.isFolder || input.inner.empty() || parent.w < nestMinimum || parent.h < nestMinimum)
            continue;
        const Box inner{parent.x + nestInset, parent.y + nestInset, parent.w - 2 * nestInset,
                        parent.h - 2 * nestInset};
        const double innerArea = inner.w * inner.h;
        std::uint64_t innerBytes = 0;
        for (std::uint64_t b : input.inner) innerBytes += b;
        const std::uint64_t whole = std::max(input.bytes, innerBytes);
        if (whole == 0) continue;
        std::vector<Piece> nested;
        for (std::uint64_t b : input.inner) {
            const double a = innerArea * static_cast<double>(b) / static_cast<double>(whole);
            if (a >= 1.0) nested.push_back({a, parent.entry, TypeGroup::Folder, true});
        }
        double placed = 0;
        for (const Piece& p : nested) placed += p.area;
        // The folder's own files (and what was too small) fill the rest and are not drawn.
        if (innerArea - placed > 1e-9)
            nested.push_back({innerArea - placed, parent.entry, TypeGroup::Folder, false});
        std::stable_sort(nested.begin(), nested.end(),
                         [](const Piece& a, const Piece& b) { return a.area > b.area; });
        squarify(nested, inner, 1, out.rects);
    }
    return out;
}

double worstAspectRatio(const Layout& layout) noexcept {
    double worst = 1;
    for (const Rect& r : layout.rects) {
        if (r.depth != 0 || r.entry == smallerItems || r.w <= 0 || r.h <= 0) continue;
        worst = std::max(worst, static_cast<double>(std::max(r.w, r.h) / std::min(r.w, r.h)));
    }
    return worst;
}

} // namespace tools::treemap
