/*
 * Draws the layout the model has computed for the requested size and turns the mouse position into
 * a hovered or clicked rectangle. Each frame requests the layout first and uses its rectangles
 * only when the model says they are current; until then the map area is blank and the hint stands
 * below it. Rectangles refer to entries by index, so indexes are checked against the present list
 * before use, and one reserved value stands for the grouped small items. Entering a folder is the
 * last use of the layout in a frame, and the result tells the caller that its rows may have
 * changed.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/disk_treemap.h"

#include "support/size_text.h"
#include "tools/disk_analyzer.h"
#include "ui/language.h"
#include "ui/shell_state.h"
#include "ui/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* smallerItemsText() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "Daha k\xC3\xBC\xC3\xA7\xC3\xBCk \xC3\xB6\xC4\x9F"
               "eler";
    case 2:
        return "\xC3\x89l\xC3\xA9ments plus petits";
    default:
        return "Smaller items";
    }
}

const char* hoverHintText() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "Ad\xC4\xB1n\xC4\xB1 ve boyutunu g\xC3\xB6rmek i\xC3\xA7in bir dikd\xC3\xB6rtgenin "
               "\xC3\xBCzerine gelin; klas\xC3\xB6re girmek i\xC3\xA7in t\xC4\xB1klay\xC4\xB1n.";
    case 2:
        return "Survolez un rectangle pour voir son nom et sa taille ; cliquez sur un dossier pour y "
               "entrer.";
    default:
        return "Hover a rectangle to see its name and size; click a folder to go into it.";
    }
}

constexpr const char* kDot = " \xC2\xB7 ";

} // namespace

// The five file groups take palette swatches 0 to 4, so they follow the theme. Folders get a
// fainter accent fill, and Other, like any value without a case, falls through to the grey at the
// end.
ImU32 diskTreemapColor(tools::treemap::TypeGroup group, float alpha) {
    using tools::treemap::TypeGroup;
    switch (group) {
    case TypeGroup::Documents:
        return accentSwatch(0, 0.8f * alpha);
    case TypeGroup::Media:
        return accentSwatch(1, 0.8f * alpha);
    case TypeGroup::Archives:
        return accentSwatch(2, 0.8f * alpha);
    case TypeGroup::Programs:
        return accentSwatch(3, 0.8f * alpha);
    case TypeGroup::System:
        return accentSwatch(4, 0.8f * alpha);
    case TypeGroup::Folder:
        return accentLight(0.30f * alpha);
    case TypeGroup::Other:
        break;
    }
    return warmText(0.35f, alpha);
}

// Builds the text from the entry's size or, for the grouped rectangle, from the layout's count and
// byte sum. An index past the end of the list gives an empty string.
std::string diskTreemapHoverText(const tools::DiskModel& model, const tools::treemap::Rect& rect) {
    const tools::treemap::Layout& layout = model.treemap();
    std::string text;
    std::uint64_t bytes = 0;
    // The reserved value is tested before the entry is used as an index, since it names no row.
    if (rect.entry == tools::treemap::smallerItems) {
        char count[32];
        std::snprintf(count, sizeof(count), " (%zu)", layout.smallerCount);
        text = smallerItemsText();
        text += count;
        bytes = layout.smallerBytes;
    } else if (static_cast<std::size_t>(rect.entry) < model.entries().size()) {
        const tools::diskscan::Entry& entry = model.entries()[static_cast<std::size_t>(rect.entry)];
        text = entry.name;
        bytes = entry.bytes;
    } else {
        return text;
    }
    text += kDot;
    text += sizetext::formatMegabytes(static_cast<double>(bytes) / tools::bytesPerMiB);
    text += kDot;
    char share[32];
    // The share is of the layout's total, not of the drive: 25 MB in a layout of 200 MB reads
    // "12.5 %". An empty total gives 0 instead of a division by zero.
    const double fraction =
        layout.totalBytes ? 100.0 * static_cast<double>(bytes) / static_cast<double>(layout.totalBytes) : 0;
    std::snprintf(share, sizeof(share), "%.1f %%", fraction);
    text += share;
    return text;
}

bool drawDiskTreemap(tools::DiskModel& model, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const float height = diskTreemapHeight * s;
    // The size is passed in scaled pixels, so the rectangles that come back are offset by the
    // corner and need no further scaling.
    model.requestTreemap(width, height);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 corner = ImGui::GetCursorScreenPos();

    // One invisible button covers the whole map; which rectangle was meant is worked out later
    // from the mouse position.
    const bool clicked = ImGui::InvisibleButton("##dsktree", ImVec2(std::max(1.0f, width), height));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 lineAt(corner.x, corner.y + height + 4 * s);
    const float lineHeight = measureText(fontRegular, diskTreemapHoverSize, "Ag").y;

    const tools::treemap::Layout& layout = model.treemap();
    const tools::treemap::Rect* hit = nullptr;
    bool entered = false;
    // Without a current layout nothing is drawn or hit, so `hit` stays null and a click has no
    // effect.
    if (model.treemapCurrent()) {
        const ImU32 border = tintColor(0.55f * alpha);
        list->PushClipRect(corner, corner + ImVec2(width, height), true);
        for (const tools::treemap::Rect& r : layout.rects) {
            const ImVec2 min = corner + ImVec2(r.x, r.y);
            const ImVec2 max = min + ImVec2(r.w, r.h);
            // A subfolder drawn inside its folder stands out from the folder's own fill.
            list->AddRectFilled(min, max,
                                r.depth == 1 ? accentColor(0.28f * alpha) : diskTreemapColor(r.group, alpha));
            // A light border keeps neighbours apart.
            if (r.w >= 3 && r.h >= 3) list->AddRect(min, max, border, 0, 0, 1.0f);
        }
        // Names are drawn in a second pass, so that no fill, including those of nested subfolders,
        // can cover them.
        for (const tools::treemap::Rect& r : layout.rects) {
            // Only top-level rectangles of at least 64 by 20 unscaled get a name; at scale 1.5
            // that means 96 by 30 pixels.
            if (r.depth != 0 || r.w < 64 * s || r.h < 20 * s || r.entry == tools::treemap::smallerItems)
                continue;
            if (static_cast<std::size_t>(r.entry) >= model.entries().size()) continue;
            const ImVec2 min = corner + ImVec2(r.x, r.y);
            list->PushClipRect(min, min + ImVec2(r.w - 4 * s, r.h), true);
            drawText(list, fontRegular, diskTreemapLabelSize, min + ImVec2(5 * s, 3 * s),
                     warmText(0.95f, alpha), model.entries()[static_cast<std::size_t>(r.entry)].name);
            list->PopClipRect();
        }
        if (hovered) {
            // Rectangles are relative to the map's corner, so the mouse position is brought into
            // the same space before the lookup.
            const ImVec2 mouse = ImGui::GetIO().MousePos - corner;
            hit = layout.entryAt(mouse.x, mouse.y);
            if (hit) {
                const ImVec2 min = corner + ImVec2(hit->x, hit->y);
                list->AddRect(min, min + ImVec2(hit->w, hit->h), accentColor(alpha), 0, 0, 2 * s);
            }
        }
        list->PopClipRect();
    }
    const std::string line = hit ? diskTreemapHoverText(model, *hit) : std::string(hoverHintText());
    list->PushClipRect(lineAt, lineAt + ImVec2(width, lineHeight), true);
    drawText(list, fontRegular, diskTreemapHoverSize, lineAt, warmText(hit ? 0.85f : 0.5f, alpha), line);
    list->PopClipRect();

    // Only folders react: a click on a file or on the grouped small items leaves the view as it
    // is. The return value is whatever enter reports.
    if (clicked && hit && hit->entry != tools::treemap::smallerItems) {
        const std::size_t index = static_cast<std::size_t>(hit->entry);
        if (index < model.entries().size() && model.entries()[index].isFolder) entered = model.enter(index);
    }
    // Reserves the map, 4 of space above the hover line, the line itself and 4 below it. The line
    // is always drawn, as name or hint, so the content below does not jump on hover.
    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, height + 8 * s + lineHeight));
    return entered;
}
