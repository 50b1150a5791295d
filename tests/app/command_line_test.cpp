#include "app/command_line.h"
#include "tweaks/apply_plan.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A fresh recording system: not elevated, the profile file readable.
    void fresh() {
        fake = std::make_unique<testfake::TweaksSystem>();
        fake->elevated = false;
    }
    int restores() const {
        return static_cast<int>(
            std::count(fake->callLog.begin(), fake->callLog.end(), std::string("restoreAllOriginals")));
    }
    std::vector<std::string> historyWrites() const {
        std::vector<std::string> out;
        for (const auto& [path, text] : fake->logWrites) out.push_back(text);
        return out;
    }

    // Runs "--apply profile.json" over the given file text.
    int applyText(const std::string& text) {
        fake->fileText = text;
        int code = -1;
        EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", L"profile.json"}),
                                    *fake, code));
        return code;
    }

    bool nothingWritten() const {
        return fake->tweakWrites.empty() && fake->batches.empty() && fake->logWrites.empty() &&
               fake->restorePoints.empty() && restores() == 0;
    }

    std::unique_ptr<testfake::TweaksSystem> fake;
};

TEST_F(CommandLineTest, ArgumentsAreMatchedExactly) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool restore;
        bool apply;
        std::wstring path;
    };
    const Case cases[] = {
        {{L"Varnhold.exe"}, false, false, L""},
        {{L"Varnhold.exe", L"--apply"}, false, false, L""},
        {{L"Varnhold.exe", L"--apply", L"a.json"}, false, true, L"a.json"},
        {{L"Varnhold.exe", L"--apply", L"a.json", L"--apply", L"b.json"}, false, true, L"b.json"},
        {{L"Varnhold.exe", L"--apply", L"a.json", L"--apply"}, false, true, L"a.json"},
        {{L"Varnhold.exe", L"--apply", L"--restore"}, false, true, L"--restore"},
        {{L"Varnhold.exe", L"--restore"}, true, false, L""},
        {{L"Varnhold.exe", L"--restore", L"--apply", L"a.json"}, true, true, L"a.json"},
        {{L"Varnhold.exe", L"--apply", L"a.json", L"--restore"}, true, true, L"a.json"},
        {{L"Varnhold.exe", L"--APPLY", L"a.json", L"--Restore", L"-restore", L"--restore "},
         false,
         false,
         L""},
        {{L"Varnhold.exe", L"--elevated", L"x"}, false, false, L""},
        {{L"--restore"}, false, false, L""}, // the program path itself is never a switch
    };
    for (const Case& c : cases) {
        const cli::Request request = cli::parseArguments(c.arguments);
        EXPECT_EQ(request.restore, c.restore) << c.arguments.size();
        EXPECT_EQ(request.apply, c.apply) << c.arguments.size();
        EXPECT_EQ(request.profilePath, c.path) << c.arguments.size();
    }
}

TEST_F(CommandLineTest, NoJobLeavesTheExitCodeAlone) {
    for (const auto& arguments : std::vector<std::vector<std::wstring>>{
             {L"Varnhold.exe"}, {L"Varnhold.exe", L"--apply"}, {L"Varnhold.exe", L"--elevated"}}) {
        int code = 42;
        EXPECT_FALSE(cli::runRequest(cli::parseArguments(arguments), *fake, code));
        EXPECT_EQ(code, 42);
    }
    EXPECT_TRUE(nothingWritten());
    EXPECT_TRUE(fake->reads.empty());
}

TEST_F(CommandLineTest, RestoreWinsInEitherOrderWithoutOpeningTheProfile) {
    for (const auto& arguments :
         std::vector<std::vector<std::wstring>>{{L"Varnhold.exe", L"--restore"},
                                                {L"Varnhold.exe", L"--restore", L"--apply", L"p.json"},
                                                {L"Varnhold.exe", L"--apply", L"p.json", L"--restore"}}) {
        fresh();
        int code = -1;
        EXPECT_TRUE(cli::runRequest(cli::parseArguments(arguments), *fake, code));
        EXPECT_EQ(code, cli::exitSuccess);
        EXPECT_EQ(restores(), 1);
        EXPECT_TRUE(fake->reads.empty());
        EXPECT_TRUE(fake->tweakWrites.empty());
        EXPECT_TRUE(historyWrites().empty()); // a restore reports through the exit code only
    }
}

TEST_F(CommandLineTest, UnreadableOrMalformedProfileExitsOneAndWritesNothing) {
    fake->fileOpens = false;
    int code = -1;
    EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", L"C:\\missing.json"}),
                                *fake, code));
    EXPECT_EQ(code, cli::exitBadProfile);
    ASSERT_EQ(fake->reads.size(), 1u);
    EXPECT_EQ(fake->reads[0], L"C:\\missing.json");
    EXPECT_TRUE(nothingWritten());

    fake->elevated = true; // not even a restore point for a bad file
    for (const std::string text :
         {"", "{", "{\"tweaks\": {\"0\": [1,]}}", "[{\"tweaks\": {}}]", "{}", "{\"tweaks\": [[1, 1]]}",
          "{\"tweaks\": \"0\"}", "{\"tweaks\": null}", "{\"Tweaks\": {\"0\": [1]}}", "42"}) {
        fake->fileOpens = true;
        EXPECT_EQ(applyText(text), cli::exitBadProfile) << text;
        EXPECT_TRUE(nothingWritten()) << text;
    }
}

TEST_F(CommandLineTest, ValidProfileWritesEachListedTweakAndLogsEachCategory) {
    fake->elevated = true;
    EXPECT_EQ(applyText(R"({"app": "Varnhold", "tweaks": {"2": [1, 0, 1], "0": [0, 1],
                           "5": [1, 1, 0, 0, 0, 0, 0, 1]}})"),
              cli::exitSuccess);
    const std::vector<std::tuple<int, int, bool>> expectedTweaks = {
        {0, 0, false}, {0, 1, true}, {2, 0, true}, {2, 1, false}, {2, 2, true}};
    EXPECT_EQ(fake->tweakWrites, expectedTweaks);
    ASSERT_EQ(fake->batches.size(), 1u);
    EXPECT_EQ(fake->batches[0].first, 5);
    EXPECT_EQ(fake->batches[0].second,
              (std::vector<bool>{true, true, false, false, false, false, false, true}));
    ASSERT_EQ(fake->restorePoints.size(), 1u);
    EXPECT_EQ(fake->restorePoints[0], L"Varnhold - before tweaks (CLI)");
    ASSERT_EQ(historyWrites().size(), 1u); // one append for the whole job
    EXPECT_EQ(historyWrites()[0], "[2026-03-01 14:05:09] CLI category 0 applied\n"
                                  "[2026-03-01 14:05:09] CLI category 2 applied\n"
                                  "[2026-03-01 14:05:09] CLI category 5 applied\n"
                                  "[2026-03-01 14:05:09] CLI done, 0 failed\n");
}

TEST_F(CommandLineTest, ElementRules) {
    // true is off (a boolean is not a number), 2 on, 0.9 off, "1" on, "0" off, -1 on, "x" off,
    // null off, "7abc" on; ten elements apply eight.
    EXPECT_EQ(applyText(R"({"tweaks": {"3": [true, 2, 0.9, "1", "0", -1, "x", "7abc", 1, 1]}})"),
              cli::exitSuccess);
    const std::vector<std::tuple<int, int, bool>> expected = {{3, 0, false}, {3, 1, true},  {3, 2, false},
                                                              {3, 3, true},  {3, 4, false}, {3, 5, true},
                                                              {3, 6, false}, {3, 7, true}};
    EXPECT_EQ(fake->tweakWrites, expected);
    EXPECT_TRUE(fake->restorePoints.empty()); // not elevated: no restore point is attempted
}

TEST_F(CommandLineTest, OtherMembersAndKindsAreIgnored) {
    EXPECT_EQ(applyText(R"({"network": [1, 1], "tweaks": {"7": [1, 1], "network": [1], "-1": [1], "01": [1],
                           "1": {"0": 1}, "4": [], "6": 1, "3": "11"}})"),
              cli::exitSuccess);
    EXPECT_TRUE(fake->tweakWrites.empty());
    EXPECT_TRUE(fake->batches.empty());
    ASSERT_EQ(historyWrites().size(), 1u);
    EXPECT_EQ(historyWrites()[0], "[2026-03-01 14:05:09] CLI done, 0 failed\n");
}

TEST_F(CommandLineTest, EmptyTweaksLogsOnlyTheClosingLine) {
    fake->elevated = true;
    EXPECT_EQ(applyText(R"({"tweaks": {}})"), cli::exitSuccess);
    EXPECT_TRUE(fake->tweakWrites.empty());
    EXPECT_TRUE(fake->batches.empty());
    EXPECT_EQ(fake->restorePoints.size(), 1u); // still made when elevated
    EXPECT_EQ(historyWrites(), std::vector<std::string>{"[2026-03-01 14:05:09] CLI done, 0 failed\n"});
}

TEST_F(CommandLineTest, FailuresAreCountedAndEveryTweakIsStillAttempted) {
    fake->failingTweaks = {{1, 0}, {1, 2}};
    fake->failingBatches = {4};
    EXPECT_EQ(applyText(R"({"tweaks": {"1": [1, 1, 1, 1], "4": [0, 1, 0], "6": [1]}})"),
              cli::exitTweaksFailed);
    EXPECT_EQ(fake->tweakWrites.size(), 4u);
    ASSERT_EQ(fake->batches.size(), 2u);
    EXPECT_EQ(fake->batches[0].second.size(), 3u);
    EXPECT_EQ(fake->batches[1].first, 6);
    // Two single tweaks and a registry-file batch of three: 2 + 3. Lines are written for failed
    // categories too.
    ASSERT_EQ(historyWrites().size(), 1u);
    EXPECT_EQ(historyWrites()[0], "[2026-03-01 14:05:09] CLI category 1 applied\n"
                                  "[2026-03-01 14:05:09] CLI category 4 applied\n"
                                  "[2026-03-01 14:05:09] CLI category 6 applied\n"
                                  "[2026-03-01 14:05:09] CLI done, 5 failed\n");
}

TEST_F(CommandLineTest, RegistryFileCategoriesAreOneBatchEach) {
    EXPECT_EQ(applyText(R"({"tweaks": {"4": [1,1,1,1,1,1,1,1,1,1], "5": [0], "6": [1, 0]}})"),
              cli::exitSuccess);
    EXPECT_TRUE(fake->tweakWrites.empty());
    ASSERT_EQ(fake->batches.size(), 3u);
    EXPECT_EQ(fake->batches[0], (std::pair<int, std::vector<bool>>{4, std::vector<bool>(8, true)}));
    EXPECT_EQ(fake->batches[1], (std::pair<int, std::vector<bool>>{5, {false}}));
    EXPECT_EQ(fake->batches[2], (std::pair<int, std::vector<bool>>{6, {true, false}}));
}

TEST_F(CommandLineTest, HistoryLineTexts) {
    EXPECT_EQ(app::categoryAppliedLine("2026-03-01 14:05:09", 4),
              "[2026-03-01 14:05:09] CLI category 4 applied\n");
    EXPECT_EQ(app::doneLine("2026-03-01 14:05:09", 1), "[2026-03-01 14:05:09] CLI done, 1 failed\n");
    EXPECT_EQ(app::doneLine("x", 56), "[x] CLI done, 56 failed\n");
}

} // namespace
