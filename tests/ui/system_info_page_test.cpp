// The System Info page in headless frames: the six cards' rows before and after the inventory
// arrives, in English and French, and "Copy for support", which puts the support text on the
// clipboard with its toast (and the settings page's copy with its own). The page draws the real
// monitoring model over a recording fake of the machine, and the real tweaks model over the tweak
// engine's fake for the administrator flag and the saved-values count.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_monitor_system.h"
#include "headless.h"
#include "monitor/monitor_model.h"
#include "storage/settings.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/monitor_texts.h"
#include "ui/pages/system_info_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;

struct TextRun {
    std::string text;
    ImVec2 pen;
};

struct Capture {
    std::vector<TextRun> runs;

    const TextRun* find(const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.text == text) return &r;
        return nullptr;
    }
    bool has(const std::string& text) const { return find(text) != nullptr; }
    // Every run, its gaps squeezed to one space (a row's name and value read as one run).
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const TextRun& r : runs) {
            std::string line;
            for (char ch : r.text)
                if (ch != ' ' || line.empty() || line.back() != ' ') line += ch;
            out.push_back(line);
        }
        return out;
    }
};

Capture readFrame() {
    const uitest::Face faces[] = {
        {fontRegular, 15}, {fontRegular, 14}, {fontRegular, 13}, {fontRegular, 11.5f}};
    Capture c;
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(data->CmdLists[i], faces, false))
            c.runs.push_back({r.text, r.pen});
    return c;
}

std::string clipboard;

// A machine with every inventory field known.
monitor::InventoryReadings knownMachine() {
    monitor::InventoryReadings r;
    r.activeProcessors = 16;
    r.coreRecords = 8;
    r.mhz = 3600;
    monitor::AdapterDescription gpu;
    gpu.vendorId = 0x10DE;
    gpu.dedicatedVideoMemory = 8ull << 30;
    gpu.description = "NVIDIA GeForce RTX 3070";
    gpu.umdVersion = (31ull << 48) | (0ull << 32) | (15ull << 16) | 3623ull;
    r.adapters = {gpu};
    r.totalPhysBytes = 32ull << 30;
    r.memory.ramSpeed = "3200 MT/s";
    r.memory.ramSlots = "2 / 4";
    r.baseBoardProduct = "ROG STRIX B550-F";
    r.biosVersion = "2803";
    r.firmware = {"UEFI", "Enabled"};
    r.virtualizationEnabled = true;
    r.installDate = monitor::LocalDate{2024, 3, 5};
    r.screenWidth = 2560;
    r.screenHeight = 1440;
    r.locale = "fr-FR";
    return r;
}

class SystemInfoPageTest : public ::testing::Test {
public:
    void SetUp() override {
        settings().notifications = true;
        setLanguage(0);
        resetFrameState();
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        clipboard.clear();
        ImGui::GetPlatformIO().Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) {
            clipboard = text ? text : "";
        };
        fake.inventoryAnswer = knownMachine();
        fake.namesAnswer = {"AMD Ryzen 7 5800X 8-Core Processor", "NVIDIA GeForce RTX 3070",
                            "Windows 11 (build 22631)", "DESKTOP-7Q2", "alice"};
        tweakSystem.elevated = false;
        tweakSystem.backupCount = 0;
    }
    void TearDown() override {
        fake.releaseAll();
        jobs.shutdown(std::chrono::milliseconds(10000));
        // The page never asks the machine anything itself: start-up's sample and report read are
        // the only calls on the UI thread.
        EXPECT_EQ(fake.callsOn(std::this_thread::get_id(), {"readSample", "readReport"}),
                  std::vector<std::string>{});
        setLanguage(0);
        clearToasts();
        clearAnimations();
        resetFrameState();
    }

    void start() {
        model.emplace(fake, jobs);
        model->startUp(0);
        tweakModel.emplace(tweakSystem, tweakSystem, jobs);
        tweakModel->startUp();
    }

    Capture frame() {
        ui.beginFrame();
        monui::tickMonitor(*model, ImGui::GetTime());
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawSystemInfoPage(*model, *tweakModel, kWidth);
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        return readFrame();
    }
    Capture until(const std::function<bool()>& done) {
        Capture last = frame();
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            last = frame();
        }
        EXPECT_TRUE(done());
        return frame();
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frame();
    }
    // The copy button: 210 x 34 flush with the right edge of the content, on the first row.
    Capture clickCopy() { return click(kOrigin + ImVec2(kWidth - 105, 17)); }

    HeadlessUi ui{ImVec2(1000, 1400)};
    testfake::MonitorSystem fake;
    testfake::TweaksSystem tweakSystem;
    jobs::JobService jobs;
    std::optional<monitor::Model> model;
    std::optional<tweaks::Model> tweakModel;
};

// The headings are drawn on the page's own list, the cards on their child windows' lists.
const std::vector<std::string> kEnglishCards = {
    "Hardware",
    "Security",
    "Processor",
    "Cores 8",
    "Threads 16",
    "Base clock 3.60 GHz",
    "GPU",
    "VRAM 8 GB",
    "Driver 31.0.15.3623",
    "DirectX DirectX 12",
    "Total RAM",
    "Total RAM 32 GB",
    "Speed 3200 MT/s",
    "Slots 2 / 4",
    "Motherboard",
    "Motherboard ROG STRIX B550-F",
    "BIOS version 2803",
    "BIOS mode UEFI",
    "Security",
    "Secure Boot Enabled",
    "Virtualization Enabled",
    "BIOS mode UEFI",
    "Software",
    "Install date 2024-03-05",
    "Display 2560 x 1440",
    "System locale fr-FR",
    "Computer DESKTOP-7Q2",
};

// The texts after the copy button's label, in drawing order.
std::vector<std::string> cardTexts(const Capture& c, const std::string& button) {
    std::vector<std::string> lines = c.lines();
    const auto at = std::find(lines.begin(), lines.end(), button);
    if (at == lines.end()) return {"<no button " + button + ">"};
    return std::vector<std::string>(at + 1, lines.end());
}

TEST_F(SystemInfoPageTest, CardsShowFallbacksUntilTheInventoryArrivesThenItsTexts) {
    fake.hold(testfake::MonitorSystem::Op::Inventory);
    start();
    Capture c = frame();
    c = frame(); // a card's content shows from its second frame (its height is measured first)
    const std::vector<std::string> waiting = cardTexts(c, "Copy for support");
    for (const char* row : {"Cores N/A", "Threads N/A", "Base clock N/A", "VRAM N/A", "Total RAM N/A",
                            "Motherboard N/A", "Secure Boot N/A", "Display N/A", "Computer Unknown"})
        EXPECT_NE(std::find(waiting.begin(), waiting.end(), row), waiting.end()) << row;

    fake.release(testfake::MonitorSystem::Op::Inventory);
    c = until([&] { return model->inventoryReady(); });
    EXPECT_EQ(cardTexts(c, "Copy for support"), kEnglishCards);
}

TEST_F(SystemInfoPageTest, CardsInFrench) {
    start();
    until([&] { return model->inventoryReady(); });
    setLanguage(2);
    const Capture c = frame();
    const std::vector<std::string> lines = c.lines();
    for (const char* row :
         {"Copier pour le support", "Processeur", "Threads 16", "Fréquence de base 3.60 GHz",
          "Pilote 31.0.15.3623", "RAM totale 32 GB", "Emplacements 2 / 4", "Carte mère ROG STRIX B550-F",
          "Mode du BIOS UEFI", "Démarrage sécurisé Enabled", "Virtualisation Enabled", "Logiciel",
          "Date d'installation 2024-03-05", "Paramètres régionaux fr-FR", "Ordinateur DESKTOP-7Q2"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;
}

TEST_F(SystemInfoPageTest, CopyForSupportPutsTheTextOnTheClipboard) {
    tweakSystem.backupCount = 3;
    std::string history;
    for (int i = 1; i <= 32; ++i) history += "line " + std::to_string(i) + "\r\n";
    fake.historyLog = history;
    start();
    until([&] { return model->inventoryReady(); });

    fake.hold(testfake::MonitorSystem::Op::History);
    Capture c = clickCopy();
    EXPECT_TRUE(model->supportTextRunning());
    EXPECT_FALSE(c.has("Copy for support")) << "busy while the text is built";
    clickCopy(); // ignored while busy
    fake.release(testfake::MonitorSystem::Op::History);
    c = until([&] { return !model->supportTextRunning(); });

    std::string expected = "Varnhold 2.6.8\r\n"
                           "Windows 11 (build 22631)\r\n"
                           "CPU: AMD Ryzen 7 5800X 8-Core Processor\r\n"
                           "GPU: NVIDIA GeForce RTX 3070\r\n"
                           "RAM: 32 GB (3200 MT/s, 2 / 4)\r\n"
                           "Firmware: UEFI, Secure Boot: Enabled, Virtualization: Enabled\r\n"
                           "Administrator: no\r\n"
                           "Backed-up registry values: 3\r\n"
                           "\r\n"
                           "--- last changes ---\r\n";
    for (int i = 3; i <= 32; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(clipboard, expected);
    EXPECT_EQ(fake.count("readHistoryLog"), 1);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastSuccess);
    EXPECT_EQ(toastQueue()[0].title, "Copied");
    EXPECT_EQ(toastQueue()[0].body, "System info is in your clipboard.");
    EXPECT_FLOAT_EQ(toastQueue()[0].duration, 3.6f);
    EXPECT_TRUE(c.has("Copy for support"));

    // A second click: a second toast and the same text.
    clipboard.clear();
    clickCopy();
    until([&] { return !model->supportTextRunning(); });
    EXPECT_EQ(clipboard, expected);
    EXPECT_EQ(toastCount(), 2);
}

TEST_F(SystemInfoPageTest, CopyForSupportReadsTheBackupCountAtTheClick) {
    // The tweaks model last read 1; another process has recorded four more originals since, which
    // the model has not seen yet. The text reads the store's count itself, on its job.
    tweakSystem.backupCount = 1;
    start();
    until([&] { return model->inventoryReady(); });
    tweakSystem.setBackupCount(5, true);
    ASSERT_EQ(tweakModel->backupEntryCount(), 1);
    clickCopy();
    until([&] { return !model->supportTextRunning(); });
    EXPECT_NE(clipboard.find("\r\nBacked-up registry values: 5\r\n"), std::string::npos) << clipboard;
    const std::vector<std::thread::id> reads = tweakSystem.countCallThreads();
    ASSERT_EQ(reads.size(), 2u); // start-up's and the text's
    EXPECT_NE(reads[1], std::this_thread::get_id()) << "the page read the count itself";
}

TEST_F(SystemInfoPageTest, CopyToastsNameWhoAskedInTheCurrentLanguage) {
    start();
    until([&] { return model->inventoryReady(); });
    setLanguage(2);
    clickCopy();
    until([&] { return !model->supportTextRunning(); });
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].title, "Copié");
    EXPECT_EQ(toastQueue()[0].body, "Les infos système sont dans le presse-papiers.");

    // The settings page's "Copy diagnostics" asks through the same model.
    clipboard.clear();
    ASSERT_TRUE(monui::requestSupportText(*model, {"2.6.8", true, 0, {}}, monui::SupportOrigin::Settings));
    until([&] { return !model->supportTextRunning(); });
    EXPECT_NE(clipboard.find("Administrator: yes\r\n"), std::string::npos);
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue()[1].title, "Copié");
    EXPECT_EQ(toastQueue()[1].body, "Envoyez-le au support.");
}

} // namespace
