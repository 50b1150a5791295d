// The fixture the tools-tab tests share: the state every test starts from and leaves behind, one
// frame of the page area with a tab drawn in it, and the texts that frame drew read back by face.
//
// A tab test derives from uitest::TabTest, keeps its own headless context, fake system, job
// service and model (in that order, so the model goes before the service and the service, which
// joins the jobs, before the fake they call), and in its TearDown releases the fake's holds, shuts
// the service down and then calls TabTest::TearDown.
#pragma once

#include "headless.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace uitest {

// One drawn text: the index of its face in the faces it was read with, the text, where its pen
// started and the alpha of its most opaque glyph (a disabled button's label is faded).
struct TabText {
    int face = 0;
    std::string text;
    ImVec2 pen;
    int alpha = 0;
};

// The texts one frame drew.
struct TabFrame {
    std::vector<TabText> runs;

    std::vector<std::string> texts(int face) const {
        std::vector<std::string> out;
        for (const TabText& r : runs)
            if (r.face == face) out.push_back(r.text);
        return out;
    }
    // The first text `text` of face `face` (any face when `face` is negative); null when none.
    const TabText* find(int face, const std::string& text) const {
        for (const TabText& r : runs)
            if ((face < 0 || r.face == face) && r.text == text) return &r;
        return nullptr;
    }
    // Adds the texts of `list` drawn in one of `faces`.
    void read(const ImDrawList* list, std::span<const Face> faces) {
        for (const GlyphRun& r : readGlyphRuns(list, faces, true))
            runs.push_back({r.face, r.text, r.pen, r.maxAlpha});
    }
};

class TabTest : public ::testing::Test {
protected:
    // The page area's item spacing, also kept free to the right of a tab.
    static constexpr float pageSpacing = 14;

    void SetUp() override {
        clearAnimations();
        clearToasts();
        setLanguage(0);
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false; // glyphs are the only textured quads
    }
    // After the test's own fake and job service are stopped.
    void TearDown() override {
        clearToasts();
        clearAnimations();
        setLanguage(0);
        uiScale = 1.0f;
    }

    // One frame of `ui` with `draw` run in the page area: a child window at `origin`, `width` plus
    // the spacing wide and `height` high, with the page area's item spacing. `draw` runs inside the
    // child, so it may read the child's ids and last item. Returns the child's draw list, which is
    // valid until the next frame.
    template <class Draw>
    static ImDrawList* pageFrame(HeadlessUi& ui, ImVec2 origin, float width, float height, Draw&& draw) {
        ui.beginFrame();
        beginTestWindow();
        ImGui::SetCursorScreenPos(origin);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pageSpacing, pageSpacing));
        ImGui::BeginChild("##page", ImVec2(width + pageSpacing, height), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoBackground);
        draw();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        return list;
    }
};

} // namespace uitest
