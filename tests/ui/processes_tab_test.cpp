#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_processes_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/game_mode.h"
#include "tools/processes.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/processes_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfake::processRow;
using tools::ProcessRow;

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 760;

struct TextRun {
    float size = 0;
    std::string text;
    ImVec2 pen;
};

// Every text of the frame, from every window's draw list (the game mode card is a child window).
struct Capture {
    std::vector<TextRun> runs;

    const TextRun* find(float size, const std::string& text, int nth = 0) const {
        for (const TextRun& r : runs)
            if (r.size == size && r.text == text && nth-- == 0) return &r;
        return nullptr;
    }
    bool has(float size, const std::string& text) const { return find(size, text) != nullptr; }
    // Texts the library draws itself (card subtitles, the field) read at a neighbouring size that
    // shares their bake: found by text alone.
    bool hasText(const std::string& text) const {
        return std::any_of(runs.begin(), runs.end(), [&](const TextRun& r) { return r.text == text; });
    }
    const TextRun* findText(const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.text == text) return &r;
        return nullptr;
    }
    bool startsWith(float size, const std::string& start) const {
        return std::any_of(runs.begin(), runs.end(),
                           [&](const TextRun& r) { return r.size == size && r.text.rfind(start, 0) == 0; });
    }
    std::vector<std::string> texts(float size) const {
        std::vector<std::string> out;
        for (const TextRun& r : runs)
            if (r.size == size) out.push_back(r.text);
        return out;
    }
};

// Sizes: names and button labels 14, "PID n" 11.5, memory and the intro 13, the card's title 15
// and text 12.5, the list field 14.5, the end question's title 16.
const float kSizes[] = {14, 11.5f, 13, 15, 12.5f, 14.5f, 16};

Capture readFrame() {
    std::vector<uitest::Face> faces;
    for (float size : kSizes) faces.push_back({fontRegular, size});
    Capture c;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(data->CmdLists[i], faces, true))
            c.runs.push_back({kSizes[r.face], r.text, r.pen});
    return c;
}

class ProcessesTabTest : public uitest::TabTest {
public:
    void SetUp() override {
        TabTest::SetUp();
        system.with([](testfake::ProcessesSystem& s) { s.rows = machine(); });
    }
    void TearDown() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    static std::vector<ProcessRow> machine() {
        return {processRow(200, "game.exe", 3000), processRow(201, "svchost.exe", 512.4, tools::priorityHigh),
                processRow(202, "tiny.exe", 0.4, tools::priorityIdle)};
    }

    // One frame: the tools poller's processes step, then the tab in a child window at kOrigin.
    Capture frame() {
        now += 1.0 / 60;
        tickProcessesTab(model, game, now);
        pageFrame(ui, kOrigin, kWidth, 760, [&] { drawProcessesTab(model, game, kWidth, now); });
        return readFrame();
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Frames until the listing and the row actions are back (a wall-clock guard of about 10 s).
    Capture settle() {
        for (int i = 0; i < 10000 && (model.listing() || model.actionsRunning() > 0); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return settle();
    }
    // Clicks the n-th text `text` of size `size` drawn in the last frame.
    Capture clickText(float size, const std::string& text, int nth = 0) {
        const Capture shot = frame();
        const TextRun* run = shot.find(size, text, nth);
        EXPECT_TRUE(run) << "no \"" << text << "\"";
        if (!run) return shot;
        return click(run->pen + ImVec2(4, 6));
    }
    // The priority label drawn on the row of `name` (the two buttons' labels read as one run,
    // "<priority>   End").
    static std::string priorityShownFor(const Capture& c, const std::string& name) {
        const TextRun* label = c.find(14, name);
        if (!label) return "no row";
        for (const TextRun& r : c.runs)
            if (r.size == 14 && r.pen.x > label->pen.x + 300 && r.pen.y > label->pen.y - 4 &&
                r.pen.y < label->pen.y + 20)
                return r.text.substr(0, r.text.find(' '));
        return "none";
    }
    // Clicks a row's priority button (96 wide, 8 left of the end button) or its end button (116
    // wide, 6 from the right edge), both 32 high in the middle of the 44-high row.
    Capture clickRowButton(const std::string& name, bool end) {
        const Capture shot = frame();
        const TextRun* label = shot.find(14, name);
        EXPECT_TRUE(label) << "no row " << name;
        if (!label) return shot;
        const float rowTop = label->pen.y - 6;
        const float right = kOrigin.x + kWidth;
        const float x = end ? right - 6 - 116 / 2.0f : right - 6 - 116 - 8 - 96 / 2.0f;
        return click(ImVec2(x, rowTop + 22));
    }
    int listings() { return system.read(&testfake::ProcessesSystem::listings); }
    // The end question's buttons: Cancel (150 wide) from the dialog's content start, where its
    // title is drawn, then 10 apart the confirming button (190 wide); their labels' line.
    static std::optional<ImVec2> questionButton(const Capture& c, bool confirm) {
        const TextRun* title = nullptr;
        for (const TextRun& r : c.runs)
            if (r.size == 16) title = &r;
        const TextRun* buttons = nullptr;
        for (const TextRun& r : c.runs)
            if (r.size == 14 && title && r.pen.y > title->pen.y + 20 && r.pen.x < title->pen.x + 150)
                buttons = &r;
        if (!title || !buttons) return std::nullopt;
        return ImVec2(title->pen.x + (confirm ? 160 + 95 : 75), buttons->pen.y + 6);
    }
    // The title of the open end question, "" when none is drawn.
    static std::string questionTitle(const Capture& c) {
        for (const TextRun& r : c.runs)
            if (r.size == 16) return r.text;
        return "";
    }
    // Answers the open end question; the pointer then goes back to `back` (over the list) or away.
    Capture answer(bool confirm, std::optional<ImVec2> back = std::nullopt) {
        const Capture shot = frame();
        const std::optional<ImVec2> at = questionButton(shot, confirm);
        EXPECT_TRUE(at) << "no end question";
        if (!at) return shot;
        uitest::click(*at, [&] { frame(); });
        if (back)
            uitest::mouseAt(*back);
        else
            uitest::mouseAway();
        return settle();
    }
    // A row's End, then the question's confirming button.
    Capture endRow(const std::string& name) {
        clickRowButton(name, true);
        return answer(true);
    }

    HeadlessUi ui{ImVec2(1000, 900)};
    double now = 0;
    testfake::ProcessesSystem system;
    jobs::JobService service;
    tools::ProcessesModel model{system, service};
    tools::GameMode game{system, service};
};

TEST_F(ProcessesTabTest, RowsShowNamePidMemoryAndPriorityAndTheListRefreshes) {
    frame();
    const Capture shot = settle();
    EXPECT_EQ(listings(), 1);
    EXPECT_TRUE(shot.startsWith(13, "Top processes by memory."));
    for (const char* name : {"game.exe", "svchost.exe", "tiny.exe"}) EXPECT_TRUE(shot.has(14, name)) << name;
    EXPECT_EQ(shot.texts(11.5f), (std::vector<std::string>{"PID 200", "PID 201", "PID 202"}));
    // 1024 MB and more in GB; a realtime process reads as High.
    for (const char* memory : {"2.93 GB", "512 MB", "0 MB"}) EXPECT_TRUE(shot.has(13, memory)) << memory;
    EXPECT_EQ(priorityShownFor(shot, "game.exe"), "Normal");
    EXPECT_EQ(priorityShownFor(shot, "svchost.exe"), "High");
    EXPECT_EQ(priorityShownFor(shot, "tiny.exe"), "Idle");
    // Memory ends 250 before the right edge; the name lies left of the clip at 330.
    const TextRun* memory = shot.find(13, "2.93 GB");
    const TextRun* name = shot.find(14, "game.exe");
    ASSERT_TRUE(memory && name);
    EXPECT_LT(memory->pen.x, kOrigin.x + kWidth - 250);
    EXPECT_GT(memory->pen.x, kOrigin.x + kWidth - 330);
    EXPECT_LT(name->pen.x, kOrigin.x + 40);
    // Rows in the list's order, 44 high with 6 between them.
    const TextRun* second = shot.find(14, "svchost.exe");
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->pen.y - name->pen.y, 50, 0.5f);

    // Refreshed only after two seconds.
    frames(100);
    EXPECT_EQ(listings(), 1);
    frames(30);
    settle();
    EXPECT_EQ(listings(), 2);
}

TEST_F(ProcessesTabTest, ThePriorityButtonCyclesAndAFailureSaysAccessDenied) {
    frame();
    settle();
    Capture shot = clickRowButton("game.exe", false);
    EXPECT_EQ(priorityShownFor(shot, "game.exe"), "High");
    shot = clickRowButton("game.exe", false);
    EXPECT_EQ(priorityShownFor(shot, "game.exe"), "Low");
    shot = clickRowButton("svchost.exe", false); // High (realtime) -> Low
    EXPECT_EQ(priorityShownFor(shot, "svchost.exe"), "Low");
    const std::vector<testfake::ProcessesSystem::PriorityCall> expected = {{200, 4}, {200, 1}, {201, 1}};
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::priorities), expected);
    EXPECT_EQ(toastCount(), 0);

    system.with([](testfake::ProcessesSystem& s) { s.priorityFails.insert(202); });
    shot = clickRowButton("tiny.exe", false);
    EXPECT_EQ(priorityShownFor(shot, "tiny.exe"), "Idle");
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "tiny.exe");
    EXPECT_EQ(toast.body, "Access denied");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
}

TEST_F(ProcessesTabTest, EndingIsRefusedForProtectedProcessesAndAnnouncedOtherwise) {
    frame();
    settle();
    const Capture refused = clickRowButton("svchost.exe", true);
    EXPECT_EQ(questionTitle(refused), ""); // refused at once, nothing to ask
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "svchost.exe");
    EXPECT_EQ(toastQueue().back().body, "Protected or access denied");
    EXPECT_TRUE(system.read(&testfake::ProcessesSystem::endCalls).empty());

    system.with([](testfake::ProcessesSystem& s) { s.ends[202] = tools::EndOutcome::NameUnknown; });
    endRow("tiny.exe");
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().body, "Protected or access denied");

    const Capture shot = endRow("game.exe");
    ASSERT_EQ(toastCount(), 3);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastSuccess);
    EXPECT_EQ(toast.title, "game.exe");
    EXPECT_EQ(toast.body, "Process ended");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
    // The list is taken again at once, without the ended process.
    EXPECT_FALSE(shot.has(14, "game.exe"));
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::endCalls), (std::vector<std::uint32_t>{202, 200}));
}

// Between the listing and each click the listed game.exe ended and a new game.exe took its id:
// both buttons give the row's refusal toast and the new process is left as it is.
TEST_F(ProcessesTabTest, ARowWhoseProcessWasReplacedGetsItsRefusalToasts) {
    frame();
    settle();
    // The refresh after each action lists the new process; the next click finds it replaced again.
    const auto replace = [&](std::uint64_t started) {
        const ProcessRow replacement = processRow(200, "game.exe", 3000, tools::priorityNormal, started);
        system.with([&](testfake::ProcessesSystem& s) { s.rows[0] = replacement; });
        return replacement;
    };

    ProcessRow replacement = replace(2);
    Capture shot = clickRowButton("game.exe", false);
    EXPECT_EQ(priorityShownFor(shot, "game.exe"), "Normal");
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "game.exe");
    EXPECT_EQ(toastQueue().back().body, "Access denied");
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::rows)[0], replacement);

    replacement = replace(3);
    shot = endRow("game.exe");
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "game.exe");
    EXPECT_EQ(toastQueue().back().body, "Protected or access denied");
    EXPECT_TRUE(shot.has(14, "game.exe"));
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::rows)[0], replacement);
}

// The tops of the rows' names, by name, as drawn.
std::vector<std::pair<std::string, float>> rowTops(const Capture& c) {
    std::vector<std::pair<std::string, float>> out;
    for (const TextRun& r : c.runs)
        if (r.size == 14 && r.pen.x < kOrigin.x + 40 && r.text.size() > 4 &&
            r.text.compare(r.text.size() - 4, 4, ".exe") == 0)
            out.emplace_back(r.text, r.pen.y);
    return out;
}

float topOf(const Capture& c, const std::string& name) {
    const TextRun* r = c.find(14, name);
    return r ? r->pen.y : -1;
}

// A refresh that would put tiny.exe first, drop svchost.exe and add new.exe comes back while the
// pointer rests on the list: every process keeps its place, svchost.exe's stays empty, new.exe
// comes last, and the figures are the new ones. The listed order returns once the pointer leaves.
TEST_F(ProcessesTabTest, RowsHoldTheirPlacesWhileThePointerIsOverTheListAndResortWhenItLeaves) {
    frame();
    const Capture before = settle();
    const float game = topOf(before, "game.exe"), svchost = topOf(before, "svchost.exe"),
                tiny = topOf(before, "tiny.exe");
    ASSERT_TRUE(game > 0 && svchost > game && tiny > svchost);
    uitest::mouseAt(ImVec2(kOrigin.x + 120, tiny + 8)); // on tiny.exe's row, off its buttons
    frames(2);
    system.with([](testfake::ProcessesSystem& s) {
        s.rows = {processRow(200, "game.exe", 3000), processRow(202, "tiny.exe", 5000, tools::priorityIdle),
                  processRow(203, "new.exe", 100)};
    });
    frames(130); // past the two seconds: the next listing is taken
    Capture held = settle();
    ASSERT_EQ(listings(), 2);
    EXPECT_TRUE(model.rowsHeld());
    EXPECT_FLOAT_EQ(topOf(held, "game.exe"), game);
    EXPECT_FLOAT_EQ(topOf(held, "tiny.exe"), tiny);
    EXPECT_FALSE(held.has(14, "svchost.exe"));
    EXPECT_NEAR(topOf(held, "new.exe") - tiny, 50, 0.5f);
    EXPECT_TRUE(held.has(13, "4.88 GB")); // tiny.exe's new memory, in its old place
    EXPECT_FALSE(held.has(11.5f, "PID 201"));

    uitest::mouseAway();
    const Capture after = frames(2);
    const std::vector<std::pair<std::string, float>> order = rowTops(after);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].first, "tiny.exe");
    EXPECT_EQ(order[1].first, "game.exe");
    EXPECT_EQ(order[2].first, "new.exe");
    EXPECT_FLOAT_EQ(order[0].second, game); // the list starts where it did
    EXPECT_NEAR(order[1].second - order[0].second, 50, 0.5f);
    EXPECT_NEAR(order[2].second - order[1].second, 50, 0.5f);
}

// A pointer that stays on the list does not hold the old order for ever.
TEST_F(ProcessesTabTest, HeldRowsTakeTheListedOrderAfterAFewSecondsEvenUnderThePointer) {
    frame();
    const Capture before = settle();
    const float game = topOf(before, "game.exe");
    uitest::mouseAt(ImVec2(kOrigin.x + 120, game + 8));
    frames(2);
    system.with([](testfake::ProcessesSystem& s) { s.rows[2].memoryMb = 5000; }); // tiny.exe first
    // Frames until the listing that would re-sort is folded in, kept out of its order.
    Capture shot = frame();
    for (int i = 0; i < 10000 && !model.rowsOutOfOrder(); ++i) {
        shot = frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(model.rowsOutOfOrder());
    const double keptSince = now;
    EXPECT_EQ(listings(), 2);
    EXPECT_FLOAT_EQ(topOf(shot, "game.exe"), game);
    EXPECT_GT(topOf(shot, "tiny.exe"), topOf(shot, "svchost.exe"));
    // Still held just before the limit, the listed order once it has passed.
    while (now < keptSince + tools::ProcessesModel::holdSeconds - 0.1) shot = frame();
    EXPECT_FLOAT_EQ(topOf(shot, "game.exe"), game);
    while (now < keptSince + tools::ProcessesModel::holdSeconds + 0.1) shot = frame();
    shot = settle();
    EXPECT_TRUE(model.rowsHeld());
    EXPECT_FLOAT_EQ(topOf(shot, "tiny.exe"), game);
    EXPECT_NEAR(topOf(shot, "game.exe") - game, 50, 0.5f);
}

// End asks first, naming the process. Cancel ends nothing; the confirming button ends that very
// process, and with the pointer back on the list the next row does not slide under it: the
// ended process's place stays empty until the pointer leaves.
TEST_F(ProcessesTabTest, EndAsksForAConfirmationNamingTheProcessAndOnlyTheConfirmationEndsIt) {
    frame();
    const Capture before = settle();
    const float game = topOf(before, "game.exe"), svchost = topOf(before, "svchost.exe");

    Capture shot = clickRowButton("game.exe", true);
    EXPECT_EQ(questionTitle(shot), "End game.exe?");
    EXPECT_TRUE(shot.startsWith(13, "The process stops at once;"));
    EXPECT_TRUE(system.read(&testfake::ProcessesSystem::endCalls).empty());
    shot = answer(false);
    EXPECT_EQ(questionTitle(shot), "");
    EXPECT_TRUE(system.read(&testfake::ProcessesSystem::endCalls).empty());
    EXPECT_EQ(toastCount(), 0);
    EXPECT_TRUE(shot.has(14, "game.exe"));

    // Again, and this time confirmed; the pointer goes back where the End button was.
    const ImVec2 endButton(kOrigin.x + kWidth - 6 - 116 / 2.0f, game - 6 + 22);
    shot = clickRowButton("game.exe", true);
    EXPECT_EQ(questionTitle(shot), "End game.exe?");
    shot = answer(true, endButton);
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::endCalls), (std::vector<std::uint32_t>{200}));
    const std::vector<tools::ProcessIdentity> actedOn = system.read(&testfake::ProcessesSystem::actedOn);
    ASSERT_EQ(actedOn.size(), 1u);
    EXPECT_EQ(actedOn[0], tools::identityOf(machine()[0]));
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().body, "Process ended");
    EXPECT_FALSE(shot.has(14, "game.exe"));
    EXPECT_FLOAT_EQ(topOf(shot, "svchost.exe"), svchost); // not moved up under the pointer
    // A click where the pointer rests meets the empty place: nothing is asked, nothing ended.
    uitest::click(endButton, [&] { frame(); });
    shot = frames(2);
    EXPECT_EQ(questionTitle(shot), "");
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::endCalls).size(), 1u);

    uitest::mouseAway();
    shot = frames(2);
    EXPECT_FLOAT_EQ(topOf(shot, "svchost.exe"), game);
}

TEST_F(ProcessesTabTest, EscAnswersTheEndQuestionAsItsCancelDoes) {
    frame();
    settle();
    Capture shot = clickRowButton("game.exe", true);
    ASSERT_EQ(questionTitle(shot), "End game.exe?");
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Escape, true);
    frame();
    io.AddKeyEvent(ImGuiKey_Escape, false);
    shot = settle();
    EXPECT_EQ(questionTitle(shot), "");
    EXPECT_TRUE(system.read(&testfake::ProcessesSystem::endCalls).empty());
    EXPECT_TRUE(shot.has(14, "game.exe"));
    // The next question opens as before and its confirmation still ends the process.
    shot = clickRowButton("tiny.exe", true);
    EXPECT_EQ(questionTitle(shot), "End tiny.exe?");
    answer(true);
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::endCalls), (std::vector<std::uint32_t>{202}));
}

TEST_F(ProcessesTabTest, TheEndQuestionFollowsTheLanguage) {
    struct Case {
        int language;
        const char* title;
        const char* cancel;
    };
    const Case cases[] = {
        {0, "End game.exe?", "Cancel"},
        // Turkish letters outside the headless font's range read as "?".
        {1, "game.exe sonland?r?ls?n m??", "?ptal"},
        {2, "Fermer game.exe ?", "Annuler"},
    };
    frame();
    settle();
    for (const Case& c : cases) {
        setLanguage(c.language);
        const Capture shot = clickRowButton("game.exe", true);
        EXPECT_EQ(questionTitle(shot), c.title) << c.language;
        bool cancel = false;
        for (const TextRun& r : shot.runs)
            if (r.size == 14 && r.text.rfind(c.cancel, 0) == 0) cancel = true;
        EXPECT_TRUE(cancel) << c.language;
        answer(false);
    }
    setLanguage(0);
    EXPECT_TRUE(system.read(&testfake::ProcessesSystem::endCalls).empty());
}

TEST_F(ProcessesTabTest, TheSwitchAndTheListAreSavedAfterTheirDelays) {
    frame();
    Capture shot = settle();
    EXPECT_TRUE(shot.has(15, "Game mode"));
    EXPECT_TRUE(shot.hasText("When one of these programs starts: High priority for it, memory trimmed for "
                             "everything else."));
    EXPECT_TRUE(shot.hasText(tools::defaultGameList));
    clickText(14, "Enable game mode");
    EXPECT_TRUE(game.enabled());
    frames(20); // a third of a second
    // The save runs on a worker: wait for it (bounded) before reading what it wrote.
    for (int i = 0; i < 2000 && game.saving(); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<tools::GameModeSettings> saves = system.read(&testfake::ProcessesSystem::saves);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], (tools::GameModeSettings{true, tools::defaultGameList}));

    // Typing at the end of the list: watched at once, saved 0.8 s after the last change.
    const Capture before = frame();
    const TextRun* field = before.findText(tools::defaultGameList);
    ASSERT_TRUE(field);
    uitest::click(ImVec2(kOrigin.x + kWidth - 60, field->pen.y + 6), [&] { frame(); });
    uitest::mouseAway();
    ImGui::GetIO().AddInputCharactersUTF8(", Extra.exe");
    frames(2);
    EXPECT_EQ(game.listText(), std::string(tools::defaultGameList) + ", Extra.exe");
    EXPECT_TRUE(game.watched().count("extra.exe"));
    EXPECT_NEAR(game.pendingSaveAt(), now + 0.8, 0.05);
    frames(30);
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::saves).size(), 1u);
    frames(30);
    for (int i = 0; i < 1000 && game.saving(); ++i) frame();
    saves = system.read(&testfake::ProcessesSystem::saves);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].gameList, std::string(tools::defaultGameList) + ", Extra.exe");
}

TEST_F(ProcessesTabTest, ABoostedGameIsToastedShownAndItsEndAnnounced) {
    system.with([](testfake::ProcessesSystem& s) { s.snapshot = {{8, "explorer.exe"}, {40, "GTA5.exe"}}; });
    game.setEnabled(true, now);
    const auto until = [&](auto&& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    until([&] { return game.boosting() && game.boostsRunning() == 0; });
    Capture shot = frames(2);
    ASSERT_TRUE(game.boosting());
    ASSERT_GE(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastSuccess);
    EXPECT_EQ(toastQueue().back().title, "Game mode");
    EXPECT_EQ(toastQueue().back().body, "gta5.exe");
    EXPECT_FLOAT_EQ(toastQueue().back().duration, 3.6f);
    EXPECT_TRUE(shot.has(13, "A watched game is running: boost active."));

    clearToasts();
    system.with([](testfake::ProcessesSystem& s) { s.snapshot = {{8, "explorer.exe"}}; });
    until([&] { return !game.boosting(); });
    shot = frames(2);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastInformation);
    EXPECT_EQ(toastQueue().back().title, "Game mode");
    EXPECT_EQ(toastQueue().back().body, "Game closed");
    EXPECT_FALSE(shot.has(13, "A watched game is running: boost active."));
}

TEST_F(ProcessesTabTest, TextsFollowTheLanguage) {
    frame();
    settle();
    setLanguage(2);
    const Capture shot = frames(2);
    EXPECT_TRUE(shot.startsWith(13, "Processus les plus gourmands"));
    EXPECT_EQ(priorityShownFor(shot, "game.exe"), "Normale");
    EXPECT_EQ(priorityShownFor(shot, "svchost.exe"), "Haute");
    EXPECT_EQ(priorityShownFor(shot, "tiny.exe"), "Inactif");
    for (const char* name : {"game.exe", "svchost.exe", "tiny.exe"}) {
        const TextRun* label = shot.find(14, name);
        ASSERT_TRUE(label);
        bool end = false;
        for (const TextRun& r : shot.runs)
            if (r.size == 14 && std::fabs(r.pen.y - label->pen.y - 9) < 6 && r.text.size() > 6 &&
                r.text.compare(r.text.size() - 6, 6, "Fermer") == 0)
                end = true;
        EXPECT_TRUE(end) << name;
    }
    EXPECT_TRUE(shot.has(15, "Mode jeu"));
    EXPECT_TRUE(shot.has(14, "Activer le mode jeu"));
    setLanguage(0);
}

} // namespace
