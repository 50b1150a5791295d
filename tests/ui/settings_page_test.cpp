// The settings page in headless frames: the restore button's two-click confirmation, the bindings
// of its switches, sliders and pickers to the settings, the accent discs, the language picker, the
// profile, System Restore and crash-folder buttons, and the diagnostics button and update card once
// their owners register. The page's system side is the settings system's recording fake; the
// profile buttons, the saved-values line and the restore draw the real tweaks model over the
// tweaks' recording fake.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "network/network_model.h"
#include "storage/settings.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/backup_records.h"
#include "ui/language.h"
#include "ui/pages/settings_page.h"
#include "ui/settings_system.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"
#include "ui_test_support.h"

#include "../unit/fake_network_system.h"
#include "../unit/fake_tweaks_system.h"
#include "fake_settings_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 712;  // the page area of the 980-wide window
constexpr float kColumn = 349; // floor((712 - 14) / 2)
constexpr float kContent = kColumn - 36;

// ---------------------------------------------------------------------------------------------
// The fake system side

const std::wstring kCrashFolder = L"C:\\Users\\me\\AppData\\Roaming\\Varnhold\\crash";

// The settings system's fake and what the page put on the clipboard.
struct FakeSystem : testfake::SettingsSystem {
    std::string clipboard;
};
FakeSystem* fake = nullptr;

// ---------------------------------------------------------------------------------------------
// One frame's drawing: the text of every window (the cards are child windows) and every vertex.

// The text sizes read back; a run's face is the index of its size here. Texts the draw-list
// helpers draw keep their size (15, 14 and 13.5 here); texts drawn as library text items are
// drawn at whole pixel sizes, so the page's 12.5 labels read back at 13 and its 12 and 11.5
// lines at 12.
constexpr float kSizes[] = {15, 14, 13.5f, 13, 12};

int sizeIndex(float size) {
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i)
        if (kSizes[i] == size) return i;
    return -1;
}

// The reader joins texts of one size on one line into a run, with spaces for the gaps; a slider's
// label and value or a picker's segments become one run. Gaps of two spaces or more split them
// again here; a later piece's pen is then the run's pen plus the width of what comes before it,
// which is within a space of the truth.
std::vector<uitest::GlyphRun> splitAtGaps(const uitest::GlyphRun& run) {
    std::vector<uitest::GlyphRun> pieces;
    std::size_t start = 0;
    while (start < run.text.size()) {
        std::size_t end = run.text.find("  ", start);
        if (end == std::string::npos) end = run.text.size();
        uitest::GlyphRun piece = run;
        piece.text = run.text.substr(start, end - start);
        piece.pen.x += measureText(fontRegular, kSizes[run.face], run.text.substr(0, start)).x;
        pieces.push_back(piece);
        start = run.text.find_first_not_of(' ', end);
        if (start == std::string::npos) break;
    }
    return pieces;
}

struct Capture {
    std::vector<uitest::GlyphRun> runs;
    std::vector<ImDrawVert> vertices;

    const uitest::GlyphRun* find(float size, const std::string& text) const {
        for (const uitest::GlyphRun& r : runs)
            if (r.text == text && r.face == sizeIndex(size)) return &r;
        return nullptr;
    }
    bool has(float size, const std::string& text) const { return find(size, text) != nullptr; }
};

class SettingsPageTest : public ::testing::Test {
public:
    void SetUp() override {
        system = FakeSystem{};
        system.folder = kCrashFolder;
        fake = &system;
        settings() = Settings{};
        setLanguage(0);
        setAccentIndex(0);
        resetSettingsPage();
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        ImGui::GetPlatformIO().Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) {
            fake->clipboard = text;
        };
        settingsui::setSystem(&system);
        tweakSystem = std::make_unique<testfake::TweaksSystem>();
        tweakSystem->backupCount = 7;
        tweakSystem->restoredCount = 7;
        start();
    }
    void TearDown() override {
        if (model) testfake::drain(*model, 1e9);
        pageModels = SettingsPageModels{};
        model.reset();
        settingsui::setSystem(nullptr);
        resetSettingsPage();
        settings() = Settings{};
        setLanguage(0);
        setAccentIndex(0);
        clearToasts();
        clearAnimations();
        fake = nullptr;
    }

    // The tweaks model as start-up makes it (the saved count is read once, here), registered.
    void start() {
        if (model) testfake::drain(*model, 1e9);
        model.emplace(*tweakSystem, *tweakSystem, jobs);
        model->startUp();
        pageModels.tweaks = &*model;
        startCalls = tweakSystem->calls().size();
    }
    // The calls the tweaks' system got since start().
    std::vector<std::string> tweakCalls() const {
        const std::vector<std::string> all = tweakSystem->calls();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(startCalls), all.end());
    }
    // The same without the saved count's reads, which the model repeats on its jobs as GUI time
    // passes; none of them ran on this (the UI) thread.
    std::vector<std::string> tweakCallsBesidesCounts() const {
        std::vector<std::string> out;
        for (const std::string& c : tweakCalls())
            if (c != "backupEntryCount") out.push_back(c);
        const std::vector<std::thread::id> counts = tweakSystem->countCallThreads();
        for (std::size_t i = 1; i < counts.size(); ++i) // the first is start-up's
            EXPECT_NE(counts[i], std::this_thread::get_id()) << "a frame read the saved count";
        return out;
    }
    // Frames until the model's jobs are folded in and their toasts posted.
    void finishJobs() {
        for (int i = 0; i < 3000 && model->jobsInFlight(); ++i) {
            frame();
            if (model->jobsInFlight()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(model->jobsInFlight());
        frame();
    }

    Capture frame() {
        ui.beginFrame();
        // The frame driver's step before the pages draw.
        tweakui::tick(*model, ImGui::GetTime());
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawSettingsPage(pageModels, pageWidth);
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        Capture c;
        // Headless, the three fonts are one: sizes that share a bake are told apart by glyph width.
        std::vector<uitest::Face> faces;
        for (float size : kSizes) faces.push_back({fontRegular, size});
        for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
            for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, true))
                for (const uitest::GlyphRun& piece : splitAtGaps(r)) c.runs.push_back(piece);
            const std::vector<ImDrawVert> v = uitest::copyVertices(list);
            c.vertices.insert(c.vertices.end(), v.begin(), v.end());
        }
        return c;
    }
    Capture settle(int frames = 3) {
        return uitest::runFrames(frames, [&] { return frame(); });
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return settle();
    }
    // Clicks inside the item whose text is drawn as `text` at `size`.
    Capture clickText(float size, const std::string& text, ImVec2 offset = ImVec2(4, 6)) {
        const Capture now = settle();
        const uitest::GlyphRun* run = now.find(size, text);
        EXPECT_TRUE(run) << "no text \"" << text << "\"";
        if (!run) return now;
        return click(run->pen + offset);
    }
    // GUI time passes without input.
    void wait(double seconds) {
        ImGuiIO& io = ImGui::GetIO();
        const int steps = static_cast<int>(std::ceil(seconds / 0.25));
        io.DeltaTime = static_cast<float>(seconds / steps);
        settle(steps);
        io.DeltaTime = 1.0f / 60.0f;
    }
    std::vector<std::string> callsExcept(const std::string& ignored) const {
        std::vector<std::string> out;
        for (const std::string& c : system.calls)
            if (c != ignored) out.push_back(c);
        return out;
    }

    HeadlessUi ui{ImVec2(1100, 1200)};
    FakeSystem system;
    float pageWidth = kWidth;
    std::unique_ptr<testfake::TweaksSystem> tweakSystem;
    jobs::JobService jobs;
    std::optional<tweaks::Model> model;
    // The models the page is drawn with, as the frame hands them in.
    SettingsPageModels pageModels;
    std::size_t startCalls = 0;
};

const char* const kRestore = "Restore original values";
const char* const kConfirm = "Click again to confirm";

// ---------------------------------------------------------------------------------------------
// Restore original values

// What a restore asks of the tweaks' system, on the restore's own job.
const std::vector<std::string> kRestoreCalls = {"restoreAllOriginals", "probeAll", "backupEntryCount"};

TEST_F(SettingsPageTest, RestoreIsDisabledWithoutSavedValuesAndIgnoresClicks) {
    tweakSystem->backupCount = 0;
    start();
    const Capture shot = settle();
    EXPECT_TRUE(shot.has(13, "0 original registry values saved"));
    const uitest::GlyphRun* button = shot.find(14, kRestore);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->maxAlpha, static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f));
    clickText(14, kRestore);
    const Capture after = clickText(14, kRestore);
    EXPECT_TRUE(after.has(14, kRestore)) << "no confirmation window was started";
    EXPECT_TRUE(system.calls.empty());
    EXPECT_TRUE(tweakCalls().empty());
    EXPECT_FALSE(model->restoreRunning());
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(SettingsPageTest, RestoreNeedsASecondClickWithinFourSeconds) {
    const struct {
        double gap;
        bool restores;
    } cases[] = {{5.0, false}, {4.1, false}, {3.5, true}, {0.1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        TearDown();
        SetUp();
        EXPECT_TRUE(settle().has(13, "7 original registry values saved"));
        EXPECT_TRUE(clickText(14, kRestore).has(14, kConfirm));
        wait(c.gap);
        EXPECT_EQ(settle().has(14, kConfirm), c.gap < 4);
        const Capture second = clickText(14, c.gap < 4 ? kConfirm : kRestore);
        if (!c.restores) {
            EXPECT_TRUE(tweakCallsBesidesCounts().empty());
            EXPECT_FALSE(model->restoreRunning());
            EXPECT_EQ(toastCount(), 0);
            // The late click started a new window: one more click now restores.
            EXPECT_TRUE(second.has(14, kConfirm));
            clickText(14, kConfirm);
        }
        finishJobs();
        EXPECT_EQ(tweakCallsBesidesCounts(), (std::vector<std::string>{"restoreAllOriginals", "probeAll"}));
        EXPECT_TRUE(system.calls.empty());
        ASSERT_EQ(toastCount(), 1);
        EXPECT_EQ(toastQueue().back().kind, toastSuccess);
        EXPECT_EQ(toastQueue().back().title, "Restored");
        EXPECT_EQ(toastQueue().back().body, "7 values restored");
    }
}

TEST_F(SettingsPageTest, RestoreRunsAsAJobAndTheSavedCountFollowsIt) {
    // What the restore puts back is probed again: the tweaks model's toggles show it.
    tweakSystem->registry.tweaks[3][3] = true;
    start();
    ASSERT_TRUE(model->isOn(3, 3));
    EXPECT_TRUE(settle().has(13, "7 original registry values saved"));
    clickText(14, kRestore);
    clickText(14, kConfirm);
    finishJobs();
    EXPECT_NE(tweakSystem->restoreThread, std::this_thread::get_id()) << "not on the UI thread";
    EXPECT_EQ(tweakCalls(), kRestoreCalls);
    EXPECT_FALSE(model->isOn(3, 3));
    EXPECT_FALSE(model->lastProbed(3, 3));
    // The line shows the count the job read after the restore; frames read no count themselves.
    const Capture after = settle(10);
    EXPECT_TRUE(after.has(13, "0 original registry values saved"));
    EXPECT_EQ(after.find(14, kRestore)->maxAlpha,
              static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f));
    EXPECT_EQ(tweakCalls(), kRestoreCalls) << "the count was read after the restore, and by no frame";
}

// The DNS configuration the network page remembered before its first change goes back with the
// registry values, and keeps the button usable when no value is saved.
TEST_F(SettingsPageTest, RestoreAlsoPutsBackTheRememberedDnsConfiguration) {
    const struct {
        int saved;
        bool remembered;
    } cases[] = {{0, true}, {7, true}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.saved << " saved, remembered " << c.remembered);
        TearDown();
        SetUp();
        tweakSystem->backupCount = c.saved;
        start();
        testfake::NetworkSystem netSystem;
        netSystem.remembered = c.remembered;
        jobs::JobService netJobs;
        network::Model net(netSystem, netJobs);
        net.startUp();
        pageModels.network = &net;

        const Capture shot = settle();
        const uitest::GlyphRun* button = shot.find(14, kRestore);
        ASSERT_TRUE(button);
        EXPECT_GT(button->maxAlpha, static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f));
        clickText(14, kRestore);
        clickText(14, kConfirm);
        for (int i = 0; i < 3000 && net.dnsRestoreRunning(); ++i) {
            net.tick(ImGui::GetTime());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(net.dnsRestoreRunning());
        finishJobs();
        EXPECT_EQ(netSystem.count("restoreRememberedDns"), c.remembered ? 1 : 0);
        EXPECT_EQ(tweakSystem->count("restoreAllOriginals"), c.saved > 0 ? 1 : 0);
        pageModels.network = nullptr;
        netJobs.shutdown(std::chrono::milliseconds(10000));
    }
}

TEST_F(SettingsPageTest, AfterARestoreTheNextClickAsksAgain) {
    clickText(14, kRestore);
    clickText(14, kConfirm);
    finishJobs();
    ASSERT_EQ(tweakCalls(), kRestoreCalls);
    // New originals saved since, by an apply run (whose job reads the count again).
    tweakSystem->backupCount = 3;
    ASSERT_TRUE(model->startApply({3}, ImGui::GetTime()));
    wait(1.0);
    finishJobs();
    const Capture shot = settle();
    EXPECT_TRUE(shot.has(14, kRestore));
    EXPECT_TRUE(shot.has(13, "3 original registry values saved"));
    EXPECT_TRUE(clickText(14, kRestore).has(14, kConfirm));
    EXPECT_FALSE(model->restoreRunning()) << "a lone click right after a restore does not confirm";
    EXPECT_EQ(tweakSystem->count("restoreAllOriginals"), 1);
}

TEST_F(SettingsPageTest, RestoreTextsAndToastInFrench) {
    tweakSystem->restoredCount = 12;
    setLanguage(2);
    EXPECT_TRUE(settle().has(13, "7 valeurs d'origine du registre sauvegardées"));
    clickText(14, "Restaurer les valeurs d'origine");
    clickText(14, "Cliquez à nouveau pour confirmer");
    finishJobs();
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Restauré");
    EXPECT_EQ(toastQueue().back().body, "12 valeurs restaurées");
}

// ---------------------------------------------------------------------------------------------
// Bindings

// ---------------------------------------------------------------------------------------------
// The list of saved originals and the restore of one of them

std::vector<std::uint8_t> bytesOf(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}
// Every unit of the literal, zeros inside it too, without the literal's own terminator.
template <std::size_t N> std::vector<std::uint8_t> bytesOf(const char16_t (&text)[N]) {
    return bytesOf(std::u16string(text, N - 1));
}

const std::vector<backuprecords::Row> kRows = {
    backuprecords::makeRow(true, L"SOFTWARE\\Policies\\Sys", L"Telemetry", 4,
                           std::vector<std::uint8_t>{3, 0, 0, 0}),
    backuprecords::makeRow(false, L"Control Panel\\Desktop", L"", 1, bytesOf(u"Wall\0")),
    backuprecords::makeRow(false, L"Software\\Explorer", L"Fresh", -1, {}),
};

// The "Restore" buttons of the list, top to bottom.
std::vector<const uitest::GlyphRun*> rowButtons(const Capture& shot) {
    std::vector<const uitest::GlyphRun*> out;
    for (const uitest::GlyphRun& r : shot.runs)
        if (r.text == "Restore" && r.face == sizeIndex(14)) out.push_back(&r);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->pen.y < b->pen.y; });
    return out;
}

TEST_F(SettingsPageTest, OriginalsTextsByType) {
    const struct {
        std::int32_t type;
        std::vector<std::uint8_t> data;
        std::string text;
    } cases[] = {
        {-1, {}, "(did not exist)"},
        {4, {0x2A, 0, 0, 0}, "42 (0x0000002a)"},
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295 (0xffffffff)"},
        {4, {1, 2}, "01 02"}, // a DWORD of the wrong length shows its bytes
        {11, {0, 0, 0, 0, 1, 0, 0, 0}, "4294967296 (0x0000000100000000)"},
        {1, bytesOf(u"Caf\u00e9\0junk"), "\"Caf\xC3\xA9\""},
        {2, bytesOf(u"%SystemRoot%"), "\"%SystemRoot%\""}, // no terminator
        {1, {}, "\"\""},
        {7, bytesOf(u"one\0two\0\0"), "\"one\" | \"two\""},
        {1, bytesOf(u"\U0001F600\xD800"), "\"\xF0\x9F\x98\x80\xEF\xBF\xBD\""},
        {1, bytesOf(std::u16string(70, u'x')), "\"" + std::string(60, 'x') + "..."},
        {3, {}, "(empty)"},
        {3, std::vector<std::uint8_t>(17, 0xAB), "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(backuprecords::originalText(c.type, c.data), c.text);
    }
    const backuprecords::Row row = kRows[1];
    EXPECT_EQ(row.key, "HKCU\\Control Panel\\Desktop");
    EXPECT_EQ(row.value, "(Default)");
    EXPECT_EQ(kRows[0].key, "HKLM\\SOFTWARE\\Policies\\Sys");
}

// What the list's jobs ran, and where.
struct StoreStandIn {
    std::vector<backuprecords::Row> rows = kRows;
    std::vector<backuprecords::Row> restored;
    std::thread::id thread;
    bool succeeds = true;
    std::atomic<bool> held{false}; // a restore waits while this is set
};
StoreStandIn* standIn = nullptr;

TEST_F(SettingsPageTest, ListJobsRunOffTheUiThreadAndHandBackTheListAfterARestore) {
    StoreStandIn store;
    standIn = &store;
    backuprecords::Jobs list;
    EXPECT_FALSE(list.available());
    EXPECT_FALSE(list.requestList());
    list.bind(
        &jobs,
        [] {
            standIn->thread = std::this_thread::get_id();
            return standIn->rows;
        },
        [](const backuprecords::Row& row) {
            while (standIn->held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!standIn->succeeds) return false;
            standIn->restored.push_back(row);
            std::erase(standIn->rows, row);
            return true;
        });
    const auto finish = [&] {
        for (int i = 0; i < 5000 && list.busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(list.busy());
    };
    EXPECT_EQ(list.rows(), nullptr);
    ASSERT_TRUE(list.requestList());
    finish();
    EXPECT_NE(store.thread, std::this_thread::get_id());
    ASSERT_NE(list.rows(), nullptr);
    EXPECT_EQ(*list.rows(), kRows);
    EXPECT_FALSE(list.takeRestored().has_value()) << "a list job restores nothing";

    store.held = true;
    ASSERT_TRUE(list.requestRestore(kRows[0]));
    // One job at a time.
    EXPECT_TRUE(list.busy());
    EXPECT_FALSE(list.requestList());
    EXPECT_FALSE(list.requestRestore(kRows[1]));
    store.held = false;
    finish();
    EXPECT_EQ(store.restored, std::vector<backuprecords::Row>{kRows[0]});
    EXPECT_EQ(*list.rows(), (std::vector<backuprecords::Row>{kRows[1], kRows[2]}));
    EXPECT_EQ(list.takeRestored(), std::optional<bool>(true));
    EXPECT_FALSE(list.takeRestored().has_value()) << "taken once";

    store.succeeds = false;
    ASSERT_TRUE(list.requestRestore(kRows[1]));
    finish();
    EXPECT_EQ(list.takeRestored(), std::optional<bool>(false));
    EXPECT_EQ(list.rows()->size(), 2u);
    standIn = nullptr;
}

TEST_F(SettingsPageTest, WithoutTheStoresListTheCardShowsNoRows) {
    const Capture shot = settle();
    EXPECT_TRUE(rowButtons(shot).empty());
    EXPECT_EQ(system.listRequests, 0);
    EXPECT_TRUE(shot.has(13, "7 original registry values saved"));
}

TEST_F(SettingsPageTest, ListShowsEveryOriginalAndRestoresOneRowAlone) {
    system.records = kRows;
    settle();
    EXPECT_EQ(system.listRequests, 1) << "the list is read once, on a job";
    EXPECT_TRUE(rowButtons(settle()).empty()) << "nothing shown before the job finished";
    system.finishRecordJob();
    const Capture shot = settle();
    for (const backuprecords::Row& row : kRows) {
        EXPECT_TRUE(shot.has(13, row.value)) << row.value;
        EXPECT_TRUE(shot.has(12, row.key)) << row.key;
        EXPECT_TRUE(shot.has(12, row.original)) << row.original;
    }
    EXPECT_TRUE(shot.has(13, "3 original registry values saved"));
    ASSERT_EQ(rowButtons(shot).size(), 3u);

    const Capture running = click(rowButtons(shot)[1]->pen + ImVec2(4, 6));
    ASSERT_EQ(system.restoreRequests.size(), 1u);
    EXPECT_EQ(system.restoreRequests[0], kRows[1]);
    EXPECT_TRUE(tweakCalls().empty()) << "the tweaks model's full restore did not run";
    // While the job runs every row's button is disabled.
    const int disabled = static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f);
    for (const uitest::GlyphRun* button : rowButtons(running)) EXPECT_EQ(button->maxAlpha, disabled);
    click(rowButtons(running)[0]->pen + ImVec2(4, 6));
    EXPECT_EQ(system.restoreRequests.size(), 1u);

    system.finishRecordJob();
    const Capture after = settle();
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastSuccess);
    EXPECT_EQ(toastQueue().back().title, "Restored");
    EXPECT_EQ(toastQueue().back().body, "(Default)");
    EXPECT_FALSE(after.has(12, kRows[1].key));
    EXPECT_TRUE(after.has(12, kRows[0].key));
    EXPECT_TRUE(after.has(12, kRows[2].key));
    EXPECT_TRUE(after.has(13, "2 original registry values saved"));
    ASSERT_EQ(rowButtons(after).size(), 2u);
    EXPECT_NE(rowButtons(after)[0]->maxAlpha, disabled);
}

TEST_F(SettingsPageTest, RestoringTheLastRowLeavesNoListAndDisablesRestoreAll) {
    system.records = std::vector<backuprecords::Row>{kRows[2]};
    settle();
    system.finishRecordJob();
    const Capture shot = settle();
    ASSERT_EQ(rowButtons(shot).size(), 1u);
    click(rowButtons(shot)[0]->pen + ImVec2(4, 6));
    system.finishRecordJob();
    const Capture after = settle();
    EXPECT_TRUE(rowButtons(after).empty());
    EXPECT_TRUE(after.has(13, "0 original registry values saved"));
    EXPECT_EQ(after.find(14, kRestore)->maxAlpha,
              static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f));
}

TEST_F(SettingsPageTest, AFailedRowRestoreWarnsAndKeepsTheRow) {
    system.records = kRows;
    system.restoreSucceeds = false;
    settle();
    system.finishRecordJob();
    click(rowButtons(settle())[2]->pen + ImVec2(4, 6));
    system.finishRecordJob();
    const Capture after = settle();
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "Not restored");
    EXPECT_EQ(rowButtons(after).size(), 3u);
    EXPECT_TRUE(after.has(12, kRows[2].key));
}

TEST_F(SettingsPageTest, AFullRestoreReadsTheListAgain) {
    system.records = kRows;
    settle();
    system.finishRecordJob();
    settle();
    ASSERT_EQ(system.listRequests, 1);
    clickText(14, kRestore);
    clickText(14, kConfirm);
    system.records->clear(); // what the full restore left
    finishJobs();
    const Capture reading = settle();
    EXPECT_EQ(system.listRequests, 2);
    EXPECT_TRUE(reading.has(13, "0 original registry values saved"))
        << "the old list's length is out of date";
    system.finishRecordJob();
    const Capture after = settle();
    EXPECT_TRUE(rowButtons(after).empty());
    EXPECT_TRUE(after.has(13, "0 original registry values saved"));
}

// ---------------------------------------------------------------------------------------------
// The saved count follows changes made behind the page (network switches and launch at startup
// record originals through the registry layer; other processes write the same file)

// Frames (1/60 s of GUI time each) until `done`, at most `limit`; false when it never held.
template <class Done> bool framesUntil(SettingsPageTest& test, int limit, Done done) {
    for (int i = 0; i < limit; ++i) {
        if (done(test.frame())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(SettingsPageTest, TheSavedLineAndRestoreFollowChangesMadeBehindTheModel) {
    const int disabled = static_cast<int>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f);
    tweakSystem->backupCount = 0;
    start();
    Capture shot = settle();
    ASSERT_TRUE(shot.has(13, "0 original registry values saved"));
    ASSERT_EQ(shot.find(14, kRestore)->maxAlpha, disabled);

    // A network switch recorded two originals: within a few frames, well before the next
    // periodic read would be due.
    tweakSystem->setBackupCount(2);
    EXPECT_TRUE(framesUntil(*this, 30,
                            [](const Capture& c) { return c.has(13, "2 original registry values saved"); }));
    shot = settle();
    EXPECT_NE(shot.find(14, kRestore)->maxAlpha, disabled);
    EXPECT_TRUE(clickText(14, kRestore).has(14, kConfirm)) << "the enabled button takes the click";
    wait(5.0); // the confirmation lapses

    // Another process put them back: its change shows at the next periodic read.
    tweakSystem->setBackupCount(0, true);
    wait(tweaks::backupCountRefreshSeconds);
    EXPECT_TRUE(framesUntil(*this, 60,
                            [](const Capture& c) { return c.has(13, "0 original registry values saved"); }));
    shot = settle();
    EXPECT_EQ(shot.find(14, kRestore)->maxAlpha, disabled);
    EXPECT_FALSE(model->restoreRunning());
    EXPECT_EQ(tweakSystem->count("restoreAllOriginals"), 0);
}

TEST_F(SettingsPageTest, TheListIsReadAgainWhenTheStoreChangesBehindTheModel) {
    system.records = kRows;
    tweakSystem->backupCount = 3;
    start();
    settle();
    system.finishRecordJob();
    settle();
    ASSERT_EQ(system.listRequests, 1);

    // One record put back and another one made (launch at startup): the count stays 3, the list
    // does not.
    const backuprecords::Row launch = backuprecords::makeRow(
        false, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Varnhold", -1, {});
    system.records = std::vector<backuprecords::Row>{kRows[0], kRows[1], launch};
    tweakSystem->setBackupCount(3);
    EXPECT_TRUE(framesUntil(*this, 30, [&](const Capture&) { return system.listRequests == 2; }));
    system.finishRecordJob();
    Capture shot = settle();
    EXPECT_TRUE(shot.has(13, "Varnhold"));
    EXPECT_FALSE(shot.has(13, "Fresh"));
    EXPECT_TRUE(shot.has(13, "3 original registry values saved"));

    // Another process recorded one more.
    system.records->push_back(kRows[2]);
    tweakSystem->setBackupCount(4, true);
    wait(tweaks::backupCountRefreshSeconds);
    EXPECT_TRUE(framesUntil(*this, 60, [&](const Capture&) { return system.listRequests == 3; }));
    system.finishRecordJob();
    shot = settle();
    EXPECT_EQ(rowButtons(shot).size(), 4u);
    EXPECT_TRUE(shot.has(13, "Fresh"));
    EXPECT_TRUE(shot.has(13, "4 original registry values saved"));
}

TEST_F(SettingsPageTest, EachSwitchFlipsItsOwnSetting) {
    const struct {
        const char* label;
        bool Settings::*field;
    } cases[] = {
        {"Particles", &Settings::particles},
        {"Connection lines", &Settings::lines},
        {"Mouse interaction", &Settings::mouse},
        {"Top light", &Settings::glow},
        {"Light sweep", &Settings::sweep},
        {"Preview mode (writes nothing)", &Settings::dryRun},
        {"Eco mode in the background", &Settings::eco},
        {"Notifications", &Settings::notifications},
        {"Launch at startup", &Settings::launchAtStartup},
        {"Minimize to tray", &Settings::tray},
        {"Higher contrast", &Settings::highContrast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Settings expected = settings();
        expected.*(c.field) = !(expected.*(c.field));
        clickText(14, c.label, ImVec2(40, 6));
        EXPECT_EQ(settings(), expected);
        clickText(14, c.label, ImVec2(40, 6));
        expected.*(c.field) = !(expected.*(c.field));
        EXPECT_EQ(settings(), expected);
    }
    EXPECT_TRUE(system.calls.empty());
}

TEST_F(SettingsPageTest, SlidersSetParticleCountAndSpeed) {
    // Where on the track the click lands (0 left end .. 1 right end), and the values after it.
    const struct {
        const char* label;
        float where;
        int count;
        float speed;
    } cases[] = {
        {"Particle count", 1.0f, 220, 1.0f}, {"Particle count", 0.0f, 20, 1.0f},
        {"Particle count", 0.5f, 120, 1.0f}, {"Particle speed", 1.0f, 90, 3.0f},
        {"Particle speed", 0.0f, 90, 0.2f},  {"Particle speed", 0.5f, 90, 1.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.where));
        settings() = Settings{};
        const Capture shot = settle();
        const uitest::GlyphRun* label = shot.find(13.5f, c.label);
        ASSERT_TRUE(label);
        const float left = label->pen.x + 7, right = label->pen.x + kContent - 7;
        click(ImVec2(left + (right - left) * c.where, label->pen.y + 34));
        Settings expected{};
        expected.particleCount = c.count;
        expected.particleSpeed = settings().particleSpeed;
        EXPECT_NEAR(settings().particleSpeed, c.speed, 0.01f);
        EXPECT_EQ(settings(), expected) << "nothing else changes";
    }
}

TEST_F(SettingsPageTest, SliderValuesAreShownInTheirFormats) {
    settings().particleCount = 150;
    settings().particleSpeed = 2.5f;
    const Capture shot = settle(30); // the value texts follow at once, the knobs ease in
    EXPECT_TRUE(shot.has(13.5f, "150"));
    EXPECT_TRUE(shot.has(13.5f, "2.5x"));
}

TEST_F(SettingsPageTest, ChannelPickerSetsTheChannel) {
    clickText(13.5f, "Beta");
    EXPECT_EQ(settings().channel, 1);
    clickText(13.5f, "Stable");
    EXPECT_EQ(settings().channel, 0);
}

// ---------------------------------------------------------------------------------------------
// Accent discs

ImU32 accentOf(int k) {
    const int current = accentIndex();
    setAccentIndex(k);
    const ImU32 c = accentColor(1);
    setAccentIndex(current);
    return c;
}

// The centre of the fully opaque vertices of one colour near (around) a point.
ImVec2 centreNear(const Capture& shot, ImU32 color, ImVec2 around, float reach) {
    const ImRect r = uitest::boundsWhere(shot.vertices, [&](const ImDrawVert& v) {
        return v.col == color && std::fabs(v.pos.x - around.x) < reach &&
               std::fabs(v.pos.y - around.y) < reach;
    });
    return r.GetCenter();
}

// Ring vertices (tintColor at 0.9) within 13..17 pixels of a point.
int ringVertices(const Capture& shot, ImVec2 centre) {
    const ImU32 ring = tintColor(0.9f);
    int n = 0;
    for (const ImDrawVert& v : shot.vertices) {
        const float d = std::sqrt(ImLengthSqr(v.pos - centre));
        n += v.col == ring && d > 13 && d < 17;
    }
    return n;
}

TEST_F(SettingsPageTest, AccentDiscsSitInARowAndAClickSelectsOne) {
    const Capture shot = settle();
    const uitest::GlyphRun* label = shot.find(13, "Accent colour");
    ASSERT_TRUE(label);
    // Disc 4's colour is used by nothing else while accent 0 is selected.
    const ImVec2 guess = ImVec2(kOrigin.x + 18 + 16 + 4 * 38, label->pen.y + 40);
    const ImVec2 disc4 = centreNear(shot, accentOf(4), guess, 30);
    EXPECT_NEAR(disc4.x, guess.x, 0.5f) << "16 right of the card content, 38 apart";
    const uitest::GlyphRun* exportLabel = shot.find(14, "Export profile");
    ASSERT_TRUE(exportLabel);
    // The row is 32 high, then 6 of spacing, 2 of space and 6 of spacing; the 36-high button's text
    // is centred on it.
    const float rowTop = disc4.y - 16;
    EXPECT_NEAR(exportLabel->pen.y + 7, rowTop + 46 + 18, 2.0f);

    const ImVec2 discs[5] = {disc4 - ImVec2(4 * 38, 0), disc4 - ImVec2(3 * 38, 0), disc4 - ImVec2(2 * 38, 0),
                             disc4 - ImVec2(38, 0), disc4};
    for (int k = 1; k < 5; ++k) {
        SCOPED_TRACE(k);
        const ImRect r = uitest::boundsWhere(shot.vertices, [&](const ImDrawVert& v) {
            return v.col == accentOf(k) && std::sqrt(ImLengthSqr(v.pos - discs[k])) < 14;
        });
        // Radius 11: the opaque core stops half a pixel inside the anti-aliased edge.
        EXPECT_NEAR(r.GetWidth(), 21, 0.1f);
        EXPECT_NEAR(r.GetCenter().x, discs[k].x, 0.5f);
    }
    EXPECT_GT(ringVertices(shot, discs[0]), 0);

    for (int pick : {3, 0, 4, 1}) {
        SCOPED_TRACE(pick);
        // Near the edge of the 28 x 28 button, outside the disc itself.
        const Capture after = click(discs[pick] + ImVec2(12, -12));
        EXPECT_EQ(accentIndex(), pick);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(ringVertices(after, discs[k]) > 0, k == pick) << k;
    }
    EXPECT_TRUE(system.calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Language

TEST_F(SettingsPageTest, ChoosingFrenchSwitchesThisPagesTextsOnTheNextFrame) {
    const Capture before = settle();
    EXPECT_TRUE(before.has(15, "Safety & performance"));
    EXPECT_TRUE(before.has(14, "Eco mode in the background"));
    EXPECT_TRUE(before.has(15, "Visual effects"));
    clickText(13.5f, "Français");
    EXPECT_EQ(currentLanguage(), 2);
    const Capture after = frame();
    EXPECT_FALSE(after.has(15, "Safety & performance"));
    EXPECT_TRUE(after.has(15, "Sécurité et performances"));
    EXPECT_TRUE(after.has(14, "Mode aperçu (n'écrit rien)"));
    EXPECT_TRUE(after.has(14, "Mode éco en arrière-plan"));
    EXPECT_TRUE(after.has(13, "Canal de mise à jour"));
    EXPECT_TRUE(after.has(13, "Couleur d'accent"));
    EXPECT_TRUE(after.has(14, "Exporter le profil"));
    EXPECT_TRUE(after.has(14, "Importer le profil"));
    EXPECT_TRUE(after.has(14, "Ouvrir la restauration du système"));
    EXPECT_TRUE(after.has(14, "Ouvrir le dossier des rapports"));
    EXPECT_TRUE(after.has(15, "Effets visuels"));
    EXPECT_TRUE(after.has(15, "Langue"));
    EXPECT_TRUE(after.has(14, "Contraste renforcé"));
    EXPECT_FALSE(after.has(14, "Higher contrast"));
    clickText(13.5f, "Türkçe");
    EXPECT_EQ(currentLanguage(), 1);
    // Turkish reads the English half of the inline pairs; the switch has a Turkish label of its own.
    const Capture turkish = frame();
    EXPECT_TRUE(turkish.has(15, "Safety & performance"));
    EXPECT_TRUE(turkish.has(14, "Daha yüksek kontrast"));
}

TEST_F(SettingsPageTest, LanguagePickerStartsFromTheCurrentLanguage) {
    setLanguage(2);
    settle();
    // Had the picker started on English, this click would change nothing.
    clickText(13.5f, "English");
    EXPECT_EQ(currentLanguage(), 0);
}

// ---------------------------------------------------------------------------------------------
// Buttons that reach the system

TEST_F(SettingsPageTest, ButtonsCallTheirSystemOperations) {
    const struct {
        const char* label;
        std::vector<std::string> calls;      // the page's system side
        std::vector<std::string> tweakCalls; // the tweaks' system side
        std::vector<std::wstring> opened;
    } cases[] = {
        {"Export profile", {}, {"saveProfile"}, {}},
        {"Import profile", {}, {"openProfile"}, {}},
        {"Open crash folder", {"crashFolder", "shellOpen"}, {}, {kCrashFolder}},
        {"Open System Restore", {"shellOpen"}, {}, {L"rstrui.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        clickText(14, c.label);
        EXPECT_EQ(system.calls, c.calls);
        EXPECT_EQ(tweakCalls(), c.tweakCalls);
        EXPECT_EQ(system.opened, c.opened);
        EXPECT_EQ(toastCount(), 0) << "a cancelled dialog says nothing";
    }
}

TEST_F(SettingsPageTest, ProfileButtonsToastWhatTheDialogsGave) {
    tweakSystem->saveAnswer = {true, true, "C:\\users\\me\\varnhold-profile.json"};
    clickText(14, "Export profile");
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().title, "Profile exported");
    EXPECT_EQ(toastQueue().back().body, "C:\\users\\me\\varnhold-profile.json");
    ASSERT_EQ(tweakSystem->savedTexts.size(), 1u);
    EXPECT_EQ(tweakSystem->savedTexts[0], profile::profileText(model->toggles()));

    tweakSystem->openAnswer = {true, R"({"tweaks": {"3": [1]}})"};
    clickText(14, "Import profile");
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().title, "Profile loaded");
    EXPECT_TRUE(model->isOn(3, 0));
    EXPECT_TRUE(model->applyAllPending());

    tweakSystem->openAnswer = {true, ""}; // unreadable
    clickText(14, "Import profile");
    ASSERT_EQ(toastCount(), 3);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "Import failed");
}

TEST_F(SettingsPageTest, ProfileButtonsAreAHalfWidthPair) {
    const Capture shot = settle();
    const uitest::GlyphRun* a = shot.find(14, "Export profile");
    const uitest::GlyphRun* b = shot.find(14, "Import profile");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pen.y, b->pen.y);
    // Icon (15), gap (8) and label are centred together in buttons floor((313 - 10) / 2) wide and
    // 10 apart, so each label's centre is 11.5 right of its button's centre.
    const float half = std::floor((kContent - 10) / 2);
    const float centreA = a->pen.x + measureText(fontSemibold, 14, "Export profile").x / 2;
    const float centreB = b->pen.x + measureText(fontSemibold, 14, "Import profile").x / 2;
    EXPECT_NEAR(centreA, kOrigin.x + 18 + half / 2 + 11.5f, 1.0f);
    EXPECT_NEAR(centreB, kOrigin.x + 18 + half + 10 + half / 2 + 11.5f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics and the update card

TEST_F(SettingsPageTest, DiagnosticsAndUpdatesShowOnlyOnceTheirOwnersRegister) {
    const Capture without = settle();
    EXPECT_FALSE(without.has(14, "Copy diagnostics"));
    EXPECT_FALSE(without.has(15, "Updates & links"));
    EXPECT_FALSE(without.has(14, "Check for updates"));
    EXPECT_TRUE(without.has(14, "Open crash folder"));

    system.addLateParts();
    const Capture with = settle();
    EXPECT_TRUE(with.has(14, "Copy diagnostics"));
    EXPECT_TRUE(with.has(15, "Updates & links"));
    EXPECT_TRUE(with.has(14, "Check for updates"));
}

TEST_F(SettingsPageTest, FolderAndDiagnosticsPairOnlyWhenBothLabelsFitHalfTheWidth) {
    const struct {
        int language;
        float width;
        bool sideBySide;
        const char* folder;
        const char* diagnostics;
    } cases[] = {
        {0, 1000, true, "Open crash folder", "Copy diagnostics"},
        {2, 1000, false, "Ouvrir le dossier des rapports", "Copier le diagnostic"},
        {2, kWidth, false, "Ouvrir le dossier des rapports", "Copier le diagnostic"},
    };
    system.addLateParts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + std::string(" ") + std::to_string(c.width));
        setLanguage(c.language);
        pageWidth = c.width;
        const Capture shot = settle();
        const uitest::GlyphRun* folder = shot.find(14, c.folder);
        const uitest::GlyphRun* diagnostics = shot.find(14, c.diagnostics);
        ASSERT_TRUE(folder && diagnostics) << "both labels are drawn whole";
        const float contentLeft = kOrigin.x + 18;
        const float contentRight = kOrigin.x + std::floor((c.width - 14) / 2) - 18;
        for (const uitest::GlyphRun* r : {folder, diagnostics}) {
            EXPECT_GE(r->pen.x, contentLeft) << r->text;
            EXPECT_LE(r->pen.x + measureText(fontSemibold, 14, r->text).x, contentRight) << r->text;
        }
        if (c.sideBySide) {
            EXPECT_EQ(diagnostics->pen.y, folder->pen.y);
            EXPECT_GT(diagnostics->pen.x, folder->pen.x);
        } else {
            EXPECT_NEAR(diagnostics->pen.y - folder->pen.y, 36 + 6, 0.5f) << "one full-width row each";
        }
        clickText(14, c.diagnostics);
        system.building = false;
        clickText(14, c.folder);
    }
    EXPECT_EQ(system.calls, (std::vector<std::string>{"requestDiagnostics", "crashFolder", "shellOpen",
                                                      "requestDiagnostics", "crashFolder", "shellOpen",
                                                      "requestDiagnostics", "crashFolder", "shellOpen"}));
}

// The text is built on the system information side's job, which puts it on the clipboard with its
// toast; the button asks for it once and shows as busy until it is built.
TEST_F(SettingsPageTest, CopyDiagnosticsAsksForTheTextAndIsBusyWhileItIsBuilt) {
    system.addLateParts();
    clickText(14, "Copy diagnostics");
    EXPECT_EQ(system.calls, (std::vector<std::string>{"requestDiagnostics"}));
    EXPECT_EQ(toastCount(), 0) << "the toast comes with the text";
    // Busy: the label gives way to the spinner and a click starts nothing.
    const Capture busy = settle();
    EXPECT_FALSE(busy.has(14, "Copy diagnostics"));
    system.building = false;
    const Capture done = settle();
    EXPECT_TRUE(done.has(14, "Copy diagnostics"));
    clickText(14, "Copy diagnostics");
    EXPECT_EQ(system.calls, (std::vector<std::string>{"requestDiagnostics", "requestDiagnostics"}));
}

TEST_F(SettingsPageTest, UpdateCardShowsTheCheckStateNotesAndAnnouncement) {
    // 199 bytes of words, then an é on bytes 199 and 200: the cut falls before it.
    std::string words;
    for (int i = 0; i < 39; ++i) words += "word ";
    words += "abcd";
    const std::string longNotes = words + "\xC3\xA9tail";
    const struct {
        int language;
        SettingsUpdateStatus status;
        const char* line;
        std::string notes; // the notes shown (wrapped over lines); empty: none
    } cases[] = {
        {0, {}, "Checking...", ""},
        {2, {}, "Vérification...", ""},
        {0, {true, true, false, "", "", ""}, "Could not check for updates.", ""},
        {2, {true, true, false, "", "", ""}, "Impossible de vérifier les mises à jour.", ""},
        {0, {true, false, true, "2.7.0", "Faster scans", ""}, "2.7.0 is available.", "Faster scans"},
        {2, {true, false, true, "2.7.0", "", ""}, "2.7.0 est disponible.", ""},
        {0, {true, false, true, "2.7.0", longNotes, ""}, "2.7.0 is available.", words},
        {0, {true, false, false, "2.6.8", "Not shown", ""}, "You are up to date (v2.6.8)", ""},
        {2, {true, false, false, "", "", ""}, "Vous êtes à jour (v2.6.8)", ""},
    };
    system.addLateParts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        setLanguage(c.language);
        *system.update = c.status;
        const Capture shot = settle();
        EXPECT_TRUE(shot.has(13, c.line));
        EXPECT_EQ(settingspage::updateStatusLine(c.status), c.line);
        // The notes' lines, joined again (the version line is also at 12).
        std::string notes;
        for (const uitest::GlyphRun& r : shot.runs)
            if (r.face == sizeIndex(12) && !r.text.starts_with("Varnhold v"))
                notes += (notes.empty() ? "" : " ") + r.text;
        EXPECT_EQ(notes, c.notes);
    }
    system.update = {true, false, false, "", "", "Maintenance on Friday"};
    EXPECT_TRUE(settle().has(13, "Maintenance on Friday"));
    system.update->announcement.clear();
    EXPECT_FALSE(settle().has(13, "Maintenance on Friday"));
}

TEST_F(SettingsPageTest, CheckForUpdatesAsksOnTheChosenChannel) {
    system.addLateParts();
    clickText(14, "Check for updates");
    settings().channel = 1;
    clickText(14, "Check for updates");
    EXPECT_EQ(system.updateChecks, (std::vector<std::string>{"stable", "beta"}));
}

TEST_F(SettingsPageTest, LinkButtonsOnlyForConfiguredAddressesAndOnlyWebAddressesOpen) {
    const struct {
        const char* support;
        const char* whatsNew;
        bool supportShown, whatsNewShown;
        std::vector<std::string> opened; // after clicking every shown button
    } cases[] = {
        {nullptr, nullptr, false, false, {}},
        {"", "", false, false, {}},
        {"https://example.org/help", nullptr, true, false, {"https://example.org/help"}},
        {nullptr, "http://example.org/news", false, true, {"http://example.org/news"}},
        {"javascript:alert(1)", "file:///C:/Windows/notepad.exe", true, true, {}},
        {"HTTPS://example.org", "https:/example.org", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.support ? c.support : "-") + " " + (c.whatsNew ? c.whatsNew : "-"));
        TearDown();
        SetUp();
        system.addLateParts();
        system.support = c.support;
        system.whatsNew = c.whatsNew;
        const Capture shot = settle();
        EXPECT_EQ(shot.has(14, "Support"), c.supportShown);
        EXPECT_EQ(shot.has(14, "What's new"), c.whatsNewShown);
        if (c.supportShown) clickText(14, "Support");
        if (c.whatsNewShown) clickText(14, "What's new");
        EXPECT_EQ(system.webOpened, c.opened);
        EXPECT_TRUE(system.opened.empty());
    }
}

TEST_F(SettingsPageTest, WebAddressesNeedAnExactHttpOrHttpsPrefix) {
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"https://example.org", true}, {"http://example.org", true}, {"https://", true},
        {"HTTP://example.org", false}, {"https:example.org", false}, {" https://example.org", false},
        {"ftp://example.org", false},  {"mailto:a@b.c", false},      {"", false},
        {"C:\\Windows\\x.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(settingspage::isWebAddress(c.address), c.web) << c.address;
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(SettingsPageTest, TwoColumnsOfCardsAndTheVersionLine) {
    const Capture shot = settle();
    const uitest::GlyphRun* visual = shot.find(15, "Visual effects");
    const uitest::GlyphRun* general = shot.find(15, "General");
    const uitest::GlyphRun* language = shot.find(15, "Language");
    ASSERT_TRUE(visual && general && language);
    // Titles sit at the cards' padding (18, 16): the right column starts one column and 14 over.
    EXPECT_NEAR(visual->pen.x, kOrigin.x + 18, 0.5f);
    EXPECT_NEAR(general->pen.x, kOrigin.x + kColumn + 14 + 18, 0.5f);
    EXPECT_EQ(general->pen.y, visual->pen.y);
    EXPECT_EQ(language->pen.x, general->pen.x);
    EXPECT_GT(language->pen.y, general->pen.y);
    const uitest::GlyphRun* line = shot.find(12, "Varnhold v2.6.8 \xC2\xB7 build Nov 30 2026");
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->pen.x, kOrigin.x + kColumn + 14, 0.5f);
    EXPECT_GT(line->pen.y, language->pen.y);
}

TEST_F(SettingsPageTest, VersionLineShowsTheBuildDateWithSingleSpaces) {
    // The compiler pads a one-digit day with a space; the line shows one space, as one run.
    const struct {
        const char* compilerDate;
        const char* line;
    } cases[] = {
        {"Jan  2 2027", "Varnhold v2.6.8 \xC2\xB7 build Jan 2 2027"},
        {"Nov 30 2026", "Varnhold v2.6.8 \xC2\xB7 build Nov 30 2026"},
        {"Sep  9 2027", "Varnhold v2.6.8 \xC2\xB7 build Sep 9 2027"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compilerDate);
        system.date = c.compilerDate;
        const Capture shot = settle();
        EXPECT_TRUE(shot.find(12, c.line));
        EXPECT_EQ(settingspage::versionLine(c.compilerDate), c.line);
    }
}

} // namespace
