// The repair tools on the real Windows side under Wine: each tool through the command runner, its
// result compared with an independent run of the same program (Wine has no sfc.exe), the toast
// of the tools poller, and the tab's buttons while a tool runs and after the tab is left.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "tools/repair.h"

#include "../ui/headless.h"
#include "../ui/ui_test_support.h"
#include "platform_test_support.h"
#include "support/jobs.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/repair_tab.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring systemFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path, n);
}

// Runs `program` from the system folder with `arguments`, without the code under test: true when
// it started and exited with code 0 within a minute.
bool exitsCleanly(const std::wstring& program, const std::wstring& arguments) {
    const std::wstring path = systemFolder() + L"\\" + program;
    if (!testsupport::fileExists(path)) return false;
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    return code == 0;
}

// The real system behind a gate: a tool starts only once the gate is opened.
class GatedRepairSystem final : public tools::RepairSystem {
public:
    explicit GatedRepairSystem(tools::RepairSystem& real) : real_(real) {}
    bool runTool(int tool) noexcept override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            runs_.push_back(tool);
            opened_.wait(lock, [this] { return open_; });
        }
        return real_.runTool(tool);
    }
    bool isElevated() noexcept override { return real_.isElevated(); }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    std::vector<int> runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

private:
    tools::RepairSystem& real_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::vector<int> runs_;
};

class RepairPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAnimations();
        clearToasts();
        setLanguage(0);
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    }
    void TearDown() override {
        gated.open();
        service.shutdown(std::chrono::milliseconds(120000));
        clearToasts();
        clearAnimations();
    }

    // One frame: the poller's repair step, then the tab when `draw`; the semibold runs drawn.
    std::vector<uitest::GlyphRun> frame(tools::RepairModel& model, bool draw) {
        tickRepairTab(model, 0);
        ui.beginFrame();
        uitest::beginTestWindow();
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::BeginChild("##page", ImVec2(914, 700), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
        if (draw) drawRepairTab(model, 900);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        const uitest::Face faces[] = {{fontSemibold, 14}};
        return uitest::readGlyphRuns(list, faces, true);
    }
    static std::vector<uitest::GlyphRun> runLabels(const std::vector<uitest::GlyphRun>& runs) {
        std::vector<uitest::GlyphRun> out;
        for (const uitest::GlyphRun& r : runs)
            if (r.text == "Run") out.push_back(r);
        return out;
    }
    void click(tools::RepairModel& model, ImVec2 p) {
        uitest::click(p, [&] { frame(model, true); });
        uitest::mouseAway();
        frame(model, true);
    }
    // Polls (drawing the tab when `draw`) until the tool is collected; a guard of about 120 s.
    void settle(tools::RepairModel& model, bool draw) {
        for (int i = 0; i < 120000 && (model.repairRunning() || model.askingElevation()); ++i) {
            frame(model, draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frame(model, draw);
    }

    HeadlessUi ui{ImVec2(1100, 800)};
    jobs::JobService service;
    const std::unique_ptr<tools::RepairSystem> real = tools::makeRepairSystem();
    GatedRepairSystem gated{*real};
};

TEST_F(RepairPlatformTest, EachToolEndsAsItsProgramDoesWithTheMatchingToast) {
    ASSERT_FALSE(testsupport::fileExists(systemFolder() + L"\\sfc.exe"))
        << "this test needs a prefix without sfc";
    // Wine's dism.exe, where there is one, is a stub; whatever it answers, the tool must agree.
    const bool expected[] = {false, exitsCleanly(L"dism.exe", L"/Online /Cleanup-Image /ScanHealth"),
                             exitsCleanly(L"dism.exe", L"/Online /Cleanup-Image /RestoreHealth")};
    tools::RepairModel model(*real, service);
    for (int tool = 0; tool < tools::repairToolCount; ++tool) {
        SCOPED_TRACE(tool);
        clearToasts();
        ASSERT_TRUE(model.startRepair(tool));
        std::optional<tools::repair::Out> out;
        for (int i = 0; i < 120000 && !out; ++i) {
            out = model.pollRepair();
            if (!out) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, (tools::repair::Out{tool, expected[tool]}));
        EXPECT_FALSE(model.repairRunning());
    }
    // sfc is missing: its run gives the warning toast through the poller.
    clearToasts();
    ASSERT_TRUE(model.startRepair(0));
    settle(model, false);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "System repair");
    EXPECT_EQ(toastQueue().back().body, "Finished with errors or not permitted");
}

TEST_F(RepairPlatformTest, WhileOneRunsTheOthersAreDisabledAndLeavingTheTabDoesNotStopIt) {
    tools::RepairModel model(gated, service);
    frame(model, true);
    settle(model, true);
    std::vector<uitest::GlyphRun> labels = runLabels(frame(model, true));
    ASSERT_EQ(labels.size(), 3u);
    std::vector<ImVec2> points;
    for (const uitest::GlyphRun& r : labels) points.push_back(r.pen + ImVec2(8, 6));

    click(model, points[0]);
    ASSERT_TRUE(model.repairRunning());
    // sfc spins; the two DISM buttons are drawn dimmed and clicks on them start nothing.
    labels = runLabels(frame(model, true));
    ASSERT_EQ(labels.size(), 2u);
    for (const uitest::GlyphRun& r : labels) EXPECT_LT(r.maxAlpha, 255);
    click(model, points[1]);
    click(model, points[2]);
    EXPECT_EQ(model.lastTool(), 0);

    // The tab is left: only the poller runs, and the tool goes on to its end.
    for (int i = 0; i < 5; ++i) frame(model, false);
    EXPECT_TRUE(model.repairRunning());
    EXPECT_EQ(toastCount(), 0);
    gated.open();
    settle(model, false);
    EXPECT_FALSE(model.repairRunning());
    EXPECT_EQ(gated.runs(), std::vector<int>{0});
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().body, "Finished with errors or not permitted");
}

} // namespace
