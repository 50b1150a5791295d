// A headless GUI context for UI tests: no window, no GPU; frames are fed by hand.
#pragma once

#include "ui/font_files.h"

#include <imgui.h>

class HeadlessUi {
public:
    explicit HeadlessUi(ImVec2 displaySize = ImVec2(980, 640)) {
        setSystemFontsEnabled(false);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        io.DisplaySize = displaySize;
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~HeadlessUi() { ImGui::DestroyContext(); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    void beginFrame() { ImGui::NewFrame(); }
    void endFrame() { ImGui::Render(); }
};
