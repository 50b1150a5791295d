/*
 * Draws the Disk tab top to bottom in one pass per frame and leaves scanning, paths and sorting to
 * the model. The top row comes first in every state; below it stands the progress view, the
 * first-use hint, or the results: method line, treemap, types card and rows. Clicks call straight
 * into the model and can replace the entries in the middle of a frame, so the drawing stops using
 * the old rows once a folder has been entered. Finished scans are folded in by the tick function,
 * outside the drawing. The helpers share the global UI scale and the current style alpha, and each
 * reserves its own space for the next.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/disk_tab.h"

#include "support/size_text.h"
#include "tools/disk_analyzer.h"
#include "ui/icons.h"
#include "ui/language.h"
#include "ui/pages/disk_treemap.h"
#include "ui/pages/disk_types_card.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The note beside "Up" while a folder's kept sizes are measured again.
const char* updatingText() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "G\xC3\xBCncelleniyor...";
    case 2:
        return "Mise \xC3\xA0 jour...";
    default:
        return "Updating...";
    }
}

// The line under the top row that says how the figures were measured, and why that way.
const char* methodText(tools::DiskMethod method) noexcept {
    const bool table = method == tools::DiskMethod::FileTable;
    switch (currentLanguage()) {
    case 1:
        return table ? "Dosya tablosundan okundu" : "Klas\xC3\xB6r taramas\xC4\xB1";
    case 2:
        return table ? "Lu depuis la table des fichiers" : "Parcours des dossiers";
    default:
        return table ? "Read from the file table" : "Folder walk";
    }
}

// Gives the second half of the method line, or null when the table was read and nothing needs
// explaining. The caller tests for null before it appends the separator, so a new reason without a
// case here simply shows no explanation.
const char* reasonText(tools::DiskMethodReason why) noexcept {
    using tools::DiskMethodReason;
    const int language = currentLanguage();
    switch (why) {
    case DiskMethodReason::TableRead:
        return nullptr;
    case DiskMethodReason::NotARoot:
        // The literal is cut after \xBC because a hex escape takes every hex digit that follows:
        // the letter c would be read as part of the number. The other split strings here are cut
        // for the same reason before a, c or e, and joining the pieces would break them.
        return language == 1   ? "Dosya tablosundan yaln\xC4\xB1zca s\xC3\xBCr\xC3\xBC"
                                 "c\xC3\xBC k\xC3\xB6k\xC3\xBC okunur"
               : language == 2 ? "Seule la racine d'un lecteur est lue depuis la table des fichiers"
                               : "Only a drive root is read from the file table";
    case DiskMethodReason::NotNtfs:
        return language == 1   ? "S\xC3\xBCr\xC3\xBC"
                                 "c\xC3\xBC NTFS kullanm\xC4\xB1yor"
               : language == 2 ? "Le lecteur n'utilise pas NTFS"
                               : "The drive does not use NTFS";
    case DiskMethodReason::NoRights:
        return language == 1   ? "Daha h\xC4\xB1zl\xC4\xB1 tarama i\xC3\xA7in y\xC3\xB6netici olarak "
                                 "\xC3\xA7"
                                 "al\xC4\xB1\xC5\x9Ft\xC4\xB1r\xC4\xB1n"
               : language == 2 ? "Ex\xC3\xA9"
                                 "cutez en tant qu'administrateur pour une analyse plus rapide"
                               : "Run as administrator for a faster scan";
    case DiskMethodReason::TableError:
        return language == 1   ? "Dosya tablosu okunamad\xC4\xB1"
               : language == 2 ? "La table des fichiers n'a pas pu \xC3\xAAtre lue"
                               : "The file table could not be read";
    case DiskMethodReason::WalkAsked:
        return language == 1   ? "Klas\xC3\xB6r taramas\xC4\xB1 istendi"
               : language == 2 ? "Parcours demand\xC3\xA9"
                               : "A folder walk was asked for";
    }
    return nullptr;
}

// Joins method and reason into one line, for example "Folder walk · The drive does not use NTFS",
// and draws it on a single clipped line, so a long reason is cut at the tab's edge instead of
// wrapping.
void drawMethodLine(const tools::DiskModel& model, float width) {
    std::string line = methodText(model.method());
    if (const char* why = reasonText(model.methodReason())) {
        line += " \xC2\xB7 ";
        line += why;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent = measureText(fontRegular, 12.5f, line);
    list->PushClipRect(at, ImVec2(at.x + width, at.y + extent.y), true);
    drawText(list, fontRegular, 12.5f, at, warmText(0.55f, ImGui::GetStyle().Alpha), line);
    list->PopClipRect();
    // Text put on the draw list does not move the layout cursor, so this item reserves the line's
    // height for what follows.
    ImGui::Dummy(ImVec2(width, extent.y));
}

// The picker's name for a drive without a label.
const char* unlabelledDriveText(bool removable) noexcept {
    switch (currentLanguage()) {
    case 1:
        return removable ? "\xC3\x87\xC4\xB1kar\xC4\xB1labilir s\xC3\xBCr\xC3\xBC"
                           "c\xC3\xBC"
                         : "Yerel disk";
    case 2:
        return removable ? "Lecteur amovible" : "Disque local";
    default:
        return removable ? "Removable drive" : "Local disk";
    }
}

// Geometry (unscaled): the top row's buttons, the rows and what sits before their right edge.
constexpr float scanWidth = 120, upWidth = 90, buttonHeight = 38, buttonGap = 10, driveWidth = 64;
// The values named Right, Left, Clip or Area are distances back from the row's right edge: the
// size text ends 70 before it, the open button starts 52 before it and is 32 wide, which leaves a
// margin of 20.
constexpr float rowHeight = 44, rowGap = 6, openArea = 60, nameClip = 150, sizeRight = 70, openLeft = 52,
                openSize = 32;
// Before a folder's name: "▸ "; before a file's: three spaces.
constexpr const char* kFolderMark = "\xE2\x96\xB8 ";
// Spaces stand in for the folder mark, so file names start roughly where folder names do.
constexpr const char* kFileMark = "   ";

// Lays the row out from the right edge inwards and gives the path whatever remains. With a width
// of 800 at scale 1, Scan starts at 680, Up at 580, the path's clip ends at 570 and its text
// starts at 74, after the drive button.
void drawTopRow(tools::DiskModel& model, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float scanX = width - scanWidth * s;
    const float upX = scanX - (buttonGap + upWidth) * s;

    ImDrawList* list = ImGui::GetWindowDrawList();
    // While the kept sizes are measured again, a small note stands just left of "Up" and the path
    // is clipped before it.
    float pathEnd = upX - buttonGap * s;
    // The end of the path moves left twice: by the note's width, which gives the note's own start,
    // and then by a gap, so the path never touches the note.
    if (model.updating()) {
        const char* note = updatingText();
        const ImVec2 extent = measureText(fontRegular, 12, note);
        pathEnd -= extent.x;
        drawText(list, fontRegular, 12,
                 ImVec2(corner.x + pathEnd, corner.y + (buttonHeight * s - extent.y) / 2),
                 warmText(0.55f, alpha), note);
        pathEnd -= buttonGap * s;
    }
    // The drive picker first: the shown drive's letter, a list of the drives on a click.
    if (!model.drivesRead()) model.refreshDrives();
    const std::string& path = model.currentPathUtf8();
    ImGui::SetCursorScreenPos(corner);
    // Text after ### alone makes the widget's ID, so the button stays the same widget while its
    // letter changes. A path "C:\Users" gives the label "C:"; a path shorter than two characters
    // gives an empty label with the same ID.
    const std::string letter =
        path.size() >= 2 ? path.substr(0, 2) + "###dskdrive" : std::string("###dskdrive");
    // No other drive can be picked from here while a scan runs. The disabled block ends before the
    // popup, so the list itself is not greyed by it.
    ImGui::BeginDisabled(model.diskScanRunning());
    if (pillButton(letter.c_str(), ImVec2(driveWidth * s, buttonHeight * s), kPillSecondary)) {
        // Reads the drives again on each click, so that a drive plugged in or removed since the
        // last reading is reflected in the list.
        model.refreshDrives();
        ImGui::OpenPopup("##dskdrives");
    }
    ImGui::EndDisabled();
    if (ImGui::BeginPopup("##dskdrives")) {
        const std::vector<tools::DriveInfo>& drives = model.drives();
        for (std::size_t i = 0; i < drives.size(); ++i) {
            const tools::DriveInfo& d = drives[i];
            std::string item = tools::diskTextUtf8(tools::driveRoot(d).substr(0, 2));
            item += "  ";
            item += d.label.empty() ? unlabelledDriveText(d.removable) : d.label;
            item += "  \xC2\xB7  ";
            // Used space is total minus free. Both are unsigned, so free is capped at total first;
            // a larger free figure would otherwise wrap round to a huge number. 100 GB total with
            // 30 GB free shows 70 GB used.
            item += sizetext::formatMegabytes(
                static_cast<double>(d.totalBytes - std::min(d.freeBytes, d.totalBytes)) / tools::bytesPerMiB);
            item += " / ";
            item += sizetext::formatMegabytes(static_cast<double>(d.totalBytes) / tools::bytesPerMiB);
            // The index gives each entry its own ID, so two drives with the same text stay
            // distinct. The same index goes to pickDrive, which ties it to the order of the
            // model's drive list.
            item += "###dskdrive" + std::to_string(i);
            if (ImGui::Selectable(item.c_str())) model.pickDrive(i);
        }
        ImGui::EndPopup();
    }
    const float pathStart = (driveWidth + buttonGap) * s;
    const float textHeight = measureText(fontRegular, 13.5f, path).y;
    // In a narrow tab the end could fall left of the start; the max then makes the clip rectangle
    // empty instead of inverted.
    list->PushClipRect(ImVec2(corner.x + pathStart, corner.y),
                       ImVec2(corner.x + std::max(pathStart, pathEnd), corner.y + buttonHeight * s), true);
    drawText(list, fontRegular, 13.5f,
             ImVec2(corner.x + pathStart, corner.y + (buttonHeight * s - textHeight) / 2),
             warmText(0.85f, alpha), path);
    list->PopClipRect();

    // Read after the picker, so a scan started by a pick in this frame already counts for the Scan
    // button.
    const bool running = model.diskScanRunning();
    ImGui::SetCursorScreenPos(corner + ImVec2(upX, 0));
    ImGui::BeginDisabled(!model.upEnabled());
    if (pillButton(uiTextPair("Up###dskup", "Haut###dskup"), ImVec2(upWidth * s, buttonHeight * s),
                   kPillSecondary))
        model.up();
    ImGui::EndDisabled();
    ImGui::SetCursorScreenPos(corner + ImVec2(scanX, 0));
    if (pillButton(uiTextPair("Scan###dsk", "Analyser###dsk"), ImVec2(scanWidth * s, buttonHeight * s),
                   kPillPrimary, 0, running))
        model.scan();

    // The buttons were placed by hand, so the cursor goes back to the corner and one item covers
    // the whole row. The next widget then starts below it, whichever button was drawn last.
    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, buttonHeight * s));
}

// One entry: the row (a click on a folder scans into it), its bar, name, size and open button.
void drawRow(tools::DiskModel& model, const tools::diskscan::Entry& entry, std::size_t index, double largest,
             float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max = min + ImVec2(width, rowHeight * s);
    drawCardBackground(list, min, max, 12 * s);

    char id[32];
    std::snprintf(id, sizeof(id), "##dsk%d", static_cast<int>(index));
    // The clickable part stops 60 before the right edge, which keeps the open button's clicks from
    // also entering the folder. The width is held at 1 or more because ImGui does not accept a
    // zero-sized invisible button, and the flag lets keyboard navigation reach the row.
    const bool clicked = ImGui::InvisibleButton(
        id, ImVec2(std::max(1.0f, width - openArea * s), rowHeight * s), ImGuiButtonFlags_EnableNav);
    if (ImGui::IsItemHovered()) list->AddRectFilled(min, max, accentLight(0.06f * alpha), 12 * s);

    // The bar is relative to the largest entry, not to the folder's total. With a largest entry of
    // 2048 MB, one of 512 MB gives 0.25, and in a row 800 wide at scale 1 the bar is (800 - 28) *
    // 0.25 = 193 long.
    const float fraction = std::clamp(static_cast<float>(entry.sizeMb / largest), 0.0f, 1.0f);
    const float barLength = (width - 28 * s) * fraction;
    if (barLength > 0)
        list->AddRectFilled(ImVec2(min.x + 14 * s, max.y - 5 * s),
                            ImVec2(min.x + 14 * s + barLength, max.y - 3 * s), accentColor(0.75f * alpha),
                            1 * s);

    std::string name = entry.isFolder ? kFolderMark : kFileMark;
    name += entry.name;
    const float nameHeight = measureText(fontSemibold, 14, name).y;
    // A long name is cut 150 before the right edge, which leaves room for the right-aligned size:
    // it ends at 70, so sizes up to 80 wide stay clear of the name.
    list->PushClipRect(min, ImVec2(max.x - nameClip * s, max.y), true);
    drawText(list, fontSemibold, 14, ImVec2(min.x + 14 * s, min.y + (rowHeight * s - nameHeight) / 2),
             warmText(0.92f, alpha), name);
    list->PopClipRect();

    const std::string sizeText = sizetext::formatMegabytes(entry.sizeMb);
    const char* size = sizeText.c_str();
    const ImVec2 sizeExtent = measureText(fontRegular, 13, size);
    drawText(list, fontRegular, 13,
             ImVec2(max.x - sizeRight * s - sizeExtent.x, min.y + (rowHeight * s - sizeExtent.y) / 2),
             warmText(0.7f, alpha), size);

    std::snprintf(id, sizeof(id), "##dskopen%d", static_cast<int>(index));
    ImGui::SetCursorScreenPos(ImVec2(max.x - openLeft * s, min.y + (rowHeight - openSize) / 2 * s));
    if (iconButton(id, kIconFolder, ImVec2(openSize * s, openSize * s), 16 * s)) model.open(index);

    // Covers the full row again as one item after the hand-placed button, so the next row lands
    // one row height plus the item spacing lower.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, rowHeight * s));
    // Entering comes last because it can replace the model's list, and `entry` refers into that
    // list. A click on a file row does nothing; its open button still works.
    if (clicked && entry.isFolder) model.enter(index);
}

// The wrap position is counted from the window's left edge, not from the cursor, hence the
// cursor's x is added to the width.
void wrappedText(const char* text, float width, float grey) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    labelText(fontRegular, 13, grey, text, ImGui::GetStyle().Alpha);
    ImGui::PopTextWrapPos();
}

} // namespace

void drawDiskTab(tools::DiskModel& model, float width) {
    const float s = uiScale;
    drawTopRow(model, width);
    // A measure that runs behind kept sizes does not count as a scan here: its rows stay on screen
    // and usable, and only the note in the top row shows it.
    if (model.diskScanRunning() && !model.updating()) {
        progressBar("##dskprog", model.diskScanProgress(), ImVec2(width, 6 * s));
        wrappedText(uiTextPair("Scanning... large folders can take a while.",
                               "Analyse en cours... les gros dossiers peuvent prendre du temps."),
                    width, 0.6f);
        return;
    }
    if (!model.scannedOnce()) {
        wrappedText(
            uiTextPair("Press Scan to see what takes the most space. Click a folder to look inside it.",
                       "Cliquez sur Analyser pour voir ce qui prend le plus de place. Cliquez sur un "
                       "dossier pour y entrer."),
            width, 0.6f);
        return;
    }
    const std::vector<tools::diskscan::Entry>& entries = model.entries();
    // From here on the list has at least one entry, which the front() call below needs. A scanned
    // folder without entries shows just the top row.
    if (entries.empty()) return;
    // Left out while the sizes are being measured again.
    if (!model.updating()) drawMethodLine(model, width);
    // A click on a folder's rectangle went into it: its rows are drawn from the next frame.
    if (drawDiskTreemap(model, width)) return;
    drawDiskTypesCard(model, width);
    // The first entry is taken as the largest, so the bars depend on a list sorted by size,
    // biggest first. The floor of 1 MB avoids a division by zero and keeps tiny folders honest: if
    // the largest entry is 0.25 MB, its bar fills a quarter.
    const double largest = std::max(1.0, entries.front().sizeMb);
    const std::size_t rows = std::min(entries.size(), tools::diskDrawnRows);
    const bool running = model.diskScanRunning();
    // Sets the vertical gap between rows. The loop leaves with break, not return, so the matching
    // pop below is still reached.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, rowGap * s));
    for (std::size_t i = 0; i < rows; ++i) {
        drawRow(model, entries[i], i, largest, width);
        // A folder row was clicked: the list now holds that folder's rows, drawn from the next frame.
        if (model.diskScanRunning() != running) break;
    }
    ImGui::PopStyleVar();
}

void tickDiskTab(tools::DiskModel& model, double /*now*/) {
    model.tick();
}
