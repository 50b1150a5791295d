#include "fake_startup_system.h"
#include "support/jobs.h"
#include "tools/startup_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testfake::settle;
using testfake::startupEntry;
using tools::StartupCounts;
using tools::StartupEntry;
using tools::StartupEvent;

// ---------------------------------------------------------------------------------------------
// The registry rules

TEST(StartupRules, OnlyStringValuesAreEntries) {
    const struct {
        std::uint32_t type;
        bool listed;
    } cases[] = {{0, false} /* REG_NONE */,     {1, true} /* REG_SZ */,
                 {2, true} /* REG_EXPAND_SZ */, {3, false} /* REG_BINARY */,
                 {4, false} /* REG_DWORD */,    {7, false} /* REG_MULTI_SZ */,
                 {11, false} /* REG_QWORD */,   {0x102, false} /* high bits */};
    for (const auto& c : cases) EXPECT_EQ(tools::isStartupValueType(c.type), c.listed) << c.type;
}

TEST(StartupRules, OnlyASetLowestBitOfABinaryFirstByteSwitchesOff) {
    const std::array<std::uint8_t, 12> on2{0x02}, off3{0x03}, on6{0x06}, off7{0x07}, zero{0x00}, one{0x01},
        all{0xFF, 0xFF}, evenTail{0x02, 0x01, 0x01};
    const std::uint8_t lone[] = {0x03};
    const struct {
        const char* what;
        tools::ApprovedRead read;
        bool enabled;
    } cases[] = {
        {"no value", {false, 0, {}}, true},
        {"query failed with bytes left over", {false, 3, off3}, true},
        {"0x02", {true, 3, on2}, true},
        {"0x03", {true, 3, off3}, false},
        {"0x06", {true, 3, on6}, true},
        {"0x07", {true, 3, off7}, false},
        {"0x00", {true, 3, zero}, true},
        {"0x01", {true, 3, one}, false},
        {"0xFF", {true, 3, all}, false},
        {"only the first byte counts", {true, 3, evenTail}, true},
        {"one byte long", {true, 3, lone}, false},
        {"empty binary", {true, 3, {}}, true},
        {"REG_DWORD with an odd first byte", {true, 4, off3}, true},
        {"REG_SZ with an odd first byte", {true, 1, off3}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::isApprovedEnabled(c.read), c.enabled) << c.what;
}

TEST(StartupRules, WrittenValuesAreTwelveBytesWithTheFlagFirst) {
    const tools::ApprovedValue on = tools::approvedValue(true);
    const tools::ApprovedValue off = tools::approvedValue(false);
    const tools::ApprovedValue expectedOn{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const tools::ApprovedValue expectedOff{0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(on.size(), 12u);
    EXPECT_EQ(on, expectedOn);
    EXPECT_EQ(off, expectedOff);
    // What is written reads back as what was asked for.
    EXPECT_TRUE(tools::isApprovedEnabled({true, tools::regTypeBinary, on}));
    EXPECT_FALSE(tools::isApprovedEnabled({true, tools::regTypeBinary, off}));
}

TEST(StartupRules, EachEnumerationAnswerListsSkipsOrStops) {
    using tools::RunValueStep;
    const struct {
        const char* what;
        tools::RunValueAnswer answer;
        RunValueStep step;
    } cases[] = {
        {"a REG_SZ value", {0, 1}, RunValueStep::List},
        {"a REG_EXPAND_SZ value", {0, 2}, RunValueStep::List},
        {"a REG_DWORD value", {0, 4}, RunValueStep::Skip},
        {"a REG_BINARY value", {0, 3}, RunValueStep::Skip},
        {"too large for the buffers (ERROR_MORE_DATA)", {234, 1}, RunValueStep::Skip},
        {"the end (ERROR_NO_MORE_ITEMS)", {259, 0}, RunValueStep::Stop},
        {"the key was deleted (ERROR_KEY_DELETED)", {1018, 0}, RunValueStep::Stop},
        {"access denied", {5, 0}, RunValueStep::Stop},
        {"an invalid handle", {6, 0}, RunValueStep::Stop},
        {"out of memory", {14, 1}, RunValueStep::Stop},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::runValueStep(c.answer), c.step) << c.what;
}

// A scripted enumeration of one Run key: the answers for the first indexes, then `rest` for
// every later index up to a guard, past which it says the values have ended (so a walk that
// never stops by itself still ends and shows how far it went).
struct RunKeyScript {
    std::vector<tools::RunValueAnswer> answers;
    tools::RunValueAnswer rest{tools::regNoMoreItems, 0};
};
struct RunKeyWalk {
    std::uint32_t returned = 0;
    std::uint32_t asked = 0;
    std::vector<std::uint32_t> listed;
};
RunKeyWalk walk(const RunKeyScript& script) {
    constexpr std::uint32_t guard = 64;
    RunKeyWalk out;
    out.returned = tools::walkRunValues(
        [&](std::uint32_t index) {
            ++out.asked;
            if (index < script.answers.size()) return script.answers[index];
            if (index < guard) return script.rest;
            return tools::RunValueAnswer{tools::regNoMoreItems, 0};
        },
        [&](std::uint32_t index) { out.listed.push_back(index); });
    return out;
}

TEST(StartupListing, AnyErrorButTooMuchDataEndsTheKeysListingWithWhatItHas) {
    const tools::RunValueAnswer sz{tools::regSuccess, tools::regTypeSz};
    const tools::RunValueAnswer dword{tools::regSuccess, 4};
    const tools::RunValueAnswer tooLarge{tools::regMoreData, tools::regTypeSz};
    const tools::RunValueAnswer deleted{1018, 0};
    const tools::RunValueAnswer end{tools::regNoMoreItems, 0};
    const struct {
        const char* what;
        RunKeyScript script;
        std::vector<std::uint32_t> listed;
        std::uint32_t asked;
    } cases[] = {
        // The key deleted after two values: 1018 at every index from then on.
        {"deleted while listed", {{sz, sz}, deleted}, {0, 1}, 3},
        {"deleted before the first value", {{}, deleted}, {}, 1},
        {"access lost after a skipped value", {{sz, dword}, {5, 0}}, {0}, 3},
        {"values too large and of other types are skipped", {{tooLarge, sz, dword, sz, end}, end}, {1, 3}, 5},
        {"too large, then deleted", {{sz, tooLarge, tooLarge}, deleted}, {0}, 4},
        {"no values", {{end}, end}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunKeyWalk w = walk(c.script);
        EXPECT_EQ(w.returned, c.asked);
        EXPECT_EQ(w.asked, c.asked);
        EXPECT_EQ(w.listed, c.listed);
    }
}

TEST(StartupRules, CountsAndScopes) {
    const std::vector<StartupEntry> mixed = {
        startupEntry("a", "a.exe", false, true), startupEntry("b", "b.exe", false, false),
        startupEntry("c", "c.exe", true, false), startupEntry("d", "d.exe", true, true)};
    const std::vector<StartupEntry> allOff = {startupEntry("a", "a.exe", false, false),
                                              startupEntry("b", "b.exe", true, false)};
    const struct {
        std::vector<StartupEntry> entries;
        StartupCounts counts;
        int disabled;
    } cases[] = {{{}, {0, 0}, 0}, {mixed, {2, 4}, 2}, {allOff, {0, 2}, 2}};
    for (const auto& c : cases) {
        const StartupCounts counts = tools::countStartupEntries(c.entries);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(counts.disabled(), c.disabled);
    }
    EXPECT_STREQ(tools::startupScope(false), "HKCU");
    EXPECT_STREQ(tools::startupScope(true), "HKLM");
}

// ---------------------------------------------------------------------------------------------
// The model with a recording system

class StartupModelTest : public ::testing::Test {
protected:
    ~StartupModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    // Two HKCU entries and one HKLM entry, one of them off.
    static std::vector<StartupEntry> threeEntries() {
        return {startupEntry("Chat", "C:\\Chat\\chat.exe --tray", false, true),
                startupEntry("Sync", "\"%LOCALAPPDATA%\\Sync\\sync.exe\"", false, false),
                startupEntry("Audio", "C:\\Windows\\audio.exe", true, true)};
    }
    // Lists the machine once through the page's first load.
    void load(std::vector<StartupEntry> entries) {
        system.setMachine(std::move(entries));
        model.loadOnce();
        settle(model);
    }

    testfake::StartupSystem system;
    jobs::JobService service;
    tools::StartupModel model{system, service};
};

// Start-up returns at once; the listing is a job, and the tick that takes it reports the count.
TEST_F(StartupModelTest, StartUpListsOnAJobAndTheTickThatTakesItCountsTheDisabledOnes) {
    system.setMachine(threeEntries());
    EXPECT_FALSE(model.listKnown());
    ASSERT_TRUE(model.startUp());
    // Nothing is taken before a tick, however soon the job ends.
    EXPECT_TRUE(model.scanning());
    EXPECT_FALSE(model.listKnown());
    EXPECT_TRUE(model.entries().empty());
    // Until it is taken: no second listing and no switch.
    EXPECT_FALSE(model.startUp());
    EXPECT_FALSE(model.rescan());
    EXPECT_FALSE(model.requestSwitch(0, false));
    std::vector<StartupEvent> events = settle(model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, StartupEvent::Kind::StartUpCounted);
    EXPECT_EQ(events[0].disabled, 1);
    EXPECT_EQ(system.listingCount(), 1);
    EXPECT_TRUE(model.listKnown());
    EXPECT_EQ(model.entries(), threeEntries());
    EXPECT_EQ(model.counts(), (StartupCounts{2, 3}));
    EXPECT_TRUE(model.tick().empty());

    // A page listing reports no count.
    model.loadOnce();
    EXPECT_TRUE(settle(model).empty());

    system.setMachine({});
    ASSERT_TRUE(model.startUp());
    events = settle(model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, StartupEvent::Kind::StartUpCounted);
    EXPECT_EQ(events[0].disabled, 0);
    EXPECT_TRUE(model.entries().empty());
}

TEST_F(StartupModelTest, FirstLoadListsOnceAndReplacesTheStartUpList) {
    system.setMachine(threeEntries());
    ASSERT_TRUE(model.startUp());
    // The page's first draw while start-up's listing runs waits for it.
    model.loadOnce();
    settle(model);
    EXPECT_EQ(system.listingCount(), 1);
    std::vector<StartupEntry> changed = threeEntries();
    changed[0].enabled = false;
    changed.pop_back();
    system.setMachine(changed);
    system.hold();
    model.loadOnce();
    EXPECT_TRUE(model.scanning());
    // Until the listing is back the start-up list stays.
    EXPECT_TRUE(model.tick().empty());
    EXPECT_EQ(model.entries(), threeEntries());
    system.release();
    settle(model);
    EXPECT_EQ(model.entries(), changed);
    EXPECT_EQ(model.counts(), (StartupCounts{0, 2}));
    // Later draws do not list again.
    model.loadOnce();
    model.loadOnce();
    EXPECT_FALSE(model.scanning());
    EXPECT_EQ(system.listingCount(), 2);
}

TEST_F(StartupModelTest, RescanListsAgainButNeverTwiceAtOnce) {
    load(threeEntries());
    system.hold();
    EXPECT_TRUE(model.rescan());
    EXPECT_TRUE(model.scanning());
    EXPECT_FALSE(model.rescan());
    model.loadOnce();
    system.setMachine({});
    system.release();
    settle(model);
    EXPECT_EQ(system.listingCount(), 2);
    EXPECT_TRUE(model.entries().empty());
    EXPECT_TRUE(model.listKnown());
    EXPECT_TRUE(model.rescan());
    settle(model);
    EXPECT_EQ(system.listingCount(), 3);
}

TEST_F(StartupModelTest, ASwitchShowsAtOnceAndWritesACopyOfTheEntry) {
    load(threeEntries());
    system.hold();
    ASSERT_TRUE(model.requestSwitch(2, false));
    EXPECT_FALSE(model.entries()[2].enabled);
    EXPECT_EQ(model.counts(), (StartupCounts{1, 3}));
    EXPECT_TRUE(model.switchRunning(2));
    EXPECT_FALSE(model.switchRunning(0));
    system.release();
    EXPECT_TRUE(settle(model).empty());
    EXPECT_FALSE(model.entries()[2].enabled);

    const std::vector<testfake::StartupSystem::Switch> log = system.switchLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].entry, threeEntries()[2]);
    EXPECT_FALSE(log[0].enable);
    // A listing afterwards reads what was written.
    model.rescan();
    settle(model);
    EXPECT_FALSE(model.entries()[2].enabled);
}

TEST_F(StartupModelTest, AFailedSwitchPutsTheRowBackAndIsReported) {
    load(threeEntries());
    system.failSwitchesOf("Audio");
    system.failSwitchesOf("Sync");
    ASSERT_TRUE(model.requestSwitch(2, false));
    ASSERT_TRUE(model.requestSwitch(1, true));
    EXPECT_EQ(model.counts(), (StartupCounts{2, 3}));
    const std::vector<StartupEvent> events = settle(model);
    ASSERT_EQ(events.size(), 2u);
    bool sawAudio = false, sawSync = false;
    for (const StartupEvent& e : events) {
        EXPECT_EQ(e.kind, StartupEvent::Kind::SwitchFailed);
        if (e.name == "Audio") {
            sawAudio = true;
            EXPECT_TRUE(e.machineWide);
            EXPECT_FALSE(e.wanted);
        }
        if (e.name == "Sync") {
            sawSync = true;
            EXPECT_FALSE(e.machineWide);
            EXPECT_TRUE(e.wanted);
        }
    }
    EXPECT_TRUE(sawAudio && sawSync);
    // Both rows are where they were before the clicks.
    EXPECT_EQ(model.entries(), threeEntries());
    EXPECT_EQ(model.counts(), (StartupCounts{2, 3}));
    // A later tick reports nothing more.
    EXPECT_TRUE(model.tick().empty());
}

TEST_F(StartupModelTest, SwitchesAndListingsWaitForEachOther) {
    load(threeEntries());
    system.hold();
    ASSERT_TRUE(model.requestSwitch(0, false));
    // The same row again while its write runs, and a rescan meanwhile: refused.
    EXPECT_FALSE(model.requestSwitch(0, true));
    EXPECT_FALSE(model.rescan());
    EXPECT_FALSE(model.scanning());
    // Another row may switch.
    EXPECT_TRUE(model.requestSwitch(1, true));
    EXPECT_EQ(model.switchesRunning(), 2);
    system.release();
    settle(model);
    EXPECT_EQ(system.switchLog().size(), 2u);

    system.hold();
    ASSERT_TRUE(model.rescan());
    // No switch while the list is being replaced.
    EXPECT_FALSE(model.requestSwitch(2, false));
    EXPECT_TRUE(model.entries()[2].enabled);
    system.release();
    settle(model);
    EXPECT_EQ(system.switchLog().size(), 2u);
}

TEST_F(StartupModelTest, RefusedSwitchesChangeNothing) {
    load(threeEntries());
    EXPECT_FALSE(model.requestSwitch(-1, false));
    EXPECT_FALSE(model.requestSwitch(3, false));
    EXPECT_FALSE(model.requestSwitch(0, true));  // already on
    EXPECT_FALSE(model.requestSwitch(1, false)); // already off
    EXPECT_EQ(model.switchesRunning(), 0);
    settle(model);
    EXPECT_TRUE(system.switchLog().empty());
    EXPECT_EQ(model.entries(), threeEntries());
}

TEST_F(StartupModelTest, AFirstLoadRefusedDuringASwitchIsTriedAgain) {
    system.setMachine(threeEntries());
    ASSERT_TRUE(model.startUp());
    settle(model);
    system.hold();
    ASSERT_TRUE(model.requestSwitch(0, false));
    model.loadOnce(); // refused: the switch runs
    EXPECT_FALSE(model.scanning());
    system.release();
    settle(model);
    model.loadOnce();
    EXPECT_TRUE(model.scanning());
    settle(model);
    EXPECT_EQ(system.listingCount(), 2);
    EXPECT_FALSE(model.entries()[0].enabled);
}

} // namespace
