/*
 * Checks the watch list's text rules (parsing, cutting to length, finding a game in a process
 * snapshot) as plain functions, then the game mode model against a recording fake. The model takes
 * its time as an argument, so a test moves its clock by passing larger numbers to tick or settle
 * instead of sleeping. Its searches and saves run as jobs on a real job service, and results reach
 * the test through the fake's log and the events of the ticks. Tests that need a job still in
 * progress hold the fake, tick, and release it before they settle.
 */
#include "fake_processes_system.h"
#include "support/jobs.h"
#include "tools/game_mode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using testfake::settle;
using tools::GameModeEvent;
using tools::GameModeSettings;
using tools::SnapshotEntry;
using Names = std::set<std::string>;

// ---------------------------------------------------------------------------------------------
// The list

TEST(GameList, PiecesAreTrimmedLowerCasedAndEmptyOnesDropped) {
    // The result is a set, so repeats collapse after trimming and lower-casing: "a.exe,A.EXE,
    // a.exe " has three pieces but yields one name. Tabs and line ends count as blanks around a
    // piece, and a list of nothing but separators gives an empty set.
    const struct {
        const char* text;
        Names watched;
    } cases[] = {
        {" , Game.EXE, ,, other.exe ", {"game.exe", "other.exe"}},
        {"", {}},
        {" , ,\t,", {}},
        {"a.exe,A.EXE, a.exe ", {"a.exe"}},
        {"\tone.exe\r\n,two.exe", {"one.exe", "two.exe"}},
        {"My Game.exe", {"my game.exe"}}, // inner spaces stay
        {"solo.exe", {"solo.exe"}},
        {tools::defaultGameList, {"fivem.exe", "gta5.exe", "csgo.exe", "valorant.exe"}},
    };
    // The quotes around the text make leading and trailing blanks visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(tools::parseGameList(c.text), c.watched) << '"' << c.text << '"';
}

TEST(GameList, TextsAreCutToTheBufferWithoutSplittingACharacter) {
    EXPECT_EQ(tools::fitGameList("a.exe, b.exe"), "a.exe, b.exe");
    const std::string longAscii(300, 'x');
    // The limit is 255 bytes, not characters, as the accented cases show.
    EXPECT_EQ(tools::fitGameList(longAscii), std::string(255, 'x'));
    // 254 bytes, then a two-byte character that would end past byte 255.
    const std::string accented = std::string(254, 'y') + "\xC3\xA9" + "z";
    // A plain cut at 255 would keep 254 letters and the first byte of the pair, which is broken
    // UTF-8. The whole character is dropped, leaving 254 bytes.
    EXPECT_EQ(tools::fitGameList(accented), std::string(254, 'y'));
    // 253 + 2 = 255 bytes: a character that ends exactly on the limit is kept whole.
    const std::string fits = std::string(253, 'y') + "\xC3\xA9";
    EXPECT_EQ(tools::fitGameList(fits), fits);
}

TEST(GameList, TheFirstWatchedProcessInSnapshotOrderIsTheGame) {
    const std::vector<SnapshotEntry> snapshot = {
        {8, "explorer.exe"}, {20, "Other.EXE"}, {30, "game.exe"}, {31, "GAME.exe"}};
    // Snapshot order decides, not the order of the names: "game.exe" sorts first in the set, yet
    // pid 20 comes earlier in the snapshot. The result carries the lower-case watched name, not
    // the "Other.EXE" of the process.
    EXPECT_EQ(tools::findGameIn(snapshot, {"game.exe", "other.exe"}), (tools::RunningGame{20, "other.exe"}));
    EXPECT_EQ(tools::findGameIn(snapshot, {"game.exe"}), (tools::RunningGame{30, "game.exe"}));
    EXPECT_EQ(tools::findGameIn(snapshot, {"missing.exe"}), tools::RunningGame{});
    EXPECT_EQ(tools::findGameIn(snapshot, {}), tools::RunningGame{});
    EXPECT_EQ(tools::findGameIn({}, {"game.exe"}), tools::RunningGame{});
}

// ---------------------------------------------------------------------------------------------
// The model with a recording system

class GameModeTest : public ::testing::Test {
protected:
    // The release comes first: a job still held inside the fake could not finish, and the shutdown
    // would use up its 10 s. Both happen while the model and the fake still exist, since members
    // are destroyed after this body.
    ~GameModeTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    void running(std::vector<SnapshotEntry> snapshot) {
        system.with([&](testfake::ProcessesSystem& s) { s.snapshot = std::move(snapshot); });
    }
    // Types `text` into the list buffer and lets the page's check see it at `at`.
    void type(const char* text, double at) {
        // Clearing the whole buffer removes the rest of a longer earlier text, and copying at most
        // capacity - 1 bytes leaves the last zero in place as terminator.
        std::memset(game.listBuffer(), 0, game.listCapacity());
        std::strncpy(game.listBuffer(), text, game.listCapacity() - 1);
        game.checkListBuffer(at);
    }
    // One watcher run: a tick more than three seconds after the last run, settled.
    std::vector<GameModeEvent> watch() {
        // The step accumulates in `now`, so each call is due for a run of its own: 103.5, 107,
        // 110.5 and so on.
        now += 3.5;
        return settle(game, now);
    }
    int snapshots() { return system.read(&testfake::ProcessesSystem::snapshots); }
    std::vector<testfake::ProcessesSystem::PriorityCall> priorities() {
        return system.read(&testfake::ProcessesSystem::priorities);
    }
    std::vector<std::uint32_t> trims() { return system.read(&testfake::ProcessesSystem::trims); }
    std::vector<GameModeSettings> saves() { return system.read(&testfake::ProcessesSystem::saves); }

    static GameModeEvent boosted(const char* name) { return {GameModeEvent::Kind::Boosted, name}; }
    static GameModeEvent closed() { return {GameModeEvent::Kind::GameClosed, {}}; }

    // The order matters: the model refers to the fake and the service, so it is declared last and
    // destroyed first.
    testfake::ProcessesSystem system;
    jobs::JobService service;
    tools::GameMode game{system, service};
    double now = 100;
};

TEST_F(GameModeTest, AnAbsentIniLeavesGameModeOffWithTheBuiltInList) {
    game.loadSettingsOnce();
    EXPECT_FALSE(game.enabled());
    EXPECT_EQ(game.listText(), tools::defaultGameList);
    EXPECT_STREQ(game.listBuffer(), tools::defaultGameList);
    EXPECT_EQ(game.watched(), (Names{"fivem.exe", "gta5.exe", "csgo.exe", "valorant.exe"}));
    // A negative time means that no save is scheduled; loading alone must not cause one.
    EXPECT_LT(game.pendingSaveAt(), 0);
}

TEST_F(GameModeTest, TheIniIsReadOnceAndAnEmptyListIsTheBuiltInOne) {
    const struct {
        GameModeSettings ini;
        bool enabled;
        std::string list;
    } cases[] = {{{true, " , Game.EXE, ,, other.exe "}, true, " , Game.EXE, ,, other.exe "},
                 {{true, ""}, true, tools::defaultGameList},
                 {{false, "x.exe"}, false, "x.exe"}};
    for (const auto& c : cases) {
        testfake::ProcessesSystem fake;
        fake.ini = c.ini;
        tools::GameMode mode(fake, service);
        mode.loadSettingsOnce();
        EXPECT_EQ(mode.enabled(), c.enabled);
        // The text is kept as written, blanks and capitals included; only the watched set is
        // normalized.
        EXPECT_EQ(mode.listText(), c.list);
        EXPECT_STREQ(mode.listBuffer(), c.list.c_str());
        EXPECT_EQ(mode.watched(), tools::parseGameList(c.list));
        // A second call reads nothing.
        fake.ini = {!c.ini.gameMode, "changed.exe"};
        // The ini now holds the opposite switch and another list, so a second read would show in
        // the model as well as in the count.
        mode.loadSettingsOnce();
        EXPECT_EQ(fake.loads, 1);
        EXPECT_EQ(mode.listText(), c.list);
    }
}

TEST_F(GameModeTest, AnEmptyListWatchesNothingAndTakesNoSnapshot) {
    running({{40, "game.exe"}});
    game.setEnabled(true, now);
    type(" , ,, ", now);
    EXPECT_TRUE(game.watched().empty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(watch().empty());
    EXPECT_EQ(snapshots(), 0);
    EXPECT_FALSE(game.boosting());
    // The parsed list text of the example watches exactly its two names.
    type(" , Game.EXE, ,, other.exe ", now);
    EXPECT_EQ(game.watched(), (Names{"game.exe", "other.exe"}));
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("game.exe")});
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(GameModeTest, ARunningGameIsBoostedOnceAndOthersAreTrimmed) {
    running({{8, "explorer.exe"}, {40, "GTA5.exe"}, {41, "helper.exe"}});
    game.setEnabled(true, now);
    // No settings were loaded here: a new model already watches the built-in list. The event names
    // the game in lower case although the process is "GTA5.exe".
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("gta5.exe")});
    EXPECT_EQ(game.boostedPid(), 40u);
    EXPECT_TRUE(game.boosting());
    EXPECT_EQ(priorities(),
              (std::vector<testfake::ProcessesSystem::PriorityCall>{{40, tools::priorityHigh}}));
    // One trim is logged, with the game's own pid 40 as its argument, not one per other process.
    EXPECT_EQ(trims(), std::vector<std::uint32_t>{40});
    // The same game process later: nothing again.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(watch().empty());
    EXPECT_EQ(priorities().size(), 1u);
    EXPECT_EQ(trims().size(), 1u);
    // One search found the game and three more saw it still running; searching goes on during a
    // boost.
    EXPECT_EQ(snapshots(), 4);
    // It ends: "Game closed" once, and the boost is over.
    running({{8, "explorer.exe"}});
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{closed()});
    EXPECT_FALSE(game.boosting());
    EXPECT_TRUE(watch().empty());
}

TEST_F(GameModeTest, TheWatcherRunsAtMostEveryThreeSeconds) {
    running({});
    game.setEnabled(true, now);
    settle(game, now += 3.01);
    EXPECT_EQ(snapshots(), 1);
    // `now` stays at 103.01 in this loop, so the ticks fall at 103.51 up to 106.00, the last one
    // 2.99 s after the run. The tick at 106.02 is past three seconds and searches again.
    for (double t : {0.5, 1.5, 2.5, 2.99}) settle(game, now + t);
    EXPECT_EQ(snapshots(), 1);
    settle(game, now + 3.01);
    EXPECT_EQ(snapshots(), 2);
}

TEST_F(GameModeTest, OfTwoCopiesTheFirstIsBoostedAndWhenItExitsTheSecond) {
    running({{50, "fivem.exe"}, {60, "fivem.exe"}});
    game.setEnabled(true, now);
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("fivem.exe")});
    EXPECT_EQ(game.boostedPid(), 50u);
    running({{60, "fivem.exe"}});
    // The boost follows the pid, not the name: with 50 gone and 60 still there, the model reports
    // a new boost and no closed game.
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("fivem.exe")});
    EXPECT_EQ(game.boostedPid(), 60u);
    EXPECT_EQ(priorities(), (std::vector<testfake::ProcessesSystem::PriorityCall>{{50, 4}, {60, 4}}));
    EXPECT_EQ(trims(), (std::vector<std::uint32_t>{50, 60}));
}

TEST_F(GameModeTest, SwitchingOffWhileBoostingClearsTheBoostWithoutGameClosed) {
    running({{40, "csgo.exe"}});
    game.setEnabled(true, now);
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("csgo.exe")});
    game.setEnabled(false, now);
    EXPECT_TRUE(watch().empty());
    EXPECT_FALSE(game.boosting());
    running({});
    EXPECT_TRUE(watch().empty()); // off: no search, no toast
    // Counted once the switch is already off, so the next due tick must leave it unchanged.
    const int searched = snapshots();
    EXPECT_TRUE(watch().empty());
    EXPECT_EQ(snapshots(), searched);
    // On again with the game running: boosted (and toasted) again.
    running({{40, "csgo.exe"}});
    game.setEnabled(true, now);
    // The same pid 40 is boosted anew, so switching off also forgets which process was handled.
    EXPECT_EQ(watch(), std::vector<GameModeEvent>{boosted("csgo.exe")});
}

TEST_F(GameModeTest, ASearchStartedBeforeTheSwitchWentOffIsNotFoldedIn) {
    running({{40, "valorant.exe"}});
    game.setEnabled(true, now);
    system.hold();
    now += 3.5;
    // A bare tick, because settling would wait for the search that the fake is holding.
    EXPECT_TRUE(game.tick(now).empty());
    EXPECT_TRUE(game.searching());
    game.setEnabled(false, now);
    EXPECT_TRUE(game.tick(now).empty());
    system.release();
    EXPECT_TRUE(settle(game, now).empty());
    EXPECT_FALSE(game.searching());
    // On again before the next run is due: the old search's game is not boosted.
    game.setEnabled(true, now);
    // The clock still stands at 103.5, the start of the old search, so no new run is due and a
    // boost could only come from the stale result.
    EXPECT_TRUE(settle(game, now).empty());
    EXPECT_FALSE(game.boosting());
    EXPECT_TRUE(priorities().empty());
}

TEST_F(GameModeTest, ChangesAreSavedAfterTheirDelayAndALaterChangeMovesTheSave) {
    game.loadSettingsOnce();
    game.setEnabled(true, 10.0);
    EXPECT_DOUBLE_EQ(game.pendingSaveAt(), 10.2);
    settle(game, 10.15);
    EXPECT_TRUE(saves().empty());
    settle(game, 10.25);
    EXPECT_EQ(saves(), (std::vector<GameModeSettings>{{true, tools::defaultGameList}}));
    EXPECT_LT(game.pendingSaveAt(), 0);

    // Typing: each change moves the save to 0.8 s after it.
    type("a.exe", 20.0);
    type("a.exe, b.exe", 20.5);
    EXPECT_DOUBLE_EQ(game.pendingSaveAt(), 21.3);
    // 21.0 is past 20.8, where the first change alone would have been saved, so this shows that
    // the second change moved the save.
    settle(game, 21.0);
    EXPECT_EQ(saves().size(), 1u);
    // The same text again is no change.
    game.checkListBuffer(21.1);
    EXPECT_DOUBLE_EQ(game.pendingSaveAt(), 21.3);
    settle(game, 21.4);
    // An ASSERT, since the next line indexes the second save and must not run without it.
    ASSERT_EQ(saves().size(), 2u);
    EXPECT_EQ(saves()[1], (GameModeSettings{true, "a.exe, b.exe"}));

    // Switching off is saved too (and an unchanged switch schedules nothing).
    game.setEnabled(false, 30.0);
    game.setEnabled(false, 30.1);
    // Still 30.0 + 0.2; had the repeated call counted as a change, it would be 30.3.
    EXPECT_DOUBLE_EQ(game.pendingSaveAt(), 30.2);
    settle(game, 30.3);
    ASSERT_EQ(saves().size(), 3u);
    EXPECT_EQ(saves()[2], (GameModeSettings{false, "a.exe, b.exe"}));
}

TEST_F(GameModeTest, OneSaveAtATimeSoTheLastChangeIsWrittenLast) {
    game.setEnabled(true, 10.0);
    system.hold();
    EXPECT_TRUE(game.tick(10.3).empty());
    EXPECT_TRUE(game.saving());
    type("late.exe", 10.4);
    // Due while the first save runs: it waits.
    EXPECT_TRUE(game.tick(11.5).empty());
    // The due time 10.4 + 0.8 stays set although 11.5 is past it: the save is postponed, not
    // dropped.
    EXPECT_DOUBLE_EQ(game.pendingSaveAt(), 11.2);
    system.release();
    settle(game, 11.5);
    settle(game, 11.6);
    const std::vector<GameModeSettings> written = saves();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (GameModeSettings{true, tools::defaultGameList}));
    EXPECT_EQ(written[1], (GameModeSettings{true, "late.exe"}));
    // Two saves running at once could finish in either order and leave the older settings in the
    // ini; one after the other, the last change stays.
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::ini), written[1]);
}

} // namespace
