#include "ui/theme.h"

#include "ui/contrast.h"
#include "ui/font_files.h"
#include "ui/shell_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

ImFont* fontRegular = nullptr;
ImFont* fontSemibold = nullptr;
ImFont* fontBold = nullptr;

namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb kAccents[5] = {
    {0.58f, 0.38f, 1.00f}, // violet (default)
    {0.36f, 0.48f, 1.00f}, // blue
    {0.88f, 0.36f, 0.95f}, // magenta
    {0.22f, 0.74f, 1.00f}, // cyan
    {0.22f, 0.84f, 0.58f}, // green
};
constexpr Rgb kTint = {0.9f, 0.85f, 1.0f};

int gAccent = 0;
bool gStyleContrast = false; // the style was last applied in higher contrast

ImU32 pack(float r, float g, float b, float a) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}

ImVec2 floorPos(ImVec2 p) {
    return ImVec2(std::floor(p.x), std::floor(p.y));
}

// Byte length of the UTF-8 sequence that starts with `lead`.
int utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1; // a stray continuation or invalid byte is one unit
}

ImFont* orDefault(ImFont* font) {
    return font ? font : ImGui::GetFont();
}

std::string fontFilePath(const char* fileName) {
    if (!systemFontsEnabled()) return {};
    return systemFontPath(fileName);
}

// Segoe UI Symbol, merged into each font after its own file: the arrows and marks of the texts
// (the folder mark, the throughput arrows, check marks) come from it wherever the main font has
// no glyph of its own; the main font's glyphs always win. `into` is the font added last (the
// library merges into that one).
void mergeSymbolFont(ImFont* into) {
    const std::string path = fontFilePath("seguisym.ttf");
    if (path.empty() || !into) return;
    ImFontConfig config;
    config.MergeMode = true;
    ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), 15.0f, &config);
}

ImFont* addFontFile(const char* fileName) {
    const std::string path = fontFilePath(fileName);
    if (path.empty()) return nullptr;
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), 15.0f);
    mergeSymbolFont(font);
    return font;
}

void applyStyle() {
    ImGuiStyle& s = ImGui::GetStyle();
    s.FontSizeBase = 15.0f;
    s.FontScaleDpi = uiScale;

    s.DisabledAlpha = 0.38f;
    s.WindowPadding = ImVec2(0, 0);
    s.WindowRounding = 0;
    s.WindowBorderSize = 0;
    s.ChildRounding = 12;
    s.ChildBorderSize = 0;
    s.PopupRounding = 10;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(10, 8);
    s.FrameRounding = 8;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(10, 10);
    s.ItemInnerSpacing = ImVec2(8, 6);
    s.ScrollbarSize = 6;
    s.ScrollbarRounding = 8;
    s.GrabRounding = 8;
    s.AntiAliasedLines = true;
    s.AntiAliasedFill = true;

    ImVec4* c = s.Colors;
    auto tint = [](float a) { return ImVec4(kTint.r, kTint.g, kTint.b, a); };
    c[ImGuiCol_Text] = ImVec4(0.912f, 0.874f, 0.95f, 1);
    c[ImGuiCol_TextDisabled] = ImVec4(0.384f, 0.368f, 0.40f, 1);
    c[ImGuiCol_WindowBg] = ImVec4(0.035f, 0.02f, 0.06f, 1);
    c[ImGuiCol_ChildBg] = tint(0);
    c[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.055f, 0.13f, 0.98f);
    c[ImGuiCol_Border] = tint(0.08f);
    c[ImGuiCol_BorderShadow] = tint(0);
    c[ImGuiCol_FrameBg] = tint(0.04f);
    c[ImGuiCol_FrameBgHovered] = tint(0.06f);
    c[ImGuiCol_FrameBgActive] = tint(0.08f);
    c[ImGuiCol_TitleBg] = ImVec4(0.0288f, 0.0276f, 0.03f, 1);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.048f, 0.046f, 0.05f, 1);
    c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.0288f, 0.0276f, 0.03f, 1);
    c[ImGuiCol_MenuBarBg] = ImVec4(0.0384f, 0.0368f, 0.04f, 1);
    c[ImGuiCol_ScrollbarBg] = tint(0);
    c[ImGuiCol_ScrollbarGrab] = tint(0.10f);
    c[ImGuiCol_ScrollbarGrabHovered] = tint(0.18f);
    c[ImGuiCol_ScrollbarGrabActive] = tint(0.26f);
    c[ImGuiCol_CheckMark] = ImVec4(0.8f, 0.7f, 1.0f, 1);
    c[ImGuiCol_SliderGrab] = ImVec4(0.58f, 0.38f, 1.0f, 1);
    c[ImGuiCol_SliderGrabActive] = tint(1);
    c[ImGuiCol_Button] = tint(0.05f);
    c[ImGuiCol_ButtonHovered] = tint(0.09f);
    c[ImGuiCol_ButtonActive] = tint(0.13f);
    c[ImGuiCol_Header] = tint(0.05f);
    c[ImGuiCol_HeaderHovered] = tint(0.08f);
    c[ImGuiCol_HeaderActive] = tint(0.11f);
    c[ImGuiCol_Separator] = tint(0.07f);
    c[ImGuiCol_SeparatorHovered] = tint(0.15f);
    c[ImGuiCol_SeparatorActive] = tint(0.25f);
    c[ImGuiCol_ResizeGrip] = tint(0);
    c[ImGuiCol_ResizeGripHovered] = tint(0);
    c[ImGuiCol_ResizeGripActive] = tint(0);
    c[ImGuiCol_TextSelectedBg] = ImVec4(0.58f, 0.38f, 1.0f, 0.4f);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.6f);
    // The frame draws the focus ring in the accent colour; the library's own mark stays unseen.
    c[ImGuiCol_NavCursor] = tint(0);

    gStyleContrast = contrast::active();
    if (gStyleContrast) {
        // Light text, borders and frames that stand out, a selection and a focus mark that show
        // on every surface. Lines are drawn without the atlas, so that only text samples it
        // outside the white pixel.
        c[ImGuiCol_Text] = ImVec4(0.97f, 0.95f, 1.0f, 1);
        c[ImGuiCol_TextDisabled] = ImVec4(0.76f, 0.74f, 0.80f, 1);
        c[ImGuiCol_Border] = tint(0.45f);
        c[ImGuiCol_FrameBg] = tint(0.10f);
        c[ImGuiCol_FrameBgHovered] = tint(0.16f);
        c[ImGuiCol_FrameBgActive] = tint(0.22f);
        c[ImGuiCol_ScrollbarGrab] = tint(0.45f);
        c[ImGuiCol_ScrollbarGrabHovered] = tint(0.6f);
        c[ImGuiCol_ScrollbarGrabActive] = tint(0.75f);
        c[ImGuiCol_Separator] = tint(0.35f);
        c[ImGuiCol_TextSelectedBg] = ImVec4(0.58f, 0.38f, 1.0f, 0.75f);
        c[ImGuiCol_NavCursor] = ImVec4(1, 1, 1, 1);
        c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.8f);
        s.DisabledAlpha = 0.6f;
        s.FrameBorderSize = 1;
        s.AntiAliasedLinesUseTex = false;
    }

    s.ScaleAllSizes(uiScale);
}

} // namespace

int accentIndex() {
    return gAccent;
}

void setAccentIndex(int index) {
    gAccent = std::clamp(index, 0, 4);
}

ImU32 accentColor(float alpha) {
    const Rgb& a = kAccents[gAccent];
    return pack(a.r, a.g, a.b, alpha);
}

ImU32 accentSwatch(int index, float alpha) {
    const Rgb& a = kAccents[std::clamp(index, 0, 4)];
    return pack(a.r, a.g, a.b, alpha);
}

ImU32 accentLight(float alpha) {
    const Rgb& a = kAccents[gAccent];
    auto half = [](float c) { return c + (1.0f - c) * 0.5f; };
    return pack(half(a.r), half(a.g), half(a.b), alpha);
}

ImVec4 accentVec(float alpha) {
    const Rgb& a = kAccents[gAccent];
    return ImVec4(a.r, a.g, a.b, alpha);
}

ImU32 warmText(float level, float alpha) {
    return pack(level, level * 0.96f, level * 0.92f, alpha);
}

ImU32 tintColor(float alpha) {
    return pack(kTint.r, kTint.g, kTint.b, alpha);
}

ImU32 shadeColor(float alpha) {
    return pack(0, 0, 0, alpha);
}

ImU32 mixColors(ImU32 a, ImU32 b, float t) {
    const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a);
    const ImVec4 y = ImGui::ColorConvertU32ToFloat4(b);
    auto lerp = [t](float p, float q) { return p + (q - p) * t; };
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(lerp(x.x, y.x), lerp(x.y, y.y), lerp(x.z, y.z), lerp(x.w, y.w)));
}

void drawText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view text) {
    if (text.empty()) return;
    list->AddText(orDefault(font), size * uiScale, floorPos(pos), color, text.data(),
                  text.data() + text.size());
}

ImVec2 measureText(ImFont* font, float size, std::string_view text) {
    return orDefault(font)->CalcTextSizeA(size * uiScale, FLT_MAX, 0.0f, text.data(),
                                          text.data() + text.size());
}

namespace {

// Walks the text one code point at a time; a sequence cut short by the end of the text is
// one final unit ending there.
template <typename F> void forEachCodePoint(std::string_view text, F&& f) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t n =
            std::min<size_t>(utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        f(text.substr(i, n));
        i += n;
    }
}

} // namespace

float drawSpacedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color,
                     std::string_view text, float spacing) {
    float x = 0.0f;
    forEachCodePoint(text, [&](std::string_view unit) {
        drawText(list, font, size, ImVec2(pos.x + x, pos.y), color, unit);
        x += measureText(font, size, unit).x + spacing * uiScale;
    });
    return x;
}

float spacedTextWidth(ImFont* font, float size, std::string_view text, float spacing) {
    float width = 0.0f;
    int count = 0;
    forEachCodePoint(text, [&](std::string_view unit) {
        width += measureText(font, size, unit).x;
        ++count;
    });
    if (count > 1) width += static_cast<float>(count - 1) * spacing * uiScale;
    return width;
}

void labelText(ImFont* font, float size, float grey, std::string_view text, float alpha) {
    ImGui::PushFont(orDefault(font), size);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(grey, grey, grey, alpha));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void applyContrastStyle() {
    if (contrast::active() == gStyleContrast) return;
    // From the library's own style, as at start-up: scaling is applied to every size once.
    ImGui::GetStyle() = ImGuiStyle();
    applyStyle();
}

void setupFontsAndStyle(float scale) {
    uiScale = scale;
    fontRegular = addFontFile("segoeui.ttf");
    if (!fontRegular) {
        fontRegular = ImGui::GetIO().Fonts->AddFontDefault();
        mergeSymbolFont(fontRegular);
    }
    fontSemibold = addFontFile("seguisb.ttf");
    if (!fontSemibold) fontSemibold = fontRegular;
    fontBold = addFontFile("segoeuib.ttf");
    if (!fontBold) fontBold = fontSemibold;
    applyStyle();
}

void rescaleFontsAndStyle(float scale) {
    uiScale = scale;
    // The style's sizes are scaled from the library's defaults again, not from the old scale.
    ImGui::GetStyle() = ImGuiStyle();
    applyStyle();
    // Glyphs baked at the old scale are not drawn any more.
    ImGui::GetIO().Fonts->CompactCache();
}
