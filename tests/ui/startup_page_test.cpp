#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_startup_system.h"
#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "tools/startup_entries.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/startup_page.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfake::startupEntry;
using tools::StartupEntry;

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;
constexpr float kColumn = 343; // floor((700 - 14) / 2)

struct TextRun {
    ImFont* font = nullptr;
    float size = 0;
    std::string text;
    ImVec2 pen;
};

struct Capture {
    std::vector<TextRun> runs;

    const TextRun* find(ImFont* font, float size, const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.font == font && r.size == size && r.text == text) return &r;
        return nullptr;
    }
    std::vector<std::string> texts(ImFont* font, float size) const {
        std::vector<std::string> out;
        for (const TextRun& r : runs)
            if (r.font == font && r.size == size) out.push_back(r.text);
        return out;
    }
    // The count line and the empty text are the page's only 13-point regular texts.
    std::vector<std::string> regular13() const { return texts(fontRegular, 13); }
    // Row labels and the Rescan label (semibold 14), descriptions (regular 12.5).
    std::vector<std::string> labels() const { return texts(fontSemibold, 14); }
    std::vector<std::string> descriptions() const { return texts(fontRegular, 12.5f); }
    bool has(ImFont* font, float size, const std::string& text) const {
        return find(font, size, text) != nullptr;
    }
};

Capture readPage(const ImDrawList* list) {
    const uitest::Face faces[] = {{fontRegular, 13}, {fontSemibold, 14}, {fontRegular, 12.5f}};
    Capture c;
    for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, true)) {
        const uitest::Face& face = faces[static_cast<std::size_t>(r.face)];
        c.runs.push_back({face.font, face.size, r.text, r.pen});
    }
    return c;
}

class StartupPageTest : public ::testing::Test {
public:
    void SetUp() override {
        clearAnimations();
        clearToasts();
        setLanguage(0);
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false; // glyphs are the only textured quads
    }
    void TearDown() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        clearToasts();
        clearAnimations();
        uiScale = 1.0f;
    }

    // Two HKCU entries and one HKLM entry; Sync is off.
    static std::vector<StartupEntry> threeEntries() {
        return {startupEntry("Chat", "C:\\Chat\\chat.exe --tray", false, true),
                startupEntry("Sync", "%LOCALAPPDATA%\\Sync\\sync.exe", false, false),
                startupEntry("Audio", "C:\\Windows\\audio.exe", true, true)};
    }

    // One frame: the frame driver's startup step, then the page in a child window at kOrigin
    // with the page area's item spacing, as the main frame draws it.
    Capture frame() {
        now += 1.0 / 60;
        tickStartupPage(model, now);
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(kOrigin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::BeginChild("##page", ImVec2(kWidth + 14, 600), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoBackground);
        drawStartupPage(model, kWidth);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        return readPage(list);
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Frames until the model's listing and switches are folded in (a wall-clock guard of about
    // 10 s), then two quiet ones.
    Capture settle() {
        for (int i = 0; i < 10000 && (model.scanning() || model.switchesRunning() > 0); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(2);
    }
    // The page's first draw with `entries` on the machine, once the listing is back.
    Capture load(std::vector<StartupEntry> entries) {
        system.setMachine(std::move(entries));
        frame();
        return settle();
    }

    static ImVec2 rescanButton() { return kOrigin + ImVec2(kWidth - 65, 19); }
    // A point inside the row whose label is `name` (the n-th such label), from where it is drawn.
    static ImVec2 rowPoint(const Capture& c, const std::string& name, int nth = 0) {
        for (const TextRun& r : c.runs)
            if (r.font == fontSemibold && r.size == 14 && r.text == name && nth-- == 0)
                return r.pen + ImVec2(100, 20);
        return ImVec2(-100, -100);
    }

    HeadlessUi ui{ImVec2(1000, 700)};
    double now = 0;
    testfake::StartupSystem system;
    jobs::JobService service;
    tools::StartupModel model{system, service};
};

TEST_F(StartupPageTest, TheFirstDrawListsOnceAndShowsTheEntriesInTwoColumns) {
    system.setMachine(threeEntries());
    system.hold();
    const Capture waiting = frames(2);
    EXPECT_TRUE(model.scanning());
    // While the listing runs: the count of nothing, Rescan busy (no label), no empty text.
    EXPECT_EQ(waiting.regular13(), std::vector<std::string>{"0 / 0"});
    EXPECT_TRUE(waiting.labels().empty());
    system.release();

    const Capture shot = settle();
    EXPECT_EQ(system.listingCount(), 1);
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"2 / 3"});
    EXPECT_EQ(shot.labels(), (std::vector<std::string>{"Rescan", "Chat", "Sync", "Audio"}));
    EXPECT_EQ(shot.descriptions(), (std::vector<std::string>{"HKCU \xC2\xB7 C:\\Chat\\chat.exe --tray",
                                                             "HKCU \xC2\xB7 %LOCALAPPDATA%\\Sync\\sync.exe",
                                                             "HKLM \xC2\xB7 C:\\Windows\\audio.exe"}));
    // Entry i in column i mod 2; rows of 64 with 14 between them, under the 38-high top row.
    const TextRun* chat = shot.find(fontSemibold, 14, "Chat");
    const TextRun* sync = shot.find(fontSemibold, 14, "Sync");
    const TextRun* audio = shot.find(fontSemibold, 14, "Audio");
    ASSERT_TRUE(chat && sync && audio);
    const float firstRow = kOrigin.y + 38 + 14;
    EXPECT_NEAR(chat->pen.x, kOrigin.x + 16, 0.5f);
    EXPECT_NEAR(chat->pen.y, firstRow + 12, 0.5f);
    EXPECT_NEAR(sync->pen.x, kOrigin.x + kColumn + 14 + 16, 0.5f);
    EXPECT_NEAR(sync->pen.y, firstRow + 12, 0.5f);
    EXPECT_NEAR(audio->pen.x, kOrigin.x + 16, 0.5f);
    EXPECT_NEAR(audio->pen.y, firstRow + 64 + 14 + 12, 0.5f);
    // The count line sits on the left of the top row, Rescan on its right.
    const TextRun* count = shot.find(fontRegular, 13, "2 / 3");
    const TextRun* rescan = shot.find(fontSemibold, 14, "Rescan");
    ASSERT_TRUE(count && rescan);
    EXPECT_NEAR(count->pen.x, kOrigin.x, 0.5f);
    EXPECT_GT(rescan->pen.x, kOrigin.x + kWidth - 130);
    EXPECT_LT(rescan->pen.y, firstRow);

    frames(5);
    EXPECT_EQ(system.listingCount(), 1);
}

TEST_F(StartupPageTest, WithoutEntriesTheCountIsZeroOfZeroAndTheEmptyTextShows) {
    const Capture shot = load({});
    EXPECT_EQ(shot.regular13(), (std::vector<std::string>{"0 / 0", "No startup entries found"}));
    EXPECT_EQ(shot.labels(), std::vector<std::string>{"Rescan"});
}

TEST_F(StartupPageTest, RescanListsAgainAndIsBusyWhileItRuns) {
    load(threeEntries());
    system.setMachine({startupEntry("Only", "C:\\only.exe", true, false)});
    system.hold();
    Capture shot = click(rescanButton());
    EXPECT_TRUE(model.scanning());
    EXPECT_FALSE(shot.has(fontSemibold, 14, "Rescan")); // the spinner instead
    // Busy: a second click starts nothing, and the rows wait.
    click(rescanButton());
    shot = click(rowPoint(shot, "Chat"));
    EXPECT_EQ(model.switchesRunning(), 0);
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"2 / 3"});
    system.release();
    shot = settle();
    EXPECT_EQ(system.listingCount(), 2);
    EXPECT_TRUE(system.switchLog().empty());
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"0 / 1"});
    EXPECT_EQ(shot.labels(), (std::vector<std::string>{"Rescan", "Only"}));
    EXPECT_EQ(shot.descriptions(), std::vector<std::string>{"HKLM \xC2\xB7 C:\\only.exe"});
}

TEST_F(StartupPageTest, ARowClickSwitchesTheEntryAndTheRowWaitsForItsWrite) {
    Capture shot = load(threeEntries());
    system.hold();
    shot = click(rowPoint(shot, "Chat"));
    EXPECT_TRUE(model.switchRunning(0));
    // Shown off at once; the row and Rescan wait while the write runs.
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"1 / 3"});
    click(rowPoint(shot, "Chat"));
    click(rescanButton());
    EXPECT_EQ(model.switchesRunning(), 1);
    EXPECT_FALSE(model.scanning());
    // Another row switches meanwhile.
    shot = click(rowPoint(shot, "Sync"));
    EXPECT_TRUE(model.switchRunning(1));
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"2 / 3"});
    system.release();
    shot = settle();
    const std::vector<testfake::StartupSystem::Switch> log = system.switchLog();
    ASSERT_EQ(log.size(), 2u);
    const bool chatFirst = log[0].entry.name == "Chat";
    const testfake::StartupSystem::Switch& chat = log[chatFirst ? 0 : 1];
    const testfake::StartupSystem::Switch& sync = log[chatFirst ? 1 : 0];
    EXPECT_EQ(chat.entry, threeEntries()[0]);
    EXPECT_FALSE(chat.enable);
    EXPECT_EQ(sync.entry, threeEntries()[1]);
    EXPECT_TRUE(sync.enable);
    EXPECT_EQ(system.listingCount(), 1);
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"2 / 3"});
    EXPECT_EQ(toastCount(), 0);
    EXPECT_FALSE(model.entries()[0].enabled);
    EXPECT_TRUE(model.entries()[1].enabled);
}

TEST_F(StartupPageTest, AFailedSwitchGoesBackWithAWarningToast) {
    Capture shot = load(threeEntries());
    system.failSwitchesOf("Audio");
    shot = click(rowPoint(shot, "Audio"));
    shot = settle();
    ASSERT_EQ(system.switchLog().size(), 1u);
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"2 / 3"});
    EXPECT_TRUE(model.entries()[2].enabled);
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "Startup");
    EXPECT_EQ(toast.body, "need admin");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
    // The row can be tried again.
    click(rowPoint(shot, "Audio"));
    settle();
    EXPECT_EQ(system.switchLog().size(), 2u);
    EXPECT_EQ(toastCount(), 2);
}

TEST_F(StartupPageTest, EntriesOfTheSameNameAreSeparateRows) {
    Capture shot = load({startupEntry("Shared", "C:\\user.exe", false, true),
                         startupEntry("Other", "C:\\other.exe", false, true),
                         startupEntry("Shared", "C:\\machine.exe", true, true)});
    EXPECT_EQ(shot.labels(), (std::vector<std::string>{"Rescan", "Shared", "Other", "Shared"}));
    shot = click(rowPoint(shot, "Shared", 1));
    settle();
    ASSERT_EQ(system.switchLog().size(), 1u);
    EXPECT_TRUE(system.switchLog()[0].entry.machineWide);
    EXPECT_TRUE(model.entries()[0].enabled);
    EXPECT_FALSE(model.entries()[2].enabled);
}

// Names of 200 non-ASCII characters (400 bytes and more) that differ only at their end: each row
// has an identity of its own, and a click switches the row clicked and no other.
TEST_F(StartupPageTest, LongNonAsciiNamesWithACommonBeginningAreSeparateRows) {
    std::string common;
    for (int i = 0; i < 100; ++i) common += "\xC3\xA9\xE6\x97\xA5"; // e acute, then a CJK character
    load({startupEntry(common + " one", "C:\\one.exe", false, true),
          startupEntry(common + " two", "C:\\two.exe", false, true)});
    const float rowY = kOrigin.y + 38 + 14 + 30;
    const ImVec2 left(kOrigin.x + 100, rowY), right(kOrigin.x + kColumn + 14 + 100, rowY);
    uitest::mouseAt(left);
    frames(2);
    const ImGuiID leftId = ImGui::GetHoveredID();
    uitest::mouseAt(right);
    frames(2);
    const ImGuiID rightId = ImGui::GetHoveredID();
    EXPECT_NE(leftId, 0u);
    EXPECT_NE(rightId, 0u);
    EXPECT_NE(leftId, rightId);

    click(right);
    settle();
    ASSERT_EQ(system.switchLog().size(), 1u);
    EXPECT_EQ(system.switchLog()[0].entry.name, common + " two");
    EXPECT_FALSE(system.switchLog()[0].enable);
    EXPECT_TRUE(model.entries()[0].enabled);
    EXPECT_FALSE(model.entries()[1].enabled);
    click(left);
    settle();
    ASSERT_EQ(system.switchLog().size(), 2u);
    EXPECT_EQ(system.switchLog()[1].entry.name, common + " one");
    EXPECT_FALSE(model.entries()[0].enabled);
}

// Start-up's listing runs as a job; the frame driver's startup step takes it and sets the
// dashboard's count of entries switched off. The page's own listings leave that count alone.
TEST_F(StartupPageTest, StartUpsListingSetsTheDisabledCountWhenItIsBack) {
    setDisabledStartupCount(-1);
    system.setMachine(threeEntries());
    ASSERT_TRUE(model.startUp());
    // Start-up goes on at once; the count comes with a later frame.
    EXPECT_EQ(disabledStartupCount(), -1);
    for (int i = 0; i < 10000 && model.scanning(); ++i) {
        now += 1.0 / 60;
        tickStartupPage(model, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(disabledStartupCount(), 1);
    EXPECT_EQ(system.listingCount(), 1);

    // The page's first draw lists again; its result shows on the page only.
    std::vector<StartupEntry> allOff = threeEntries();
    for (StartupEntry& e : allOff) e.enabled = false;
    system.setMachine(allOff);
    frame();
    const Capture shot = settle();
    EXPECT_EQ(system.listingCount(), 2);
    EXPECT_EQ(shot.regular13(), std::vector<std::string>{"0 / 3"});
    EXPECT_EQ(disabledStartupCount(), 1);
    setDisabledStartupCount(0);
}

TEST_F(StartupPageTest, TextsFollowTheLanguage) {
    load({});
    setLanguage(2);
    const Capture shot = frames(2);
    const std::vector<std::string> texts = shot.regular13();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "0 / 0");
    EXPECT_EQ(texts[1], "Aucune entr\xC3\xA9"
                        "e de d\xC3\xA9marrage trouv\xC3\xA9"
                        "e");
    setLanguage(0);
}

} // namespace
