#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_disk_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "support/size_text.h"
#include "tools/disk_analyzer.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/disk_tab.h"
#include "ui/pages/disk_treemap.h"
#include "ui/pages/disk_types_card.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 900;
constexpr std::uint64_t MiB = 1048576;

struct Shot {
    std::vector<uitest::GlyphRun> runs;
    // The texts of face 0 (the names in the rectangles), 1 (the line under the map), 2 (the file
    // types' rows) or 3 (their title); runs of spaces (between texts on one line) read as one.
    std::vector<std::string> texts(int face) const {
        std::vector<std::string> out;
        for (const uitest::GlyphRun& r : runs) {
            if (r.face != face) continue;
            std::string text;
            for (char c : r.text)
                if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    // Whether a rectangle carries the name (names on one line read back as one run, spaced).
    bool label(const std::string& text) const {
        for (const uitest::GlyphRun& r : runs) {
            if (r.face != 0) continue;
            for (std::size_t at = r.text.find(text); at != std::string::npos;
                 at = r.text.find(text, at + 1)) {
                const std::size_t end = at + text.size();
                if ((at == 0 || r.text[at - 1] == ' ') && (end == r.text.size() || r.text[end] == ' '))
                    return true;
            }
        }
        return false;
    }
    const uitest::GlyphRun* line() const {
        for (const uitest::GlyphRun& r : runs)
            if (r.face == 1) return &r;
        return nullptr;
    }
};

class DiskTreemapTest : public ::testing::Test {
public:
    void SetUp() override {
        clearAnimations();
        clearToasts();
        setLanguage(0);
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        disk.addFolder(L"C:\\");
        disk.addFolder(L"C:\\Users");
        disk.addFolder(L"C:\\Users\\Public");
        disk.addFolder(L"C:\\Users\\Default");
        disk.addFile(L"C:\\Users\\Public\\p.bin", 300 * MiB);
        disk.addFile(L"C:\\Users\\Default\\d.bin", 60 * MiB);
        disk.addFile(L"C:\\Users\\u.bin", 40 * MiB);
        disk.addFolder(L"C:\\Windows");
        disk.addFile(L"C:\\Windows\\w.bin", 3000 * MiB);
        disk.addFile(L"C:\\root.mkv", 512 * MiB);
        // Each far below a pixel of the map (about 17.5 KB), together some 64 pixels.
        for (int i = 0; i < 70; ++i) disk.addFile(L"C:\\t" + std::to_wstring(i) + L".txt", 16384);
    }
    void TearDown() override {
        disk.release();
        service.shutdown(std::chrono::milliseconds(10000));
        clearToasts();
        clearAnimations();
        setLanguage(0);
    }

    Shot frame() {
        now += 1.0 / 60;
        tickDiskTab(model, now);
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::BeginChild("##page", ImVec2(kWidth + 14, 2600), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoBackground);
        drawDiskTab(model, kWidth);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        const uitest::Face faces[] = {{fontRegular, diskTreemapLabelSize},
                                      {fontRegular, diskTreemapHoverSize}};
        Shot shot;
        shot.runs = uitest::readGlyphRuns(list, faces, true);
        // The card's rows share the line's face: those below the line are face 2; its title is
        // face 3.
        const uitest::GlyphRun* line = shot.line();
        const float lineY = line ? line->pen.y : 1e9f;
        for (uitest::GlyphRun& r : shot.runs)
            if (r.face == 1 && r.pen.y > lineY + 10) r.face = 2;
        const uitest::Face titleFace[] = {{fontSemibold, diskTypesTitleSize}};
        for (uitest::GlyphRun r : uitest::readGlyphRuns(list, titleFace, true))
            if (r.pen.y > lineY + 10) {
                r.face = 3;
                shot.runs.push_back(r);
            }
        return shot;
    }
    Shot frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Until the scan and the layout of its rows are both done.
    Shot settle() {
        for (int i = 0; i < 10000 && (model.diskScanRunning() || !model.treemapCurrent()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    void scan() {
        uitest::click(kOrigin + ImVec2(kWidth - 60, 19), [&] { frame(); });
        uitest::mouseAway();
    }
    // The layout's rectangle of the row named `name`, at depth 0.
    const tools::treemap::Rect* rectOf(const std::string& name) const {
        for (const tools::treemap::Rect& r : model.treemap().rects)
            if (r.depth == 0 && r.entry >= 0 &&
                model.entries()[static_cast<std::size_t>(r.entry)].name == name)
                return &r;
        return nullptr;
    }
    // The map's corner on the screen: the line under it starts at its left edge, 4 below it.
    static ImVec2 mapCorner(const Shot& shot) {
        const uitest::GlyphRun* line = shot.line();
        if (!line) return ImVec2(-1000, -1000);
        return line->pen - ImVec2(0, diskTreemapHeight + 4);
    }
    static ImVec2 centre(ImVec2 corner, const tools::treemap::Rect& r) {
        return corner + ImVec2(r.x + r.w / 2, r.y + r.h / 2);
    }
    Shot hover(ImVec2 p) {
        uitest::mouseAt(p);
        return frames(2);
    }

    HeadlessUi ui{ImVec2(1300, 2700)};
    double now = 0;
    testfake::DiskSystem disk;
    jobs::JobService service;
    tools::DiskModel model{disk, service};
};

TEST_F(DiskTreemapTest, AfterAScanEachRowHasARectangleItsShareOfTheMapAndNoneOverlap) {
    EXPECT_TRUE(frames(2).texts(1).empty()); // no map before the first scan
    scan();
    const Shot shot = settle();
    const tools::treemap::Layout& layout = model.treemap();
    EXPECT_FLOAT_EQ(layout.width, kWidth);
    EXPECT_FLOAT_EQ(layout.height, diskTreemapHeight);
    const double area = static_cast<double>(kWidth) * diskTreemapHeight;
    double total = 0;
    for (const tools::diskscan::Entry& e : model.entries()) total += static_cast<double>(e.bytes);
    for (const tools::diskscan::Entry& e : model.entries()) {
        if (e.name.front() == 't') continue;
        const tools::treemap::Rect* r = rectOf(e.name);
        ASSERT_TRUE(r) << e.name;
        const double want = area * static_cast<double>(e.bytes) / total;
        EXPECT_NEAR(r->w * r->h, want, want * 0.01) << e.name;
    }
    // The tiny files make the "smaller items" rectangle.
    EXPECT_FALSE(rectOf("t0.txt"));
    EXPECT_EQ(layout.smallerCount, 70u);
    EXPECT_EQ(layout.smallerBytes, 70u * 16384);
    for (std::size_t i = 0; i < layout.rects.size(); ++i)
        for (std::size_t j = i + 1; j < layout.rects.size(); ++j) {
            const tools::treemap::Rect &a = layout.rects[i], &b = layout.rects[j];
            if (a.depth != b.depth) continue;
            const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
            const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
            EXPECT_FALSE(w > 0.01f && h > 0.01f) << i << " and " << j;
        }
    // Users holds Public and Default one level down; Windows' own files leave it without any.
    int nestedInUsers = 0;
    for (const tools::treemap::Rect& r : layout.rects)
        if (r.depth == 1) {
            EXPECT_EQ(model.entries()[static_cast<std::size_t>(r.entry)].name, "Users");
            ++nestedInUsers;
        }
    EXPECT_EQ(nestedInUsers, 2);
    // The large rectangles carry their names; the hint stands under the map.
    EXPECT_TRUE(shot.label("Windows") && shot.label("root.mkv") && shot.label("Users"));
    EXPECT_EQ(shot.texts(1),
              std::vector<std::string>{
                  "Hover a rectangle to see its name and size; click a folder to go into it."});
}

TEST_F(DiskTreemapTest, HoverNamesTheRectangleWithItsSizeAndShareInEachLanguage) {
    scan();
    Shot shot = settle();
    const ImVec2 corner = mapCorner(shot);
    const double total = 3912.0 * MiB + 70 * 16384;
    const std::string tinySize = sizetext::formatMegabytes(70 * 16384.0 / MiB);
    char tinyShare[32];
    std::snprintf(tinyShare, sizeof(tinyShare), "%.1f %%", 100.0 * 70 * 16384 / total);
    const struct {
        int language;
        const char* name;
        std::string line;
    } cases[] = {
        {0, "Windows", "Windows \xC2\xB7 2.93 GB \xC2\xB7 76.7 %"},
        {0, "root.mkv", "root.mkv \xC2\xB7 512 MB \xC2\xB7 13.1 %"},
        {0, "Users", "Users \xC2\xB7 400 MB \xC2\xB7 10.2 %"},
        {2, "Users", "Users \xC2\xB7 400 MB \xC2\xB7 10.2 %"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        const tools::treemap::Rect* r = rectOf(c.name);
        ASSERT_TRUE(r) << c.name;
        shot = hover(centre(corner, *r));
        EXPECT_EQ(shot.texts(1), std::vector<std::string>{c.line});
    }
    // The merged rectangle is a sliver under a pixel wide here: its line, straight from the layout.
    const tools::treemap::Rect* merged = nullptr;
    for (const tools::treemap::Rect& x : model.treemap().rects)
        if (x.entry == tools::treemap::smallerItems) merged = &x;
    ASSERT_TRUE(merged);
    setLanguage(0);
    EXPECT_EQ(diskTreemapHoverText(model, *merged),
              "Smaller items (70) \xC2\xB7 " + tinySize + " \xC2\xB7 " + tinyShare);
    setLanguage(2);
    EXPECT_EQ(diskTreemapHoverText(model, *merged),
              "\xC3\x89l\xC3\xA9ments plus petits (70) \xC2\xB7 " + tinySize + " \xC2\xB7 " + tinyShare);
    uitest::mouseAway();
    // The line only: the card's rows below it read as face 2.
    EXPECT_EQ(frames(2).texts(1), std::vector<std::string>{
                                      "Survolez un rectangle pour voir son nom et sa taille ; cliquez sur un "
                                      "dossier pour y entrer."});
    EXPECT_FALSE(model.diskScanRunning()); // hovering starts nothing
}

TEST_F(DiskTreemapTest, AClickOnAFolderGoesIntoItAsItsRowAndUpComesBack) {
    scan();
    Shot shot = settle();
    ImVec2 corner = mapCorner(shot);
    // A file's rectangle does nothing.
    uitest::click(centre(corner, *rectOf("root.mkv")), [&] { frame(); });
    uitest::mouseAway();
    EXPECT_FALSE(model.diskScanRunning());
    EXPECT_EQ(model.currentPath(), L"C:\\");

    // A click on a subfolder drawn inside Users goes into Users (the entry it belongs to).
    const tools::treemap::Rect* inner = nullptr;
    for (const tools::treemap::Rect& r : model.treemap().rects)
        if (r.depth == 1) inner = &r;
    ASSERT_TRUE(inner);
    disk.clearLog();
    uitest::click(centre(corner, *inner), [&] { frame(); });
    uitest::mouseAway();
    shot = settle();
    EXPECT_EQ(model.currentPath(), L"C:\\Users");
    EXPECT_EQ(disk.enumerated(),
              (std::vector<std::wstring>{L"C:\\Users", L"C:\\Users\\Default", L"C:\\Users\\Public"}));
    ASSERT_EQ(model.entries().size(), 3u); // Public, Default, u.bin
    // The map is of Users' rows now.
    EXPECT_TRUE(shot.label("Public"));
    EXPECT_FALSE(shot.label("Windows"));
    EXPECT_FLOAT_EQ(static_cast<float>(model.treemap().totalBytes), static_cast<float>(400 * MiB));

    ASSERT_TRUE(model.up());
    shot = settle();
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_TRUE(shot.label("Windows"));
    corner = mapCorner(shot);
    // Windows has no subfolder: its rectangle goes into it too.
    uitest::click(centre(corner, *rectOf("Windows")), [&] { frame(); });
    uitest::mouseAway();
    settle();
    EXPECT_EQ(model.currentPath(), L"C:\\Windows");
}

TEST_F(DiskTreemapTest, TheFileTypesCardListsTheExtensionsBelowTheFolderInEachLanguage) {
    EXPECT_TRUE(frames(2).texts(3).empty());
    scan();
    Shot shot = settle();
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{"File types"});
    // bin: w.bin, p.bin, d.bin and u.bin at every depth; shares of 3912 MiB and 1120 KiB. Each
    // row reads as its extension, then its share, size and count.
    const std::string txtSize = sizetext::formatMegabytes(70 * 16384.0 / MiB);
    EXPECT_EQ(shot.texts(2),
              (std::vector<std::string>{".bin", "86.9 % 3.32 GB 4 files", ".mkv", "13.1 % 512 MB 1 file",
                                        ".txt", "0.0 % " + txtSize + " 70 files"}));
    setLanguage(2);
    shot = frames(2);
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{"Types de fichiers"});
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{".bin", "86.9 % 3.32 GB 4 fichiers", ".mkv",
                                                       "13.1 % 512 MB 1 fichier", ".txt",
                                                       "0.0 % " + txtSize + " 70 fichiers"}));

    // Inside Users: only what lies below it.
    setLanguage(0);
    ASSERT_TRUE(model.startDiskScan(L"C:\\Users"));
    shot = settle();
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{".bin", "100.0 % 400 MB 3 files"}));
}

TEST_F(DiskTreemapTest, TheDrivePickerListsTheDrivesAndAPickShowsThatRootReadyToScan) {
    disk.addFolder(L"D:\\");
    disk.addFile(L"D:\\d.iso", 700 * MiB);
    disk.setDrives({{L'D', "Data", 5000 * MiB, 1000 * MiB, false},
                    {L'E', "", 8000 * MiB, 6000 * MiB, true},
                    {L'C', "System", 9000 * MiB, 3000 * MiB, false}});
    scan();
    settle();
    ASSERT_FALSE(model.entries().empty());
    // The picker stands first in the top row and shows the drive's letter.
    uitest::click(kOrigin + ImVec2(32, 19), [&] { frame(); });
    uitest::mouseAway();
    frames(2);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(popup);
    const uitest::Face popupFace[] = {{ImGui::GetFont(), g.Style.FontSizeBase}};
    std::vector<std::string> items;
    std::vector<ImVec2> pens;
    for (const uitest::GlyphRun& r : uitest::readGlyphRuns(popup->DrawList, popupFace, false)) {
        items.push_back(r.text);
        pens.push_back(r.pen);
    }
    // C: first; an unlabelled removable drive is named so; used / total.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "C:  System  \xC2\xB7  5.86 GB / 8.79 GB");
    EXPECT_EQ(items[1], "D:  Data  \xC2\xB7  3.91 GB / 4.88 GB");
    EXPECT_EQ(items[2], "E:  Removable drive  \xC2\xB7  1.95 GB / 7.81 GB");

    disk.clearLog();
    uitest::click(pens[1] + ImVec2(20, 6), [&] { frame(); });
    uitest::mouseAway();
    frames(2);
    EXPECT_EQ(model.currentPath(), L"D:\\");
    EXPECT_TRUE(model.entries().empty());
    EXPECT_FALSE(model.diskScanRunning()); // ready, not started
    EXPECT_TRUE(disk.enumerated().empty());
    scan();
    settle();
    ASSERT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.entries()[0].name, "d.iso");
}

} // namespace
