/*
 * Feeds argument lists through cli::parseArguments and cli::runRequest and judges each run by its
 * exit code and by what the recording fakes saw: registry writes, batches, file reads, history
 * appends and the committed report. One fake system is passed for both system parameters of
 * runRequest, so its call log can show the order of steps. Expected registry readings are planted
 * before a run, and the fakes keep accumulating until fresh() or a new FakeReport replaces them,
 * so tests that loop must reset whatever they count. The later fixture adds other users' hives,
 * which refer to the current fake system and must not outlive it. The last tests call the hive
 * selection and registry text functions directly.
 */
#include "app/command_line.h"
#include "support/json.h"
#include "tweaks/apply_plan.h"
#include "tweaks/catalogue.h"
#include "tweaks/run_report.h"
#include "tweaks/user_hives.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A report file that keeps what it was given.
struct FakeReport : cli::ReportFile {
    bool writable = true; // prepare succeeds
    bool commits = true;  // commit succeeds
    std::vector<std::wstring> prepared;
    std::vector<std::string> committed;
    int discards = 0;
    // The path is noted even when the answer is a refusal, so a test can tell a folder that was
    // tried and rejected from a report that was not asked for.
    bool prepare(const std::wstring& path) noexcept override {
        prepared.push_back(path);
        return writable;
    }
    // The text is kept before the result is returned, so a commit that fails still leaves the
    // report to be counted and read.
    bool commit(const std::string& text) noexcept override {
        committed.push_back(text);
        return commits;
    }
    void discard() noexcept override { ++discards; }
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A fresh recording system: not elevated, the profile file readable.
    void fresh() {
        // Replacing the pointer destroys the previous system together with all it recorded.
        // Anything holding a reference to it, such as a RecordingExtras or a FakeHives, has to be
        // built after this call. The report member is not reset here, so a loop that inspects
        // reports must also assign a new FakeReport.
        fake = std::make_unique<testfake::TweaksSystem>();
        fake->elevated = false;
    }
    int restores() const {
        // The count comes from the shared call log and not from a counter of its own, so the same
        // entries can also be compared for order with other calls.
        return static_cast<int>(
            std::count(fake->callLog.begin(), fake->callLog.end(), std::string("restoreAllOriginals")));
    }
    // Gives one string per append, not per line. A size of 1 therefore proves that a job gathered
    // its lines into a single write, while the string itself may hold several lines.
    std::vector<std::string> historyWrites() const {
        std::vector<std::string> out;
        for (const auto& [path, text] : fake->logWrites) out.push_back(text);
        return out;
    }

    // Runs "--apply profile.json" over the given file text.
    int applyText(const std::string& text) {
        fake->fileText = text;
        // The starting value -1 is none of the exit codes expected here, so a run that claims the
        // job but forgets to set the code cannot pass for a success.
        int code = -1;
        // No report object is passed, so this helper covers runs without one; tests that need a
        // report go through run().
        EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", L"profile.json"}),
                                    *fake, *fake, code));
        return code;
    }

    // Covers writes, batches, history appends, restore points and restores. Reads and probes are
    // outside it, so a test claiming that nothing was even looked at must also check fake->reads
    // or the probeAll count. The records accumulate, so a call after a loop answers for the whole
    // loop.
    bool nothingWritten() const {
        return fake->tweakWrites.empty() && fake->batches.empty() && fake->logWrites.empty() &&
               fake->restorePoints.empty() && restores() == 0;
    }

    // Runs the arguments with a report file; returns the exit code.
    int run(const std::vector<std::wstring>& arguments) {
        int code = -1;
        // The fixture's report is handed over whether or not the arguments contain --report. It is
        // the request, and not the presence of the object, that decides whether prepare and commit
        // are called.
        EXPECT_TRUE(cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code, &report));
        return code;
    }
    // The one committed report, parsed.
    JsonValue committedReport() {
        JsonValue root;
        // Expects exactly one commit since the report was last replaced, so calling this after two
        // reported runs fails. The check is an EXPECT because ASSERT needs a function that returns
        // void; the early return on the next line then keeps back() from being called on an empty
        // vector.
        EXPECT_EQ(report.committed.size(), 1u);
        if (report.committed.empty()) return root;
        EXPECT_TRUE(parseJson(report.committed.back(), root)) << report.committed.back();
        return root;
    }
    void setRegistry(int category, int index, bool on) {
        // Changes what the next probe reads without going through a write call, so the setup does
        // not show up in tweakWrites or batches.
        fake->registry.tweaks[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)] = on;
    }

    std::unique_ptr<testfake::TweaksSystem> fake;
    FakeReport report;
};

// One tweak entry of a report as (category, index, wanted, before, after, result); wanted is -1
// when null.
using EntryFields = std::tuple<int, int, int, bool, bool, std::string>;
// Flattens the report's list for comparison with one expected vector, which also pins the order of
// the entries. On the way it checks what the tuple leaves out: both names must match the catalogue
// for that category and index, and before and after must be real JSON booleans.
std::vector<EntryFields> entryFields(const JsonValue& root) {
    std::vector<EntryFields> out;
    const JsonValue& list = root.member("tweaks");
    for (std::size_t i = 0; i < list.count(); ++i) {
        const JsonValue& t = list.item(i);
        const int category = static_cast<int>(t.member("category").asInt64(-1));
        const int index = static_cast<int>(t.member("index").asInt64(-1));
        EXPECT_EQ(t.member("name").text, tweak(category, index).name);
        EXPECT_EQ(t.member("categoryName").text, categoryLogName(category));
        EXPECT_EQ(t.member("before").kind, JsonKind::Bool);
        EXPECT_EQ(t.member("after").kind, JsonKind::Bool);
        const JsonValue& wanted = t.member("wanted");
        // A null wanted becomes -1, which keeps a restore entry, where no profile asked for
        // anything, apart from an entry wanted off (0) or on (1).
        out.emplace_back(category, index,
                         wanted.isNull()  ? -1
                         : wanted.boolean ? 1
                                          : 0,
                         t.member("before").boolean, t.member("after").boolean, t.member("result").text);
    }
    return out;
}

TEST_F(CommandLineTest, ArgumentsAreMatchedExactly) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool restore;
        bool apply;
        std::wstring path;
    };
    // A switch that takes a value consumes the next argument whatever it looks like, so "--apply
    // --restore" gives the path "--restore" and no restore. The last complete pair wins, and a
    // trailing --apply without a value leaves the earlier path standing. Matching is exact: other
    // case, a single dash or a trailing space makes an argument unknown, and unknown arguments are
    // skipped.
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
        // 42 is a marker. When runRequest returns false the caller's code must come back
        // untouched, and --apply without a path counts as no job in the same way as no arguments
        // at all.
        int code = 42;
        EXPECT_FALSE(cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code));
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
        // The counts below are exact for one run, so each set of arguments needs its own system;
        // without this the second pass would see two restores.
        fresh();
        int code = -1;
        EXPECT_TRUE(cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code));
        EXPECT_EQ(code, cli::exitSuccess);
        EXPECT_EQ(restores(), 1);
        EXPECT_TRUE(fake->reads.empty());
        EXPECT_TRUE(fake->tweakWrites.empty());
        EXPECT_TRUE(historyWrites().empty()); // a restore reports through the exit code only
    }
}

// Records when a restore puts back the remembered DNS configuration, after the registry values.
struct RecordingExtras : cli::ExtraOriginals {
    // Keeps a reference to the system so that its log can be read at the moment restore() is
    // called. The system has to stay alive for as long as this object is used.
    explicit RecordingExtras(const testfake::TweaksSystem& system) : system(system) {}
    void restore() noexcept override {
        ++restores;
        // Looks at the log from inside the call: the registry restore must already be there, and
        // exactly once. If the order were reversed the count would still be 0 here, which a check
        // after the run could not reveal.
        valuesRestoredFirst =
            std::count(system.callLog.begin(), system.callLog.end(), std::string("restoreAllOriginals")) == 1;
    }
    const testfake::TweaksSystem& system;
    int restores = 0;
    bool valuesRestoredFirst = false;
};

TEST_F(CommandLineTest, OnlyARestorePutsBackTheRememberedDnsAfterTheValues) {
    const struct {
        std::vector<std::wstring> arguments;
        int restores;
    } cases[] = {
        {{L"Varnhold.exe", L"--restore"}, 1},
        {{L"Varnhold.exe", L"--apply", L"p.json", L"--restore"}, 1},
        {{L"Varnhold.exe", L"--restore", L"--report", L"r.json"}, 1},
        {{L"Varnhold.exe", L"--apply", L"p.json"}, 0},
        {{L"Varnhold.exe", L"--check", L"p.json"}, 0},
        {{L"Varnhold.exe", L"--restore", L"--all-users"}, 0}, // refused without administrator rights
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        fresh();
        RecordingExtras extras(*fake);
        // This local report hides the fixture's member of the same name, so the case with --report
        // commits into an object that lasts for one pass.
        FakeReport report;
        int code = -1;
        EXPECT_TRUE(
            cli::runRequest(cli::parseArguments(c.arguments), *fake, *fake, code, &report, nullptr, &extras));
        EXPECT_EQ(extras.restores, c.restores);
        // The flag keeps its initial false when restore() is not called, so the order can be
        // checked just for the cases that expect a call.
        if (c.restores) {
            EXPECT_TRUE(extras.valuesRestoredFirst);
        }
    }
}

TEST_F(CommandLineTest, UnreadableOrMalformedProfileExitsOneAndWritesNothing) {
    fake->fileOpens = false;
    int code = -1;
    EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", L"C:\\missing.json"}),
                                *fake, *fake, code));
    EXPECT_EQ(code, cli::exitBadProfile);
    // The attempt to read is recorded although opening fails, which proves that the path reached
    // the system unchanged.
    ASSERT_EQ(fake->reads.size(), 1u);
    EXPECT_EQ(fake->reads[0], L"C:\\missing.json");
    EXPECT_TRUE(nothingWritten());

    fake->elevated = true; // not even a restore point for a bad file
    // The texts fail at different stages: some are not JSON, such as the one with a trailing
    // comma, some have a root that is not an object, and some lack a "tweaks" member that is an
    // object. The member name is case sensitive, so "Tweaks" does not count. The system is not
    // replaced between texts, so a write caused by one would also fail the checks after it.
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
    // The profile lists its categories as 2, 0, 5, but the expected writes and log lines run 0, 2,
    // 5: the order is by category number and not by position in the file. A 0 in a list is a
    // request to switch off and is written like a 1, while categories that are absent get neither
    // a write nor a line.
    EXPECT_EQ(applyText(R"({"app": "Varnhold", "tweaks": {"2": [1, 0, 1], "0": [0, 1],
                           "5": [1, 1, 0, 0, 0, 0, 0, 1]}})"),
              cli::exitSuccess);
    const std::vector<std::tuple<int, int, bool>> expectedTweaks = {
        {0, 0, false}, {0, 1, true}, {2, 0, true}, {2, 1, false}, {2, 2, true}};
    EXPECT_EQ(fake->tweakWrites, expectedTweaks);
    ASSERT_EQ(fake->batches.size(), 1u);
    EXPECT_EQ(fake->batches[0].first, 5);
    // The batch carries all eight states, off ones included, because a registry-file category is
    // applied as a whole and not tweak by tweak.
    EXPECT_EQ(fake->batches[0].second,
              (std::vector<bool>{true, true, false, false, false, false, false, true}));
    // The restore point depends on running elevated, which this test sets; the profile itself does
    // not mention it.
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
    // Each member is passed over for its own reason: "7" is past the last category, "network" and
    // "-1" are not category numbers, "01" is not the plain spelling of 1, and the values of "1",
    // "6" and "3" are not arrays. The empty array of "4" is of the right kind but asks for
    // nothing, so it gets no "applied" line either. The profile as a whole stays valid and the run
    // succeeds.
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
    // An empty "tweaks" object is a valid profile that asks for nothing, unlike a profile without
    // the member, which is rejected with exitBadProfile.
    EXPECT_EQ(applyText(R"({"tweaks": {}})"), cli::exitSuccess);
    EXPECT_TRUE(fake->tweakWrites.empty());
    EXPECT_TRUE(fake->batches.empty());
    EXPECT_EQ(fake->restorePoints.size(), 1u); // still made when elevated
    EXPECT_EQ(historyWrites(), std::vector<std::string>{"[2026-03-01 14:05:09] CLI done, 0 failed\n"});
}

TEST_F(CommandLineTest, FailuresAreCountedAndEveryTweakIsStillAttempted) {
    // The failing indices 0 and 2 come before the working ones 1 and 3, so a loop that stopped at
    // the first failure would record fewer than the four writes expected below. The failing batch
    // for category 4 likewise stands before the batch for 6.
    fake->failingTweaks = {{1, 0}, {1, 2}};
    fake->failingBatches = {4};
    EXPECT_EQ(applyText(R"({"tweaks": {"1": [1, 1, 1, 1], "4": [0, 1, 0], "6": [1]}})"),
              cli::exitTweaksFailed);
    EXPECT_EQ(fake->tweakWrites.size(), 4u);
    ASSERT_EQ(fake->batches.size(), 2u);
    // A failed batch counts with its whole length, including the two states that were to be off,
    // since one import covers all three and there is no separate result per tweak.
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
    // Ten elements were given but the category has eight tweaks, so the batch is cut to eight.
    EXPECT_EQ(fake->batches[0], (std::pair<int, std::vector<bool>>{4, std::vector<bool>(8, true)}));
    // A list shorter than its category is not padded: the batch has one state, and the tweaks
    // after it are left as they are.
    EXPECT_EQ(fake->batches[1], (std::pair<int, std::vector<bool>>{5, {false}}));
    EXPECT_EQ(fake->batches[2], (std::pair<int, std::vector<bool>>{6, {true, false}}));
}

TEST_F(CommandLineTest, HistoryLineTexts) {
    EXPECT_EQ(tweaks::categoryAppliedLine("2026-03-01 14:05:09", 4),
              "[2026-03-01 14:05:09] CLI category 4 applied\n");
    EXPECT_EQ(tweaks::doneLine("2026-03-01 14:05:09", 1), "[2026-03-01 14:05:09] CLI done, 1 failed\n");
    // The time is put between the brackets as given, without being parsed, as the text "x" shows.
    EXPECT_EQ(tweaks::doneLine("x", 56), "[x] CLI done, 56 failed\n");
}

// ---- --check and --report ----

TEST_F(CommandLineTest, CheckAndReportArguments) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool check;
        std::wstring checkPath;
        std::wstring reportPath;
        bool apply;
    };
    // --check and --report take the next argument in the same greedy way as --apply: "--report
    // --check a.json" makes "--check" the report path, so no check is requested and a.json is left
    // over as an unknown argument. Pairs may come in either order, the last complete one wins, and
    // a trailing --report without a path does not disturb the check before it.
    const Case cases[] = {
        {{L"Varnhold.exe", L"--check", L"p.json"}, true, L"p.json", L"", false},
        {{L"Varnhold.exe", L"--check"}, false, L"", L"", false},
        {{L"Varnhold.exe", L"--check", L"a.json", L"--check", L"b.json"}, true, L"b.json", L"", false},
        {{L"Varnhold.exe", L"--check", L"a.json", L"--report", L"r.json"}, true, L"a.json", L"r.json", false},
        {{L"Varnhold.exe", L"--report", L"r.json", L"--apply", L"a.json"}, false, L"", L"r.json", true},
        {{L"Varnhold.exe", L"--report", L"--check", L"a.json"}, false, L"", L"--check", false},
        {{L"Varnhold.exe", L"--check", L"a.json", L"--report"}, true, L"a.json", L"", false},
        {{L"Varnhold.exe", L"--report", L"a.json", L"--report", L"b.json"}, false, L"", L"b.json", false},
        {{L"Varnhold.exe", L"--CHECK", L"a.json", L"--Report", L"r.json", L"-check", L"x"},
         false,
         L"",
         L"",
         false},
    };
    for (const Case& c : cases) {
        const cli::Request request = cli::parseArguments(c.arguments);
        EXPECT_EQ(request.check, c.check) << c.arguments.size();
        EXPECT_EQ(request.checkPath, c.checkPath) << c.arguments.size();
        EXPECT_EQ(request.reportPath, c.reportPath) << c.arguments.size();
        EXPECT_EQ(request.apply, c.apply) << c.arguments.size();
    }
    // A report alone is no job: the window starts.
    int code = 42;
    EXPECT_FALSE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--report", L"r.json"}), *fake, *fake,
                                 code, &report));
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(report.prepared.empty());
}

TEST_F(CommandLineTest, CheckComparesTheProbeAndWritesOnlyItsLine) {
    // The profile names Privacy 0..2 and Visual 4 (on and off both count).
    const std::string profile = R"({"tweaks": {"2": [1, 0, 1], "3": [0, 0, 0, 0, 1]}})";
    struct Case {
        std::vector<std::pair<int, int>> on; // what the probe reads as on
        int code;
        int differ;
    };
    // The profile names eight tweaks: 2/0 on, 2/1 off, 2/2 on, 3/0 to 3/3 off and 3/4 on. With
    // just 2/2 reading on, 2/0 and 3/4 are wrong, which gives 2. In the last case the readings are
    // the exact opposite of the profile, so all eight differ. Tweaks after the end of a list, such
    // as 3/5, are not compared.
    const Case cases[] = {
        {{{2, 0}, {2, 2}, {3, 4}}, cli::exitSuccess, 0},
        {{{2, 0}, {2, 2}, {3, 4}, {3, 5}, {0, 0}}, cli::exitSuccess, 0}, // tweaks it does not name
        {{{2, 0}, {2, 1}, {2, 2}, {3, 4}}, cli::exitDiffers, 1},         // one wanted off reads on
        {{{2, 2}}, cli::exitDiffers, 2},
        {{{2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}, cli::exitDiffers, 8},
    };
    for (const Case& c : cases) {
        fresh();
        for (const auto& [category, index] : c.on) setRegistry(category, index, true);
        // This copy is compared with the registry after the run, which would also catch a change
        // that bypassed the recorded write calls.
        const ProbedStates registry = fake->registry;
        fake->fileText = profile;
        int code = -1;
        EXPECT_TRUE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--check", L"C:\\p.json"}), *fake,
                                    *fake, code));
        EXPECT_EQ(code, c.code) << c.differ;
        EXPECT_EQ(fake->reads, std::vector<std::wstring>{L"C:\\p.json"});
        EXPECT_EQ(historyWrites(), std::vector<std::string>{"[2026-03-01 14:05:09] CLI check, " +
                                                            std::to_string(c.differ) + " differ\n"});
        EXPECT_EQ(fake->logWrites[0].first, L"C:\\data\\history.log");
        // Nothing is written, imported, restored or asked of System Restore.
        EXPECT_TRUE(fake->tweakWrites.empty());
        EXPECT_TRUE(fake->batches.empty());
        EXPECT_TRUE(fake->restorePoints.empty());
        EXPECT_EQ(restores(), 0);
        // A plain check needs no administrator rights, so it must not even ask for them; with
        // --all-users this is different.
        EXPECT_EQ(fake->count("isElevated"), 0);
        EXPECT_EQ(fake->registry, registry);
    }
    // The check's answer does not depend on the history log opening.
    fresh();
    fake->logOpens = false;
    setRegistry(2, 1, true);
    fake->fileText = profile;
    // Calls the step after the file has been read, with the text given directly. The history line
    // cannot be stored here, yet the result still reports the one tweak that reads on against the
    // profile.
    EXPECT_EQ(cli::checkProfileText(profile, *fake, *fake), cli::exitDiffers);
}

TEST_F(CommandLineTest, CheckOfBadInputExitsOneWithoutProbingOrLogging) {
    fake->fileOpens = false;
    EXPECT_EQ(run({L"Varnhold.exe", L"--check", L"C:\\missing.json"}), cli::exitBadProfile);
    for (const std::string text : {"", "{", "[]", "{}", "{\"tweaks\": [1]}", "{\"tweaks\": null}"}) {
        fake->fileOpens = true;
        fake->fileText = text;
        // The text goes straight in, so these cases concern its content alone; the unreadable file
        // was covered by the run above the loop.
        EXPECT_EQ(cli::checkProfileText(text, *fake, *fake), cli::exitBadProfile) << text;
    }
    // The profile has to be accepted before the registry is probed, so bad input costs no probe.
    EXPECT_EQ(fake->count("probeAll"), 0);
    EXPECT_TRUE(nothingWritten());
}

TEST_F(CommandLineTest, RestoreWinsOverApplyAndApplyOverCheck) {
    fake->fileText = R"({"tweaks": {"2": [1]}})";
    EXPECT_EQ(run({L"Varnhold.exe", L"--check", L"c.json", L"--restore", L"--apply", L"a.json"}),
              cli::exitSuccess);
    EXPECT_EQ(restores(), 1);
    EXPECT_TRUE(fake->reads.empty());
    EXPECT_TRUE(historyWrites().empty());

    // The first half ended with a restore in the log; a new system makes the read, write and
    // history counts below belong to the second run alone.
    fresh();
    fake->fileText = R"({"tweaks": {"2": [1]}})";
    EXPECT_EQ(run({L"Varnhold.exe", L"--check", L"c.json", L"--apply", L"a.json"}), cli::exitSuccess);
    // Just the winning job opens its file: c.json, named by the check that lost, is not read.
    EXPECT_EQ(fake->reads, std::vector<std::wstring>{L"a.json"});
    EXPECT_EQ(fake->tweakWrites, (std::vector<std::tuple<int, int, bool>>{{2, 0, true}}));
    ASSERT_EQ(historyWrites().size(), 1u);
    EXPECT_EQ(historyWrites()[0].find("CLI check"), std::string::npos);
}

TEST_F(CommandLineTest, UnwritableReportFolderExitsOneBeforeAnything) {
    // Preparing the report comes before reading the profile, probing or writing, so a run that
    // could not deliver its report stops while the machine is still unchanged. This holds for all
    // three modes. The system is set elevated so that a restore point made too early would show.
    report.writable = false;
    fake->fileText = R"({"tweaks": {"2": [1, 1], "4": [1]}})";
    fake->elevated = true;
    for (const auto& arguments : std::vector<std::vector<std::wstring>>{
             {L"Varnhold.exe", L"--apply", L"p.json", L"--report", L"X:\\no\\r.json"},
             {L"Varnhold.exe", L"--report", L"X:\\no\\r.json", L"--check", L"p.json"},
             {L"Varnhold.exe", L"--restore", L"--report", L"X:\\no\\r.json"}}) {
        // Cleared in each pass so that the comparison below stands for exactly one attempt per
        // run.
        report.prepared.clear();
        EXPECT_EQ(run(arguments), cli::exitBadProfile);
        EXPECT_EQ(report.prepared, std::vector<std::wstring>{L"X:\\no\\r.json"});
    }
    EXPECT_TRUE(report.committed.empty());
    EXPECT_TRUE(fake->reads.empty());
    EXPECT_EQ(fake->count("probeAll"), 0);
    EXPECT_TRUE(nothingWritten());

    // Asked for a report with nowhere to put it: the same.
    int code = -1;
    EXPECT_TRUE(
        cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--apply", L"p.json", L"--report", L"r.json"}),
                        *fake, *fake, code));
    EXPECT_EQ(code, cli::exitBadProfile);
    EXPECT_TRUE(nothingWritten());
}

TEST_F(CommandLineTest, ApplyReportWithAFailingRegistryFileBatch) {
    // Before: Privacy 0 on (wanted off), Privacy 1 already on (wanted on), Gaming 0 on (wanted
    // off), FiveM 2 on. The FiveM batch fails, Gaming 1's write fails.
    setRegistry(2, 0, true);
    setRegistry(2, 1, true);
    setRegistry(1, 0, true);
    setRegistry(5, 2, true);
    fake->failingBatches = {5};
    fake->failingTweaks = {{1, 1}};
    // The counts follow from this profile. Categories 1 and 2 give four single writes, of which
    // 1/1 fails; the batch for 5 fails with three tweaks, so 1 + 3 = 4 failed. 1/0 and 2/0 really
    // moved from on to off, so 2 written. 2/1 was already on and is unchanged.
    fake->fileText = R"({"tweaks": {"5": [1, 0, 1], "2": [0, 1], "1": [0, 1]}})";
    EXPECT_EQ(run({L"Varnhold.exe", L"--apply", L"C:\\p.json", L"--report", L"C:\\out\\r.json"}),
              cli::exitTweaksFailed);
    EXPECT_EQ(report.prepared, std::vector<std::wstring>{L"C:\\out\\r.json"});
    // The run itself is the usual one: its writes and its three lines.
    EXPECT_EQ(fake->tweakWrites.size(), 4u);
    ASSERT_EQ(historyWrites().size(), 1u);
    EXPECT_NE(historyWrites()[0].find("CLI done, 4 failed"), std::string::npos);

    const JsonValue root = committedReport();
    EXPECT_EQ(root.member("app").text, "Varnhold");
    EXPECT_EQ(root.member("version").text, "2.6.8");
    EXPECT_EQ(root.member("time").text, "2026-03-01 14:05:09");
    EXPECT_EQ(root.member("mode").text, "apply");
    EXPECT_EQ(root.member("profile").text, "C:\\p.json");
    EXPECT_EQ(root.member("exitCode").asInt64(-1), cli::exitTweaksFailed);
    EXPECT_TRUE(root.member("error").isNull());
    EXPECT_EQ(root.member("written").asInt64(-1), 2);
    EXPECT_EQ(root.member("failed").asInt64(-1), 4);
    EXPECT_EQ(root.member("unchanged").asInt64(-1), 1);
    EXPECT_EQ(root.member("differ").asInt64(-1), 2); // Gaming 1 and FiveM 0 are not as wanted
    // Entries run by category and then index, not in the profile's order 5, 2, 1. A failed result
    // takes precedence over the comparison of before and after, so 5/2 is "failed" though it reads
    // on as wanted. Failed and differing are therefore separate counts: 5/1 and 5/2 failed but
    // match the profile, while 1/1 and 5/0 failed and do not.
    const std::vector<EntryFields> expected = {
        {1, 0, 0, true, false, "written"}, {1, 1, 1, false, false, "failed"},
        {2, 0, 0, true, false, "written"}, {2, 1, 1, true, true, "unchanged"},
        {5, 0, 1, false, false, "failed"}, {5, 1, 0, false, false, "failed"},
        {5, 2, 1, true, true, "failed"},
    };
    EXPECT_EQ(entryFields(root), expected);
}

TEST_F(CommandLineTest, CheckReportNamesTheTweaksThatDiffer) {
    setRegistry(2, 0, true);
    setRegistry(3, 1, true);
    fake->fileText = R"({"tweaks": {"2": [1, 0], "3": [0, 0]}})";
    EXPECT_EQ(run({L"Varnhold.exe", L"--check", L"p.json", L"--report", L"r.json"}), cli::exitDiffers);
    const JsonValue root = committedReport();
    EXPECT_EQ(root.member("mode").text, "check");
    EXPECT_EQ(root.member("profile").text, "p.json");
    EXPECT_EQ(root.member("exitCode").asInt64(-1), cli::exitDiffers);
    EXPECT_EQ(root.member("differ").asInt64(-1), 1);
    // A check changes nothing, so before equals after and all four entries count as unchanged,
    // including the one that differs. The entry that differs is found by comparing wanted with
    // after: 3/1 is wanted off (0) and reads true.
    EXPECT_EQ(root.member("unchanged").asInt64(-1), 4);
    const std::vector<EntryFields> expected = {{2, 0, 1, true, true, "unchanged"},
                                               {2, 1, 0, false, false, "unchanged"},
                                               {3, 0, 0, false, false, "unchanged"},
                                               {3, 1, 0, true, true, "unchanged"}};
    EXPECT_EQ(entryFields(root), expected);
    EXPECT_TRUE(fake->tweakWrites.empty());
    EXPECT_EQ(historyWrites(), std::vector<std::string>{"[2026-03-01 14:05:09] CLI check, 1 differ\n"});
}

TEST_F(CommandLineTest, RestoreReportListsTheTweaksThatMovedBack) {
    setRegistry(2, 0, true);
    setRegistry(4, 3, true);
    setRegistry(0, 5, true);
    fake->originals.tweaks[0][5] = true; // put back to what it is
    fake->originals.tweaks[6][1] = true;
    // These totals are supplied by the system's restore and have to reach the report as they are.
    // They are deliberately unlike the number of entries listed, which is 3, so a report that
    // counted its own entries would fail.
    fake->restoredCount = 5;
    fake->skippedCount = 2;
    EXPECT_EQ(run({L"Varnhold.exe", L"--report", L"r.json", L"--restore"}), cli::exitSuccess);
    EXPECT_EQ(restores(), 1);
    const JsonValue root = committedReport();
    EXPECT_EQ(root.member("mode").text, "restore");
    EXPECT_TRUE(root.member("profile").isNull());
    EXPECT_EQ(root.member("exitCode").asInt64(-1), 0);
    EXPECT_EQ(root.member("restored").asInt64(-1), 5);
    EXPECT_EQ(root.member("skipped").asInt64(-1), 2);
    // Just the tweaks whose reading changed are listed. 2/0 and 4/3 were on and have no original
    // that is on, so they go off; 6/1 goes on from its original; 0/5 is on both before and after
    // and is left out.
    const std::vector<EntryFields> expected = {{2, 0, -1, true, false, "written"},
                                               {4, 3, -1, true, false, "written"},
                                               {6, 1, -1, false, true, "written"}};
    EXPECT_EQ(entryFields(root), expected);
    EXPECT_TRUE(historyWrites().empty()); // a restore still logs nothing
}

TEST_F(CommandLineTest, BadInputReportSaysWhy) {
    struct Case {
        bool opens;
        std::string text;
        std::string error;
    };
    // One case per stage at which a profile can be turned down: reading the file, parsing it, and
    // finding the "tweaks" object. All three share an exit code, so the error text is what tells
    // them apart.
    const Case cases[] = {{false, "", "the profile file could not be read"},
                          {true, "{\"tweaks\": {", "the profile is not valid JSON"},
                          {true, "{\"tweaks\": []}", "the profile has no \"tweaks\" object"}};
    for (const Case& c : cases) {
        for (const wchar_t* mode : {L"--apply", L"--check"}) {
            fresh();
            // Both the system and the report are replaced in each pass, because committedReport()
            // accepts exactly one commit and nothingWritten() looks at all that has been recorded.
            report = FakeReport{};
            fake->fileOpens = c.opens;
            fake->fileText = c.text;
            EXPECT_EQ(run({L"Varnhold.exe", mode, L"p.json", L"--report", L"r.json"}), cli::exitBadProfile);
            const JsonValue root = committedReport();
            EXPECT_EQ(root.member("exitCode").asInt64(-1), 1);
            EXPECT_EQ(root.member("error").text, c.error);
            EXPECT_EQ(root.member("tweaks").count(), 0u);
            // Turning one side into a std::wstring compares the characters; comparing the two
            // wchar_t pointers would compare addresses.
            EXPECT_EQ(root.member("mode").text, mode == std::wstring(L"--apply") ? "apply" : "check");
            EXPECT_TRUE(nothingWritten());
        }
    }
}

TEST_F(CommandLineTest, AReportThatCannotBePutInPlaceKeepsTheExitCode) {
    report.commits = false;
    fake->fileText = R"({"tweaks": {"2": [1]}})";
    // The tweaks are already written when the commit is attempted, so the exit code keeps
    // describing the tweaks and a failed commit does not change it. The second run shows the same
    // for a run with failures.
    EXPECT_EQ(run({L"Varnhold.exe", L"--apply", L"p.json", L"--report", L"r.json"}), cli::exitSuccess);
    EXPECT_EQ(report.committed.size(), 1u);
    fake->failingTweaks = {{2, 0}};
    EXPECT_EQ(run({L"Varnhold.exe", L"--apply", L"p.json", L"--report", L"r.json"}), cli::exitTweaksFailed);
}

// The before and after values in a report are what an apply needs probes for. Without --report it
// goes straight to writing, even though run() passes a report object.
TEST_F(CommandLineTest, WithoutAReportTheApplyProbesNothing) {
    fake->fileText = R"({"tweaks": {"2": [1, 1]}})";
    EXPECT_EQ(run({L"Varnhold.exe", L"--apply", L"p.json"}), cli::exitSuccess);
    EXPECT_EQ(fake->count("probeAll"), 0);
    EXPECT_TRUE(report.prepared.empty());
    EXPECT_TRUE(report.committed.empty());
}

// ---- --all-users ----

// Other users' hives as a map of probe grids; writes change the grid of their hive. Opening and
// closing are noted in the system's call log, so their order against the job shows.
struct FakeHives : cli::UserHives {
    explicit FakeHives(testfake::TweaksSystem& system) : system(system) {}

    std::vector<userhives::Hive> list;
    std::map<std::wstring, TweakStateGrid> grids;
    std::set<std::tuple<std::wstring, int, int>>
        failing; // (hive, category, index); a batch fails on index -1
    std::vector<std::tuple<std::wstring, int, int, bool>> tweakWrites;
    std::vector<std::tuple<std::wstring, int, std::vector<bool>>> batches;
    std::vector<std::wstring> probed;
    int opens = 0, closes = 0;

    std::vector<userhives::Hive> open() noexcept override {
        ++opens;
        // Written to the system's log and not to one of its own, since a position relative to
        // calls such as restoreAllOriginals can only be read from a shared list.
        system.callLog.push_back("hives.open");
        return list;
    }
    bool applyTweak(const std::wstring& hive, int category, int index, bool on) noexcept override {
        // The attempt is recorded before the failure is decided, and a failing write leaves the
        // grid alone, so a later probe reads the old value, as it would after a refused registry
        // write.
        tweakWrites.emplace_back(hive, category, index, on);
        if (failing.count({hive, category, index})) return false;
        grids[hive][static_cast<std::size_t>(category)][static_cast<std::size_t>(index)] = on;
        return true;
    }
    bool applyRegBatch(const std::wstring& hive, int category, const bool* states,
                       int count) noexcept override {
        batches.emplace_back(hive, category, std::vector<bool>(states, states + count));
        // Index -1 stands for the batch as a whole. A failing batch returns before the loop, so
        // none of its states reaches the grid.
        if (failing.count({hive, category, -1})) return false;
        for (int i = 0; i < count; ++i)
            grids[hive][static_cast<std::size_t>(category)][static_cast<std::size_t>(i)] = states[i];
        return true;
    }
    TweakStateGrid probe(const std::wstring& hive) noexcept override {
        probed.push_back(hive);
        // The map's operator[] creates a default grid for a hive that has not been set up, so a
        // test needs to fill in just the tweaks that should read on.
        return grids[hive];
    }
    void close() noexcept override {
        ++closes;
        system.callLog.push_back("hives.close");
    }

    testfake::TweaksSystem& system;
};

class AllUsersTest : public CommandLineTest {
protected:
    void SetUp() override {
        // The base set-up must come first because it creates the system that the next lines change
        // and that FakeHives refers to. A test in this class that calls fresh() leaves this hives
        // object with a reference to a destroyed system, and so has to build a FakeHives of its
        // own.
        CommandLineTest::SetUp();
        fake->elevated = true;
        hives = std::make_unique<FakeHives>(*fake);
        // One loaded user, one user whose hive is not loaded and the loaded default user hive, so
        // one run shows both the work done on open hives and the handling of one that is skipped.
        hives->list = {
            {L"S-1-5-21-7-7-7-1001", true}, {L"S-1-5-21-7-7-7-1002", false}, {L"Varnhold.DefaultUser", true}};
    }
    int runAll(const std::vector<std::wstring>& arguments) {
        int code = -1;
        EXPECT_TRUE(
            cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code, &report, hives.get()));
        return code;
    }
    // Joins all appends into one text for searches that do not depend on how the lines were split
    // over writes; historyWrites() is the one to use when the number of appends matters.
    std::string history() const {
        std::string all;
        for (const auto& [path, text] : fake->logWrites) all += text;
        return all;
    }
    // (hive, category, index, result) of the report's entries that carry a hive.
    std::vector<std::tuple<std::string, int, int, std::string>> hiveEntries(const JsonValue& root) {
        std::vector<std::tuple<std::string, int, int, std::string>> out;
        const JsonValue& list = root.member("tweaks");
        for (std::size_t i = 0; i < list.count(); ++i) {
            const JsonValue& t = list.item(i);
            // Entries without a hive belong to the running account's own pass and are dropped
            // here. Tests that expect both kinds check the length of the full list as well.
            if (t.member("hive").isNull()) continue;
            out.emplace_back(t.member("hive").text, static_cast<int>(t.member("category").asInt64(-1)),
                             static_cast<int>(t.member("index").asInt64(-1)), t.member("result").text);
        }
        return out;
    }

    std::unique_ptr<FakeHives> hives;
};

TEST_F(AllUsersTest, TheSwitchIsReadAndAloneAsksForNothing) {
    EXPECT_TRUE(cli::parseArguments({L"Varnhold.exe", L"--apply", L"p.json", L"--all-users"}).allUsers);
    EXPECT_FALSE(cli::parseArguments({L"Varnhold.exe", L"--apply", L"p.json", L"--All-Users"}).allUsers);
    int code = -7;
    // The switch widens another job and is not one itself, so runRequest returns false and the
    // marker -7 stays in place.
    EXPECT_FALSE(cli::runRequest(cli::parseArguments({L"Varnhold.exe", L"--all-users"}), *fake, *fake, code,
                                 &report, hives.get()));
    EXPECT_EQ(code, -7);
    EXPECT_EQ(hives->opens, 0);
}

TEST_F(AllUsersTest, WithoutAdministratorRightsEveryModeIsRefusedBeforeAnythingIsReadOrWritten) {
    // Covers two separate reasons for refusal with the same result: with false the rights are
    // missing though hives are supplied, with true the rights are there but a null pointer is
    // passed for the hives. In both the report is still committed, so its error text can say why
    // nothing was done.
    for (const bool elevated : {false, true}) {
        for (const wchar_t* mode : {L"--apply", L"--check", L"--restore"}) {
            fresh();
            fake->elevated = elevated;
            fake->fileText = R"({"tweaks": {"0": [1, 1], "4": [1, 1]}})";
            report = FakeReport{};
            // Built after fresh() so that it refers to the system of this pass and not to the one
            // just destroyed.
            FakeHives unused(*fake);
            std::vector<std::wstring> arguments = {L"Varnhold.exe", mode};
            if (mode != std::wstring(L"--restore")) arguments.push_back(L"p.json");
            for (const wchar_t* more : {L"--all-users", L"--report", L"r.json"}) arguments.push_back(more);
            int code = -1;
            // Not elevated, or elevated but without the hives' system side: refused alike.
            EXPECT_TRUE(cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code, &report,
                                        elevated ? nullptr : &unused));
            EXPECT_EQ(code, cli::exitBadProfile) << mode;
            EXPECT_TRUE(nothingWritten()) << mode;
            EXPECT_TRUE(fake->reads.empty()) << mode;
            EXPECT_EQ(unused.opens, 0);
            const JsonValue root = committedReport();
            EXPECT_EQ(root.member("error").text, cli::allUsersNeedsAdmin);
            EXPECT_EQ(root.member("exitCode").asInt64(-1), 1);
        }
    }
}

TEST_F(AllUsersTest, ApplyWritesMachineTweaksOnceAndPerUserTweaksToEveryLoadedHive) {
    // 0/0 writes the machine only, 0/1 the current user; in category 4 only tweak 1 is per-user;
    // category 6 has no per-user tweak at all.
    ASSERT_FALSE(userhives::writesPerUser(0, 0));
    ASSERT_TRUE(userhives::writesPerUser(0, 1));
    ASSERT_TRUE(userhives::writesPerUser(4, 1));
    for (int i = 0; i < tweakCount(6); ++i) ASSERT_FALSE(userhives::writesPerUser(6, i));
    fake->fileText = R"({"tweaks": {"0": [1, 1], "4": [0, 1], "6": [1]}})";

    EXPECT_EQ(runAll({L"Varnhold.exe", L"--apply", L"p.json", L"--all-users", L"--report", L"r.json"}),
              cli::exitSuccess);

    // The running account's own pass, exactly as without the switch.
    EXPECT_EQ(fake->tweakWrites, (std::vector<std::tuple<int, int, bool>>{{0, 0, true}, {0, 1, true}}));
    ASSERT_EQ(fake->batches.size(), 2u);
    // Each loaded hive: the per-user tweak of category 0 and category 4's batch; the hive that is
    // not loaded gets nothing.
    using Write = std::tuple<std::wstring, int, int, bool>;
    EXPECT_EQ(hives->tweakWrites, (std::vector<Write>{{L"S-1-5-21-7-7-7-1001", 0, 1, true},
                                                      {L"Varnhold.DefaultUser", 0, 1, true}}));
    using Batch = std::tuple<std::wstring, int, std::vector<bool>>;
    // The batch for a hive carries the states of the whole category, so the off state of 4/0 is
    // passed along with 4/1. The report lists just the per-user tweak 4/1 for the hive. Category 6
    // has no per-user tweak and therefore causes no batch here.
    EXPECT_EQ(hives->batches, (std::vector<Batch>{{L"S-1-5-21-7-7-7-1001", 4, {false, true}},
                                                  {L"Varnhold.DefaultUser", 4, {false, true}}}));
    EXPECT_EQ(hives->opens, 1);
    EXPECT_EQ(hives->closes, 1);
    // The rights are asked for before anything else, and closing the hives is the last call
    // logged, so the whole job runs inside the span in which they are open.
    EXPECT_EQ(fake->callLog.front(), "isElevated");
    EXPECT_EQ(fake->callLog.back(), "hives.close");

    const std::string log = history();
    EXPECT_NE(log.find("] CLI hive S-1-5-21-7-7-7-1001 done, 0 failed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] CLI hive S-1-5-21-7-7-7-1002 not loaded\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] CLI hive Varnhold.DefaultUser done, 0 failed\n"), std::string::npos) << log;

    const JsonValue root = committedReport();
    EXPECT_TRUE(root.member("allUsers").boolean);
    const JsonValue& list = root.member("hives");
    // The unloaded hive is listed as well, marked as not loaded, so the report accounts for a user
    // whose settings were not touched.
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.item(1).member("hive").text, "S-1-5-21-7-7-7-1002");
    EXPECT_FALSE(list.item(1).member("loaded").boolean);
    EXPECT_TRUE(list.item(2).member("loaded").boolean);
    using Entry = std::tuple<std::string, int, int, std::string>;
    EXPECT_EQ(hiveEntries(root), (std::vector<Entry>{{"S-1-5-21-7-7-7-1001", 0, 1, "written"},
                                                     {"S-1-5-21-7-7-7-1001", 4, 1, "written"},
                                                     {"Varnhold.DefaultUser", 0, 1, "written"},
                                                     {"Varnhold.DefaultUser", 4, 1, "written"}}));
    // The own pass's five entries carry no hive.
    EXPECT_EQ(root.member("tweaks").count(), 5u + 4u);
}

TEST_F(AllUsersTest, AFailedWriteInOneHiveFailsTheRunAndOnlyThatEntry) {
    fake->fileText = R"({"tweaks": {"0": [0, 1], "4": [0, 1]}})";
    // A single tweak fails in one hive and a batch in the other, so an error that leaked from one
    // hive or one category to the next would show in the four entries below.
    hives->failing = {{L"Varnhold.DefaultUser", 0, 1}, {L"S-1-5-21-7-7-7-1001", 4, -1}};
    EXPECT_EQ(runAll({L"Varnhold.exe", L"--apply", L"p.json", L"--all-users", L"--report", L"r.json"}),
              cli::exitTweaksFailed);
    const JsonValue root = committedReport();
    using Entry = std::tuple<std::string, int, int, std::string>;
    EXPECT_EQ(hiveEntries(root), (std::vector<Entry>{{"S-1-5-21-7-7-7-1001", 0, 1, "written"},
                                                     {"S-1-5-21-7-7-7-1001", 4, 1, "failed"},
                                                     {"Varnhold.DefaultUser", 0, 1, "failed"},
                                                     {"Varnhold.DefaultUser", 4, 1, "written"}}));
    // The failed batch held two states but adds 1, because just 4/1 belongs to the hive; with the
    // single tweak that makes 2. This differs from the own pass, where a failed batch counts with
    // its full length.
    EXPECT_EQ(root.member("failed").asInt64(-1), 2);
    const std::string log = history();
    EXPECT_NE(log.find("CLI hive S-1-5-21-7-7-7-1001 done, 1 failed"), std::string::npos) << log;
    EXPECT_NE(log.find("CLI hive Varnhold.DefaultUser done, 1 failed"), std::string::npos) << log;
    // The closing line covers the own pass alone, so it says 0 failed while the exit code reports
    // the failures in the hives. The numbers for a hive stand in its own line.
    EXPECT_NE(log.find("CLI done, 0 failed"), std::string::npos) << log; // the own pass went well
}

TEST_F(AllUsersTest, CheckCountsTheHivesThatDoNotReadAsWantedAndWritesOnlyItsLine) {
    fake->fileText = R"({"tweaks": {"0": [1, 1]}})";
    setRegistry(0, 0, true);
    setRegistry(0, 1, true);
    hives->grids[L"S-1-5-21-7-7-7-1001"][0][1] = true;
    // The default user hive still has the per-user tweak off; the machine tweak 0/0 is not its own.
    EXPECT_EQ(runAll({L"Varnhold.exe", L"--check", L"p.json", L"--all-users", L"--report", L"r.json"}),
              cli::exitDiffers);
    EXPECT_TRUE(fake->tweakWrites.empty());
    EXPECT_TRUE(hives->tweakWrites.empty() && hives->batches.empty());
    // The hive that is not loaded is not probed, so it can neither match nor add to the differ
    // count.
    EXPECT_EQ(hives->probed, (std::vector<std::wstring>{L"S-1-5-21-7-7-7-1001", L"Varnhold.DefaultUser"}));
    EXPECT_EQ(historyWrites(), (std::vector<std::string>{"[2026-03-01 14:05:09] CLI check, 1 differ\n"}));
    const JsonValue root = committedReport();
    // The own pass matches on both tweaks and the first hive on 0/1, so the single difference is
    // 0/1 in the default user hive. If the machine tweak 0/0 were also compared per hive, the
    // count would be 3.
    EXPECT_EQ(root.member("differ").asInt64(-1), 1);
    using Entry = std::tuple<std::string, int, int, std::string>;
    EXPECT_EQ(hiveEntries(root), (std::vector<Entry>{{"S-1-5-21-7-7-7-1001", 0, 1, "unchanged"},
                                                     {"Varnhold.DefaultUser", 0, 1, "unchanged"}}));

    // Correcting that one value is enough to turn the same check into a success, which shows that
    // nothing else was counted.
    hives->grids[L"Varnhold.DefaultUser"][0][1] = true;
    report = FakeReport{};
    EXPECT_EQ(runAll({L"Varnhold.exe", L"--check", L"p.json", L"--all-users"}), cli::exitSuccess);
}

TEST_F(AllUsersTest, RestoreRunsWithTheHivesOpen) {
    EXPECT_EQ(runAll({L"Varnhold.exe", L"--restore", L"--all-users", L"--report", L"r.json"}),
              cli::exitSuccess);
    // Gives a position in the call log. A name that is missing yields the log's size, so a missing
    // open or restore fails the comparison below; a missing close would pass it and is caught by
    // the closes count instead.
    const auto at = [&](const char* name) {
        return std::find(fake->callLog.begin(), fake->callLog.end(), name) - fake->callLog.begin();
    };
    EXPECT_LT(at("hives.open"), at("restoreAllOriginals"));
    EXPECT_LT(at("restoreAllOriginals"), at("hives.close"));
    EXPECT_EQ(hives->closes, 1);
    EXPECT_EQ(committedReport().member("hives").count(), 3u);
}

TEST_F(AllUsersTest, WithoutTheSwitchTheHivesAreNotTouchedAndTheReportIsAsBefore) {
    fake->fileText = R"({"tweaks": {"0": [1, 1], "4": [0, 1]}})";
    for (const wchar_t* mode : {L"--apply", L"--check", L"--restore"}) {
        std::vector<std::string> texts;
        // Each mode runs twice, first without a hives object and then with one that must stay
        // unused. Both reports are kept so that their full texts can be compared, which also
        // covers layout and member order.
        for (const bool withHives : {false, true}) {
            fresh();
            fake->fileText = R"({"tweaks": {"0": [1, 1], "4": [0, 1]}})";
            report = FakeReport{};
            std::vector<std::wstring> arguments = {L"Varnhold.exe", mode};
            if (mode != std::wstring(L"--restore")) arguments.push_back(L"p.json");
            arguments.push_back(L"--report");
            arguments.push_back(L"r.json");
            FakeHives untouched(*fake);
            int code = -1;
            EXPECT_TRUE(cli::runRequest(cli::parseArguments(arguments), *fake, *fake, code, &report,
                                        withHives ? &untouched : nullptr));
            EXPECT_EQ(untouched.opens + untouched.closes, 0);
            ASSERT_EQ(report.committed.size(), 1u);
            texts.push_back(report.committed.front());
        }
        EXPECT_EQ(texts[0], texts[1]);
        EXPECT_EQ(texts[0].find("allUsers"), std::string::npos);
        // The search text starts with the quotation mark and has no closing one, so it matches
        // both a "hive" and a "hives" member.
        EXPECT_EQ(texts[0].find("\"hive"), std::string::npos);
    }
}

// ---- the hives' names and texts ----

TEST(UserHives, OnlyRealUserSidsCount) {
    // A match needs the exact prefix S-1-5-21- in upper case, something after it, and nothing but
    // the SID itself. The short SIDs 18, 19 and 20 are Windows' built-in service accounts, the
    // _Classes names are the separate class hives that go with a user, and a name with a backslash
    // is a path below a hive. Each would otherwise be treated as one more user.
    const struct {
        const wchar_t* name;
        bool user;
    } cases[] = {
        {L"S-1-5-21-0-0-0-1000", true},
        {L"S-1-5-21-3623811015-3361044348-30300820-1013", true},
        {L"S-1-5-21-0-0-0-1000_Classes", false},
        {L"S-1-5-21-0-0-0-1000_classes", false},
        {L"S-1-5-18", false},
        {L"S-1-5-19", false},
        {L"S-1-5-20", false},
        {L".DEFAULT", false},
        {L".Default", false},
        {L"S-1-5-21-", false},
        {L"S-1-5-21", false},
        {L"s-1-5-21-0-0-0-1000", false},
        {L"Varnhold.DefaultUser", false},
        {L"S-1-5-21-0-0-0-1000\\Software", false},
    };
    for (const auto& c : cases) EXPECT_EQ(userhives::isUserSid(c.name), c.user) << runreport::utf8Of(c.name);
}

TEST(UserHives, TheRunsHivesAreTheOtherUsersThenTheUnloadedProfilesThenTheDefault) {
    using userhives::Hive;
    const std::vector<std::wstring> loaded = {L".DEFAULT",
                                              L"S-1-5-19",
                                              L"S-1-5-21-1-2-3-1000",
                                              L"S-1-5-21-1-2-3-1000_Classes",
                                              L"S-1-5-21-1-2-3-1001",
                                              L"S-1-5-18",
                                              L"Varnhold.DefaultUser"};
    const std::vector<std::wstring> profiles = {L"S-1-5-21-1-2-3-1001", L"S-1-5-21-1-2-3-1000",
                                                L"S-1-5-21-1-2-3-1005", L"S-1-5-21-1-2-3-1005"};
    // 1000 is the running account and is dropped from both lists. 1001 is loaded, so its profile
    // entry adds nothing. 1005 appears twice among the profiles but once in the result, marked as
    // not loaded. The default user name in the loaded list is no user SID and is passed over
    // there; the entry at the end comes from the last argument, so it is not doubled.
    EXPECT_EQ(userhives::runHives(loaded, profiles, L"S-1-5-21-1-2-3-1000", true),
              (std::vector<Hive>{{L"S-1-5-21-1-2-3-1001", true},
                                 {L"S-1-5-21-1-2-3-1005", false},
                                 {L"Varnhold.DefaultUser", true}}));
    // Run as SYSTEM: every real user is another user.
    EXPECT_EQ(userhives::runHives(loaded, {}, L"S-1-5-18", false),
              (std::vector<Hive>{{L"S-1-5-21-1-2-3-1000", true},
                                 {L"S-1-5-21-1-2-3-1001", true},
                                 {L"Varnhold.DefaultUser", false}}));
}

TEST(UserHives, RegistryTextsKeepTheirCurrentUserSectionsRenamedForTheHive) {
    // The sample mixes what the section filter must tell apart: the root name in lower case, a
    // deletion marked with a minus, the bare root without a subkey, and HKEY_CURRENT_USER_X, which
    // merely begins with the root's name and must be dropped. The final section uses a bare line
    // feed and has no line end after its last value.
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"m\"=dword:00000001\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"MenuShowDelay\"=\"0\"\r\n\r\n"
                             "[HKEY_CURRENT_USER_X\\B]\r\n\"x\"=-\r\n"
                             "[-hkey_current_user\\Software\\Old]\r\n"
                             "[HKEY_CURRENT_USER]\r\n@=\"top\"\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\n\"c\"=dword:00000002";
    // Works by whole sections: a heading decides whether it and the lines up to the next heading
    // are kept, and kept bytes stay as they are, blank lines and line ends included. The format
    // line at the top stays too, since a registry file is not valid without it.
    const std::string users = userhives::userSections(text);
    EXPECT_EQ(users, "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"MenuShowDelay\"=\"0\"\r\n\r\n"
                     "[-hkey_current_user\\Software\\Old]\r\n"
                     "[HKEY_CURRENT_USER]\r\n@=\"top\"\r\n");
    // Takes the output of the step above, so just current user headings remain to be renamed. The
    // root is replaced by HKEY_USERS and the hive name whatever its case was; the minus, the
    // subkeys and the values are carried over unchanged.
    EXPECT_EQ(userhives::retargetSections(users, "S-1-5-21-1-2-3-1001"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_USERS\\S-1-5-21-1-2-3-1001\\Control Panel\\Desktop]\r\n\"MenuShowDelay\"=\"0\"\r\n\r\n"
              "[-HKEY_USERS\\S-1-5-21-1-2-3-1001\\Software\\Old]\r\n"
              "[HKEY_USERS\\S-1-5-21-1-2-3-1001]\r\n@=\"top\"\r\n");
    // A text that writes only the machine has no part for another hive.
    EXPECT_EQ(
        userhives::userSections("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S]\n\"a\"=-\n"),
        "");
    EXPECT_EQ(userhives::userSections(""), "");
}

} // namespace
