/*
 * Draws one card whose height follows the number of types, with a row for each: name, share bar,
 * percentage, size and file count. The data comes ready from the model and is shown in the model's
 * order; nothing is sorted or cut here. The columns are placed by hand on the draw list, the left
 * ones from the card's left edge and the right ones back from its right edge, and a single item at
 * the end reserves the space. Nothing in the card reacts to clicks.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/disk_types_card.h"

#include "support/size_text.h"
#include "tools/disk_analyzer.h"
#include "ui/language.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* titleText() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "Dosya t\xC3\xBCrleri";
    case 2:
        return "Types de fichiers";
    default:
        return "File types";
    }
}

const char* noExtensionText() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "(uzant\xC4\xB1s\xC4\xB1z)";
    case 2:
        return "(sans extension)";
    default:
        return "(no extension)";
    }
}

// Geometry (unscaled): padding, the title's line, each row, and the columns from the right edge.
constexpr float pad = 14, titleLine = 26, rowLine = 22, barLeft = 120, shareRight = 250, sizeRight = 140,
                countRight = 14;

} // namespace

// Each language has its own plural rule: English uses the singular for 1 only ("0 files"), French
// for 0 and 1 ("0 fichier"), and Turkish keeps one form after a number. The buffer holds the
// longest 64-bit number, 20 digits, plus the word.
std::string diskTypesFileCount(std::uint64_t files) {
    char text[48];
    const unsigned long long n = files;
    switch (currentLanguage()) {
    case 1:
        std::snprintf(text, sizeof(text), "%llu dosya", n);
        break;
    case 2:
        std::snprintf(text, sizeof(text), n > 1 ? "%llu fichiers" : "%llu fichier", n);
        break;
    default:
        std::snprintf(text, sizeof(text), n == 1 ? "%llu file" : "%llu files", n);
        break;
    }
    return text;
}

void drawDiskTypesCard(const tools::DiskModel& model, float width) {
    const std::vector<tools::diskscan::TypeTotal>& types = model.types();
    if (types.empty()) return;
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Ten types at scale 1 give 2 * 14 + 26 + 22 * 10 = 274. The background is drawn first, so the
    // height must be known before any row.
    const float height = (2 * pad + titleLine + rowLine * static_cast<float>(types.size())) * s;
    drawCardBackground(list, min, min + ImVec2(width, height), 12 * s);
    drawText(list, fontSemibold, diskTypesTitleSize, min + ImVec2(pad * s, pad * s), warmText(0.92f, alpha),
             titleText());

    // Shares are taken of all typed bytes, so the rows need not add up to 100 %. The floor of 1
    // prevents a division by zero.
    const double total = static_cast<double>(std::max<std::uint64_t>(1, model.typedBytes()));
    // Measured from the card's left edge, unlike `barStart` below, which is a screen position; the
    // bar's length is therefore taken from the two relative values.
    const float barEnd = width - shareRight * s;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const tools::diskscan::TypeTotal& t = types[i];
        const float y = min.y + (pad + titleLine + rowLine * static_cast<float>(i)) * s;
        const std::string name = t.extension.empty() ? std::string(noExtensionText()) : "." + t.extension;
        // Long extensions are cut 8 before the bar begins.
        list->PushClipRect(ImVec2(min.x, y), ImVec2(min.x + (barLeft - 8) * s, y + rowLine * s), true);
        drawText(list, fontRegular, diskTypesRowSize, ImVec2(min.x + pad * s, y), warmText(0.85f, alpha),
                 name);
        list->PopClipRect();

        const double share = static_cast<double>(t.bytes) / total;
        const float barStart = min.x + barLeft * s;
        // In a card too narrow for the columns the length would be negative, so it stops at zero.
        const float barLength = std::max(0.0f, barEnd - barLeft * s);
        list->AddRectFilled(ImVec2(barStart, y + 6 * s), ImVec2(barStart + barLength, y + 12 * s),
                            accentLight(0.10f * alpha), 3 * s);
        // Only the bar is clamped; the percentage text below shows the share as computed.
        const float filled = barLength * static_cast<float>(std::clamp(share, 0.0, 1.0));
        if (filled > 0)
            list->AddRectFilled(ImVec2(barStart, y + 6 * s), ImVec2(barStart + filled, y + 12 * s),
                                accentColor(0.75f * alpha), 3 * s);

        char shareText[32];
        std::snprintf(shareText, sizeof(shareText), "%.1f %%", 100.0 * share);
        const std::string size = sizetext::formatMegabytes(static_cast<double>(t.bytes) / tools::bytesPerMiB);
        const std::string count = diskTypesFileCount(t.files);
        // Right-aligns a text so that it ends `fromRight` before the card's right edge, which
        // keeps the figures of all rows in line whatever their width.
        const auto right = [&](const std::string& text, float fromRight, float level) {
            const ImVec2 extent = measureText(fontRegular, diskTypesRowSize, text);
            drawText(list, fontRegular, diskTypesRowSize, ImVec2(min.x + width - fromRight * s - extent.x, y),
                     warmText(level, alpha), text);
        };
        // The percentage ends 190 from the right edge, in the gap between bar and size. In a card
        // 800 wide at scale 1 the bar ends at 550, the percentage at 610, the size at 660 and the
        // count at 786.
        right(shareText, shareRight - 60, 0.7f);
        right(size, sizeRight, 0.85f);
        right(count, countRight, 0.6f);
    }
    ImGui::Dummy(ImVec2(width, height));
}
