#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float kDisplayW = 980.0f;
constexpr float kDisplayH = 640.0f;
// Resting place of the lowest card at scale 1: right margin 18, card 310 x 64, bottom margin 18.
constexpr float kRestX = kDisplayW - 18 - 310;
constexpr float kLowestTop = kDisplayH - 18 - 64;
constexpr float kPitch = 64 + 10;

std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const Toast& t : toastQueue()) out.push_back(t.title);
    return out;
}

using uitest::rgbOf;

// Bounds of the visible vertices of one colour (alpha ignored) on a draw list, with the clip
// rectangles of the commands they belong to.
struct Found {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    int count = 0;
    std::vector<ImVec4> clips;
};

Found verticesOf(const ImDrawList* list, ImU32 rgb, const std::function<bool(const ImDrawVert&)>& also = {}) {
    Found f;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        bool inCmd = false;
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
            if (rgbOf(v.col) != rgb || (v.col & IM_COL32_A_MASK) == 0) continue;
            if (also && !also(v)) continue;
            f.minX = std::min(f.minX, v.pos.x);
            f.minY = std::min(f.minY, v.pos.y);
            f.maxX = std::max(f.maxX, v.pos.x);
            f.maxY = std::max(f.maxY, v.pos.y);
            ++f.count;
            inCmd = true;
        }
        if (inCmd) f.clips.push_back(cmd.ClipRect);
    }
    return f;
}

const ImU32 kCardRgb = rgbOf(ImGui::ColorConvertFloat4ToU32(ImVec4(0.085f, 0.06f, 0.14f, 1)));

float easedEntry(double age) {
    const float t = std::clamp(static_cast<float>(age / 0.4), 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        setupFontsAndStyle(1.0f);
        clearToasts();
        settings().notifications = true;
    }
    void TearDown() override {
        clearToasts();
        settings().notifications = true;
        uiScale = 1.0f;
    }

    // One headless frame that advances the GUI clock by `dt`, runs `during` and draws the toasts.
    void frame(float dt, const std::function<void()>& during = {},
               const std::function<void(const ImDrawList*)>& examine = {}) {
        ImGui::GetIO().DeltaTime = dt;
        ui.beginFrame();
        if (during) during();
        drawToasts(ImGui::GetIO().DisplaySize);
        if (examine) examine(ImGui::GetForegroundDrawList());
        ui.endFrame();
    }
    void post(int kind, const std::string& title, float seconds = 3.6f) {
        frame(1.0f / 60, [&] { pushToast(kind, title, "body", seconds); });
    }
    double age(size_t i = 0) const { return ImGui::GetTime() - toastQueue()[i].created; }

    HeadlessUi ui{ImVec2(kDisplayW, kDisplayH)};
};

TEST_F(ToastTest, QueueHoldsAtMostFourAndANewOneRemovesTheOldestAtOnce) {
    struct Case {
        int posted;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"1"}},
        {4, {"1", "2", "3", "4"}},
        {5, {"2", "3", "4", "5"}},
        {7, {"4", "5", "6", "7"}},
    };
    for (const Case& c : cases) {
        clearToasts();
        for (int i = 1; i <= c.posted; ++i) post(toastInformation, std::to_string(i));
        EXPECT_EQ(titles(), c.expected) << c.posted << " posted";
    }

    // The push-out happens inside pushToast, before any drawing: the oldest goes without fading.
    clearToasts();
    for (int i = 1; i <= 4; ++i) post(toastSuccess, std::to_string(i));
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ui.beginFrame();
    pushToast(toastError, "5", "", 3.6f);
    EXPECT_EQ(titles(), (std::vector<std::string>{"2", "3", "4", "5"}));
    ui.endFrame();
}

TEST_F(ToastTest, WithNotificationsOffOnlyErrorsAreShown) {
    struct Case {
        bool notifications;
        int kind;
        bool shown;
    };
    const Case cases[] = {
        {true, toastSuccess, true},   {true, toastInformation, true}, {true, toastWarning, true},
        {true, toastError, true},     {false, toastSuccess, false},   {false, toastInformation, false},
        {false, toastWarning, false}, {false, toastError, true},
    };
    for (const Case& c : cases) {
        clearToasts();
        settings().notifications = c.notifications;
        post(c.kind, "t");
        EXPECT_EQ(toastCount(), c.shown ? 1 : 0) << "notifications " << c.notifications << " kind " << c.kind;
    }

    // A warning is dropped but an error is shown.
    clearToasts();
    settings().notifications = false;
    post(toastWarning, "Low disk space");
    post(toastError, "Update failed");
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].title, "Update failed");
    EXPECT_EQ(toastQueue()[0].kind, toastError);
}

TEST_F(ToastTest, RecordIsCopiedAtPostingAndANullBodyIsEmpty) {
    std::string title = "Cleaned";
    std::string body = "1.25 GB freed";
    frame(0.5f, [&] { pushToast(toastSuccess, title, body, 3.6f); });
    title = "changed";
    body = "changed";
    frame(1.0f / 60, [] { pushToast(toastWarning, "Plain", nullptr, 2.0f); });
    frame(1.0f / 60, [] { pushToast(toastError, nullptr, nullptr, 2.0f); });

    ASSERT_EQ(toastCount(), 3);
    const Toast& first = toastQueue()[0];
    EXPECT_EQ(first.kind, toastSuccess);
    EXPECT_EQ(first.title, "Cleaned");
    EXPECT_EQ(first.body, "1.25 GB freed");
    EXPECT_FLOAT_EQ(first.duration, 3.6f);
    EXPECT_NEAR(first.created, 0.5, 1e-6);
    EXPECT_EQ(toastQueue()[1].title, "Plain");
    EXPECT_EQ(toastQueue()[1].body, "");
    EXPECT_EQ(toastQueue()[2].title, "");
    EXPECT_GT(toastQueue()[2].created, first.created);
}

TEST_F(ToastTest, IconsByKind) {
    const int cases[][2] = {{toastSuccess, 11}, {toastInformation, 19}, {toastWarning, 20}, {toastError, 21}};
    for (const auto& c : cases) EXPECT_EQ(toastIcon(c[0]), c[1]) << "kind " << c[0];
}

TEST_F(ToastTest, PhaseOverALifetime) {
    struct Case {
        double age;
        float enter, exit, remaining, slide;
        bool expired;
    };
    const float d = 3.6f;
    const Case cases[] = {
        {0.0, 0.0f, 1.0f, 1.0f, 328.0f, false},          // just posted: off to the right, full line
        {0.2, 0.875f, 1.0f, 1 - 0.2f / d, 41.0f, false}, // half-way through the 0.4 s slide-in
        {0.4, 1.0f, 1.0f, 1 - 0.4f / d, 0.0f, false},    // in place
        {1.8, 1.0f, 1.0f, 0.5f, 0.0f, false},            // line half gone
        {3.6, 1.0f, 1.0f, 0.0f, 0.0f, false},            // line empty as the fade-out begins
        {3.6 + 0.225, 1.0f, 0.5f, 0.0f, 15.0f, false},   // half-way through the 0.45 s fade-out
        {3.6 + 0.44, 1.0f, 1 - 0.44f / 0.45f, 0.0f, 30 * 0.44f / 0.45f, false},
        {3.6 + 0.46, 1.0f, 0.0f, 0.0f, 30.0f, true}, // gone
    };
    for (const Case& c : cases) {
        const ToastPhase p = toastPhase(c.age, d);
        EXPECT_NEAR(p.enter, c.enter, 1e-4f) << "age " << c.age;
        EXPECT_NEAR(p.exit, c.exit, 1e-4f) << "age " << c.age;
        EXPECT_NEAR(p.alpha, c.enter * c.exit, 1e-4f) << "age " << c.age;
        EXPECT_NEAR(p.remaining, c.remaining, 1e-4f) << "age " << c.age;
        EXPECT_NEAR(p.slide, c.slide, 1e-3f) << "age " << c.age;
        EXPECT_EQ(p.expired, c.expired) << "age " << c.age;
    }
}

TEST_F(ToastTest, ExpiresAfterItsDurationPlusTheFadeOut) {
    for (const float d : {3.6f, 1.0f}) {
        clearToasts();
        post(toastInformation, "older", 60.0f);
        post(toastSuccess, "t", d);
        // Still there near the end of the fade-out, fading.
        float alpha = -1;
        frame(d + 0.40f, {}, [&](const ImDrawList* list) {
            alpha = toastPhase(age(1), d).alpha;
            EXPECT_GT(verticesOf(list, kCardRgb).count, 0);
        });
        ASSERT_EQ(toastCount(), 2) << "duration " << d;
        EXPECT_GT(alpha, 0.0f);
        EXPECT_LT(alpha, 0.2f);
        // Past duration + 0.45: removed; the older one stays.
        frame(0.1f);
        EXPECT_EQ(titles(), (std::vector<std::string>{"older"})) << "duration " << d;
    }
}

TEST_F(ToastTest, CardSlidesInFromBeyondTheRightEdgeAndDriftsRightWhileFading) {
    post(toastInformation, "t", 3.6f); // drawn at age 0: fully transparent
    const float steps[] = {0.1f, 0.1f, 0.2f, 1.0f, 2.3f, 0.2f};
    for (const float dt : steps) {
        frame(dt, {}, [&](const ImDrawList* list) {
            const double a = age();
            const float u = a <= 3.6f ? 1.0f : 1 - static_cast<float>((a - 3.6f) / 0.45);
            const float x = kRestX + (1 - easedEntry(a)) * (18 + 310) + 30 * (1 - u);
            const Found card = verticesOf(list, kCardRgb);
            ASSERT_GT(card.count, 0) << "age " << a;
            // Anti-aliased fill: the solid vertices sit half a pixel inside the edge.
            EXPECT_NEAR(card.minX, x + 0.5f, 0.01f) << "age " << a;
            EXPECT_NEAR(card.maxX, x + 310 - 0.5f, 0.01f) << "age " << a;
            EXPECT_NEAR(card.minY, kLowestTop + 0.5f, 0.01f) << "age " << a;
        });
    }
}

TEST_F(ToastTest, TimeLineShrinksFromFullWidthAndIsGoneWhenTheFadeOutBegins) {
    post(toastSuccess, "t", 3.6f);
    const ImU32 accent = rgbOf(accentColor(1));
    const auto onLine = [](const ImDrawVert& v) { return v.pos.y > kLowestTop + 58; };
    struct Step {
        float dt;
        bool line;
    };
    const Step steps[] = {{0.4f, true}, {0.5f, true}, {1.0f, true}, {1.6f, true}, {0.2f, false}};
    for (const Step& s : steps) {
        frame(s.dt, {}, [&](const ImDrawList* list) {
            const double a = age();
            const Found line = verticesOf(list, accent, onLine);
            ASSERT_EQ(line.count > 0, s.line) << "age " << a;
            if (!s.line) {
                // The card itself is still drawn, fading.
                EXPECT_GT(verticesOf(list, kCardRgb).count, 0);
                return;
            }
            const float r = 1 - static_cast<float>(a / 3.6f);
            const float x = kRestX; // slide-in finished
            EXPECT_NEAR(line.minX, x + 12, 0.6f) << "age " << a;
            EXPECT_NEAR(line.maxX, x + 12 + 286 * r, 0.6f) << "age " << a;
            EXPECT_NEAR(line.minY, kLowestTop + 61, 0.6f);
            EXPECT_NEAR(line.maxY, kLowestTop + 62.5f, 0.6f);
        });
    }
    // Full width at the start (the card is still transparent then, so by its phase).
    EXPECT_FLOAT_EQ(toastPhase(0.0, 3.6f).remaining, 1.0f);
}

TEST_F(ToastTest, NewestSitsLowestAndOlderCardsGlideWhenOneBelowLeaves) {
    const float dt = 1.0f / 60;
    const float k = 1 - std::exp(-14 * dt);
    post(toastInformation, "older", 30.0f);
    ASSERT_FLOAT_EQ(toastQueue()[0].currentY, kLowestTop);
    // Pushed but not yet drawn: no place yet.
    frame(dt, [] { pushToast(toastSuccess, "newer", "", 1.0f); }, {});
    ASSERT_EQ(toastCount(), 2);
    // The newest is placed at the bottom at once; the older one glides up towards its slot.
    EXPECT_FLOAT_EQ(toastQueue()[1].currentY, kLowestTop);
    EXPECT_NEAR(toastQueue()[0].currentY, kLowestTop + (kLowestTop - kPitch - kLowestTop) * k, 1e-3f);
    for (int i = 0; i < 60; ++i) frame(dt);
    EXPECT_NEAR(toastQueue()[0].currentY, kLowestTop - kPitch, 0.05f);
    EXPECT_FLOAT_EQ(toastQueue()[1].currentY, kLowestTop);

    // The newer one leaves after 1 + 0.45 s; the older glides back down instead of jumping.
    for (int i = 0; i < 60 && toastCount() == 2; ++i) frame(dt);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].title, "older");
    const float afterOne = toastQueue()[0].currentY;
    EXPECT_GT(afterOne, kLowestTop - kPitch + 1);
    EXPECT_LT(afterOne, kLowestTop - 1);
    for (int i = 0; i < 90; ++i) frame(dt);
    EXPECT_NEAR(toastQueue()[0].currentY, kLowestTop, 0.05f);
}

TEST_F(ToastTest, LongTitleIsCutBeforeTheRightEdgeNotWrapped) {
    const std::string title(120, 'W');
    frame(1.0f / 60, [&] { pushToast(toastWarning, title.c_str(), nullptr, 3.6f); });
    frame(1.0f, {}, [&](const ImDrawList* list) {
        const Found text = verticesOf(list, rgbOf(warmText(0.96f, 1)));
        ASSERT_GT(text.count, 0);
        ASSERT_FALSE(text.clips.empty());
        for (const ImVec4& clip : text.clips) {
            EXPECT_FLOAT_EQ(clip.x, kRestX);
            EXPECT_FLOAT_EQ(clip.y, kLowestTop);
            EXPECT_FLOAT_EQ(clip.z, kRestX + 310 - 12);
            EXPECT_FLOAT_EQ(clip.w, kLowestTop + 64);
        }
        // Unclipped, the title would run far past the card; glyphs wholly past the cut are not emitted.
        EXPECT_GT(kRestX + 56 + measureText(fontSemibold, 14, title).x, kDisplayW);
        EXPECT_LT(text.maxX, kRestX + 310 - 12 + measureText(fontSemibold, 14, "W").x + 1);
        // One line only.
        EXPECT_GE(text.minY, kLowestTop + 13 - 1);
        EXPECT_LT(text.maxY, kLowestTop + 13 + measureText(fontSemibold, 14, "W").y + 1);
        // No body given: no second line.
        EXPECT_EQ(verticesOf(list, rgbOf(warmText(0.52f, 1))).count, 0);
    });
}

TEST_F(ToastTest, CardLayersShadowDiscAndIcon) {
    post(toastError, "Update failed", 3.6f);
    frame(1.0f, {}, [&](const ImDrawList* list) {
        // Shadow 4 beyond the card on the left, top and right, 6 below.
        const Found shadow = verticesOf(list, rgbOf(shadeColor(1)));
        ASSERT_GT(shadow.count, 0);
        EXPECT_NEAR(shadow.minX, kRestX - 4 + 0.5f, 0.01f);
        EXPECT_NEAR(shadow.minY, kLowestTop - 4 + 0.5f, 0.01f);
        EXPECT_NEAR(shadow.maxX, kRestX + 314 - 0.5f, 0.01f);
        EXPECT_NEAR(shadow.maxY, kLowestTop + 70 - 0.5f, 0.01f);
        // The disc: radius 14 around (x + 30, top + 32), at 0.95 of the accent's alpha.
        const ImU32 discAlpha = accentColor(0.95f) & IM_COL32_A_MASK;
        const Found disc = verticesOf(list, rgbOf(accentColor(1)), [&](const ImDrawVert& v) {
            return (v.col & IM_COL32_A_MASK) == discAlpha;
        });
        ASSERT_GT(disc.count, 0);
        EXPECT_NEAR((disc.minX + disc.maxX) / 2, kRestX + 30, 0.01f);
        EXPECT_NEAR((disc.minY + disc.maxY) / 2, kLowestTop + 32, 0.01f);
        EXPECT_NEAR(disc.maxX - disc.minX, 28 - 1, 0.05f);
        // The kind's icon sits on the disc in warm white.
        const Found icon = verticesOf(list, rgbOf(warmText(1, 1)));
        ASSERT_GT(icon.count, 0);
        EXPECT_GT(icon.minX, disc.minX);
        EXPECT_LT(icon.maxX, disc.maxX);
        EXPECT_GT(icon.minY, disc.minY);
        EXPECT_LT(icon.maxY, disc.maxY);
        // The glow is clipped to the card.
        const ImU32 glowAlpha = accentColor(0.18f) & IM_COL32_A_MASK;
        const Found glow = verticesOf(list, rgbOf(accentColor(1)), [&](const ImDrawVert& v) {
            return (v.col & IM_COL32_A_MASK) == glowAlpha;
        });
        ASSERT_EQ(glow.clips.size(), 1u);
        EXPECT_FLOAT_EQ(glow.clips[0].x, kRestX);
        EXPECT_FLOAT_EQ(glow.clips[0].z, kRestX + 310);
        EXPECT_FLOAT_EQ(glow.clips[0].w, kLowestTop + 64);
    });
}

TEST_F(ToastTest, LengthsFollowTheInterfaceScale) {
    uiScale = 1.5f;
    post(toastInformation, "t", 3.6f);
    frame(1.0f, {}, [&](const ImDrawList* list) {
        const Found card = verticesOf(list, kCardRgb);
        ASSERT_GT(card.count, 0);
        EXPECT_NEAR(card.minX, kDisplayW - 328 * 1.5f + 0.5f, 0.01f);
        EXPECT_NEAR(card.maxY, kDisplayH - 18 * 1.5f - 0.5f, 0.01f);
        EXPECT_NEAR(card.maxY - card.minY, 64 * 1.5f - 1, 0.01f);
    });
}

} // namespace

// ---- The shared modal pattern ----

namespace {

using uitest::mouseAt;
using uitest::mouseButton;

const char* const kLongBody =
    "It lowers a Windows security protection or can hurt some setups. You can undo it "
    "from this page.";

// One dialog drawn the shared way, with what a test wants to look at afterwards.
struct Dialog {
    const char* id = "##testmodal";
    ImVec2 padding{24, 22};
    float wrap = 360;
    const char* body = kLongBody;
    bool busy = false;
    bool requested = false;
    bool drawn = false;     // beginModal returned true this frame
    bool openAfter = false; // still open once the frame's dialog code has run
    int cancelled = 0;
    int confirmed = 0;
    int styleVarDepth = -1; // style-variable stack depth after the dialog code
    ImGuiWindow* window = nullptr;
    ImRect title, bodyRect, cancel, confirm;
};

void drawDialog(Dialog& d) {
    openRequestedModal(d.requested, d.id);
    d.drawn = beginModal(d.id, d.padding);
    if (d.drawn) {
        d.window = ImGui::GetCurrentWindow();
        modalTitle("This tweak is risky", 16);
        d.title = ImGui::GetCurrentContext()->LastItemData.Rect;
        modalBody(d.body, d.wrap);
        d.bodyRect = ImGui::GetCurrentContext()->LastItemData.Rect;
        modalSpace(6);
        if (modalButton("Cancel###tmc", ImVec2(150, 38), 1, d.busy)) {
            ++d.cancelled;
            closeModal();
        }
        d.cancel = ImGui::GetCurrentContext()->LastItemData.Rect;
        modalButtonGap();
        if (modalButton("Enable anyway###tme", ImVec2(190, 38), 0, d.busy)) {
            ++d.confirmed;
            closeModal();
        }
        d.confirm = ImGui::GetCurrentContext()->LastItemData.Rect;
        endModal();
    }
    d.openAfter = ImGui::IsPopupOpen(d.id);
    d.styleVarDepth = ImGui::GetCurrentContext()->StyleVarStack.Size;
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        setupFontsAndStyle(1.0f);
        clearAnimations();
    }
    void TearDown() override {
        clearAnimations();
        uiScale = 1.0f;
    }

    // One frame: a full-size root window holding a button at its top left, then the dialog.
    void frame(Dialog& d) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ui.beginFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##root", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
        const int depth = ImGui::GetCurrentContext()->StyleVarStack.Size;
        ImGui::Button("behind", ImVec2(100, 100));
        behindHovered = ImGui::IsItemHovered();
        drawDialog(d);
        d.styleVarDepth -= depth;
        ImGui::End();
        ui.endFrame();
    }
    void frames(Dialog& d, int n) {
        uitest::runFrames(n, [&] { frame(d); });
    }
    // The interface scale as start-up sets it: lengths and the fonts' DPI scale together.
    void setScale(float scale) {
        uiScale = scale;
        ImGui::GetStyle().FontScaleDpi = scale;
    }
    // Moves to the centre of `target`, presses and releases, one frame each.
    void click(Dialog& d, const ImRect& target) {
        const auto step = [&] { frame(d); };
        uitest::click(target.GetCenter(), step, 1);
    }

    HeadlessUi ui{ImVec2(980, 640)};
    bool behindHovered = false;
};

TEST_F(ModalTest, OpensOnceWhenRequestedAndStaysUntilClosed) {
    Dialog d;
    frames(d, 2);
    EXPECT_FALSE(d.drawn);
    EXPECT_FALSE(d.openAfter);
    EXPECT_EQ(d.styleVarDepth, 0) << "padding popped when closed";

    d.requested = true;
    frame(d);
    EXPECT_TRUE(d.drawn);
    EXPECT_FALSE(d.requested) << "the request flag is cleared once the popup is opened";
    EXPECT_EQ(d.styleVarDepth, 0) << "padding popped after the popup ends";

    frames(d, 3);
    EXPECT_TRUE(d.drawn);
    EXPECT_TRUE(d.openAfter);
    EXPECT_EQ(d.cancelled + d.confirmed, 0);

    // Requested again while open: nothing changes, the flag is consumed.
    d.requested = true;
    frame(d);
    EXPECT_TRUE(d.openAfter);
    EXPECT_FALSE(d.requested);
}

TEST_F(ModalTest, CentredCardWithThePaddingOfEachDialog) {
    struct Case {
        ImVec2 padding;
        float scale;
    };
    // Risky-tweak confirmation, update required, first-run wizard; at two interface scales.
    const Case cases[] = {
        {{24, 22}, 1.0f}, {{26, 24}, 1.0f}, {{28, 26}, 1.0f}, {{24, 22}, 1.5f}, {{28, 26}, 2.0f}};
    for (const Case& c : cases) {
        setScale(c.scale);
        Dialog d;
        d.padding = c.padding;
        d.requested = true;
        frames(d, 4); // automatic size settles after the first frames
        ASSERT_TRUE(d.drawn);
        ASSERT_NE(d.window, nullptr);
        const ImGuiWindow& w = *d.window;
        EXPECT_FLOAT_EQ(w.WindowPadding.x, c.padding.x * c.scale) << c.padding.x << " at " << c.scale;
        EXPECT_FLOAT_EQ(w.WindowPadding.y, c.padding.y * c.scale) << c.padding.y << " at " << c.scale;
        const ImGuiWindowFlags wanted = ImGuiWindowFlags_Modal | ImGuiWindowFlags_Popup |
                                        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_AlwaysAutoResize;
        EXPECT_EQ(w.Flags & wanted, wanted);
        EXPECT_EQ(ImGui::GetTopMostPopupModal(), d.window) << "the background behind is dimmed and blocked";
        const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
        EXPECT_NEAR(w.Pos.x + w.Size.x / 2, centre.x, 1.0f);
        EXPECT_NEAR(w.Pos.y + w.Size.y / 2, centre.y, 1.0f);
        // The content starts at the padding and the card hugs it.
        EXPECT_NEAR(d.title.Min.x, w.Pos.x + c.padding.x * c.scale, 0.5f);
        EXPECT_NEAR(d.title.Min.y, w.Pos.y + c.padding.y * c.scale, 0.5f);
        const float contentRight = std::max({d.title.Max.x, d.bodyRect.Max.x, d.confirm.Max.x});
        EXPECT_NEAR(w.Pos.x + w.Size.x, contentRight + c.padding.x * c.scale, 1.0f);
        EXPECT_NEAR(w.Pos.y + w.Size.y, d.confirm.Max.y + c.padding.y * c.scale, 1.0f);
        ImGui::ClosePopupToLevel(0, false);
        frame(d);
        setScale(1.0f);
    }
}

TEST_F(ModalTest, BodyWrapsAtItsWidthAndButtonsStandOnOneRow) {
    struct Case {
        float wrap;
        float scale;
    };
    const Case cases[] = {{360, 1.0f}, {340, 1.0f}, {400, 1.5f}};
    for (const Case& c : cases) {
        setScale(c.scale);
        // Single-letter words: a wrapped line falls short of the width by less than two letters.
        std::string letters;
        for (int i = 0; i < 150; ++i) letters += "a ";
        Dialog d;
        d.wrap = c.wrap;
        d.body = letters.c_str();
        d.requested = true;
        frames(d, 3);
        ASSERT_TRUE(d.drawn);
        const float line = measureText(fontRegular, 13, "A").y;
        // Wrapped, not cut: at most the width from the content start, several lines high.
        EXPECT_LE(d.bodyRect.GetWidth(), c.wrap * c.scale + 0.5f) << c.wrap;
        EXPECT_GT(d.bodyRect.GetWidth(), c.wrap * c.scale - 2 * measureText(fontRegular, 13, "a ").x)
            << c.wrap;
        EXPECT_GE(d.bodyRect.GetHeight(), 2 * line - 0.5f) << c.wrap;
        EXPECT_GT(measureText(fontRegular, 13, letters).x, 2 * c.wrap * c.scale);
        // Title above body, 6 of space, then the buttons side by side 10 apart at their sizes.
        EXPECT_LE(d.title.Max.y, d.bodyRect.Min.y);
        EXPECT_GE(d.cancel.Min.y - d.bodyRect.Max.y, 6 * c.scale);
        EXPECT_FLOAT_EQ(d.cancel.Min.y, d.confirm.Min.y);
        EXPECT_NEAR(d.confirm.Min.x - d.cancel.Max.x, 10 * c.scale, 0.01f);
        EXPECT_NEAR(d.cancel.GetWidth(), 150 * c.scale, 0.01f);
        EXPECT_NEAR(d.cancel.GetHeight(), 38 * c.scale, 0.01f);
        EXPECT_NEAR(d.confirm.GetWidth(), 190 * c.scale, 0.01f);
        ImGui::ClosePopupToLevel(0, false);
        frame(d);
        setScale(1.0f);
    }
}

TEST_F(ModalTest, AButtonThatEndsTheDialogClosesItInTheSameFrame) {
    struct Case {
        bool confirm;
        bool busy;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        Dialog d;
        d.busy = c.busy;
        d.requested = true;
        frames(d, 3);
        ASSERT_TRUE(d.openAfter);
        click(d, c.confirm ? d.confirm : d.cancel);
        if (c.busy) {
            // A busy button ignores the click; the dialog stays.
            EXPECT_EQ(d.cancelled + d.confirmed, 0);
            EXPECT_TRUE(d.openAfter);
            if (d.openAfter) ImGui::ClosePopupToLevel(0, false);
        } else {
            EXPECT_EQ(d.confirmed, c.confirm ? 1 : 0);
            EXPECT_EQ(d.cancelled, c.confirm ? 0 : 1);
            EXPECT_TRUE(d.drawn) << "clicked inside the popup this very frame";
            EXPECT_FALSE(d.openAfter) << "closed in the same frame";
            EXPECT_EQ(d.styleVarDepth, 0);
        }
        frame(d);
        EXPECT_FALSE(d.drawn);
        EXPECT_EQ(d.cancelled + d.confirmed, c.busy ? 0 : 1) << "one click, one action";
    }
}

TEST_F(ModalTest, BlocksTheWindowBehindWhileOpen) {
    Dialog d;
    mouseAt(ImVec2(50, 50));
    frames(d, 2);
    EXPECT_TRUE(behindHovered);
    d.requested = true;
    frames(d, 3);
    EXPECT_FALSE(behindHovered);
    // Clicking outside the card does not dismiss it: only its buttons end it.
    mouseButton(true);
    frame(d);
    mouseButton(false);
    frame(d);
    EXPECT_TRUE(d.openAfter);
    click(d, d.cancel);
    EXPECT_FALSE(d.openAfter);
    mouseAt(ImVec2(50, 50));
    frames(d, 2);
    EXPECT_TRUE(behindHovered);
}

} // namespace
