// Store-app removal on the real Windows side: the PowerShell command lines as the runner receives
// them (through a command runner handed in, with a scripted package list), and Wine's own PowerShell, which
// prints nothing, drawn through the tab.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "tools/debloat.h"

#include "../ui/headless.h"
#include "../ui/ui_test_support.h"
#include "support/command_runner.h"
#include "support/jobs.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/debloat_tab.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The table row whose removal or check command this is, or -1.
int rowOf(const std::wstring& command) {
    for (int row = 0; row < tools::debloatPackageCount; ++row)
        if (command == tools::packageRemovalCommand(row) || command == tools::packageCheckCommand(row))
            return row;
    return -1;
}

// The command runner the Windows side is handed: Wine's own PowerShell until a test scripts it,
// then a scripted PowerShell that prints the package names it holds (any case) and records every
// command it was handed with its limit. A removal pipeline takes its package off the list.
class ScriptedPowerShell final : public CommandRunner {
public:
    void script(std::vector<std::string> names) {
        std::lock_guard<std::mutex> lock(mutex_);
        packages_ = std::move(names);
        calls_.clear();
        scripted_ = true;
    }
    std::vector<std::pair<std::wstring, unsigned long>> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    bool wait(const std::wstring& command, unsigned long limitMs) noexcept override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (scripted_) {
                calls_.emplace_back(command, limitMs);
                const int row = rowOf(command);
                if (row >= 0 && command == tools::packageRemovalCommand(row)) {
                    const std::string name = tools::lowerPackageName(row);
                    std::erase_if(packages_, [&](const std::string& p) { return lower(p) == name; });
                }
                return true;
            }
        }
        return systemCommandRunner().wait(command, limitMs);
    }
    bool capture(const std::wstring& command, std::string& output, unsigned long limitMs) noexcept override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (scripted_) {
                calls_.emplace_back(command, limitMs);
                output.clear();
                const int row = rowOf(command);
                for (const std::string& p : packages_)
                    if (command == tools::packageListCommand() ||
                        (row >= 0 && lower(p) == tools::lowerPackageName(row)))
                        output += p + "\r\n";
                return true;
            }
        }
        return systemCommandRunner().capture(command, output, limitMs);
    }

private:
    std::mutex mutex_;
    bool scripted_ = false;
    std::vector<std::string> packages_;
    std::vector<std::pair<std::wstring, unsigned long>> calls_;
};

class DebloatPlatformTest : public ::testing::Test {
protected:
    ~DebloatPlatformTest() override { service.shutdown(std::chrono::milliseconds(120000)); }
    void useScriptedPowerShell(std::vector<std::string> packages) { powershell.script(std::move(packages)); }
    std::vector<std::pair<std::wstring, unsigned long>> calls() { return powershell.calls(); }
    // Ticks until the job is folded in (a guard of about 120 s: Wine's PowerShell starts slowly).
    std::vector<tools::DebloatEvent> settle() {
        std::vector<tools::DebloatEvent> events;
        for (int i = 0; i < 120000 && model.running(); ++i) {
            if (std::optional<tools::DebloatEvent> e = model.tick()) events.push_back(*e);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (std::optional<tools::DebloatEvent> e = model.tick()) events.push_back(*e);
        return events;
    }

    ScriptedPowerShell powershell;
    jobs::JobService service;
    const std::unique_ptr<tools::DebloatSystem> system = tools::makeDebloatSystem(powershell);
    tools::DebloatModel model{*system, service};
};

TEST_F(DebloatPlatformTest, TheCapturedListIsComparedCaseInsensitively) {
    useScriptedPowerShell({"microsoft.bingnews", "MICROSOFT.WINDOWSMAPS", "Contoso.Other"});
    model.refreshOnce();
    settle();
    ASSERT_TRUE(model.listKnown());
    EXPECT_TRUE(model.isPackageInstalled(0));
    EXPECT_TRUE(model.isPackageInstalled(19));
    EXPECT_EQ(model.shownRows(), (std::vector<int>{0, 19}));
    EXPECT_EQ(calls(),
              (std::vector<std::pair<std::wstring, unsigned long>>{{tools::packageListCommand(), 60000}}));
}

TEST_F(DebloatPlatformTest, TwoCheckedRowsRemoveInTableOrderThenOneRefresh) {
    useScriptedPowerShell({"Microsoft.People", "microsoft.bingnews", "Microsoft.Todos"});
    model.refreshOnce();
    settle();
    ASSERT_EQ(model.shownRows(), (std::vector<int>{0, 6, 8}));
    *model.selection(8) = true;
    *model.selection(0) = true;
    powershell.clearCalls();
    ASSERT_TRUE(model.startPackageRemoval(model.selectedShownRows()));
    const std::vector<tools::DebloatEvent> events = settle();
    const std::wstring prefix =
        L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-AppxPackage -Name '";
    EXPECT_EQ(
        calls(),
        (std::vector<std::pair<std::wstring, unsigned long>>{
            {prefix + L"Microsoft.BingNews' | Remove-AppxPackage -ErrorAction SilentlyContinue\"", 120000},
            {prefix + L"Microsoft.BingNews' | ForEach-Object { $_.Name }\"", 60000},
            {prefix + L"Microsoft.Todos' | Remove-AppxPackage -ErrorAction SilentlyContinue\"", 120000},
            {prefix + L"Microsoft.Todos' | ForEach-Object { $_.Name }\"", 60000},
            {L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-AppxPackage | "
             L"ForEach-Object { $_.Name }\"",
             60000}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].removed, (std::vector<int>{0, 8}));
    EXPECT_EQ(model.shownRows(), std::vector<int>{6});
    EXPECT_EQ(model.selectionCount(), 0);
}

TEST_F(DebloatPlatformTest, WinePowerShellPrintsNothingAndTheTabEndsWithNothingLeftToRemove) {
    // The real runner and Wine's powershell.exe.
    clearAnimations();
    clearToasts();
    setLanguage(0);
    HeadlessUi ui(ImVec2(1300, 900));
    setupFontsAndStyle(1.0f);
    // Lines drawn as plain triangles, so the glyph quads read back in step.
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    auto frame = [&] {
        tickDebloatTab(model, 0);
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        ImGui::BeginChild("##page", ImVec2(1114, 800), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
        drawDebloatTab(model, 1100);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::End();
        ui.endFrame();
        const uitest::Face faces[] = {{fontRegular, 13}};
        std::vector<std::string> lines;
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, faces, true)) lines.push_back(r.text);
        return lines;
    };
    const std::string intro = "Removes preinstalled Store apps for your account. You can reinstall any of "
                              "them from the Microsoft Store.";
    // Bakes the glyphs first, so the first frame of the tab reads back whole.
    ui.beginFrame();
    uitest::beginTestWindow();
    labelText(fontRegular, 13, 0.5f, intro + " Scanning installed apps... Nothing left to remove.", 1);
    ImGui::End();
    ui.endFrame();
    EXPECT_EQ(frame(), (std::vector<std::string>{intro, "Scanning installed apps..."}));
    for (int i = 0; i < 120000 && model.running(); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(model.running());
    EXPECT_EQ(frame(), (std::vector<std::string>{intro, "Nothing left to remove."}));
    EXPECT_TRUE(model.listKnown());
    EXPECT_TRUE(model.installed().empty());
    EXPECT_EQ(toastCount(), 0);
    clearAnimations();
}

} // namespace
