// The command-line check's comparison and the run report: JSON string escaping (read back with
// the program's own reader), the document's fields and counts, and the entries of an apply, a
// check and a restore.
#include "support/json.h"
#include "tweaks/catalogue.h"
#include "tweaks/profile_check.h"
#include "tweaks/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runreport::Entry;
using runreport::Result;

JsonValue parsed(const std::string& text) {
    JsonValue root;
    EXPECT_TRUE(parseJson(text, root)) << text;
    return root;
}

TweakStateGrid grid(std::initializer_list<std::pair<int, int>> on) {
    TweakStateGrid states{};
    for (const auto& [c, i] : on) states[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = true;
    return states;
}

// ---- JSON strings ----

TEST(RunReportJson, StringsAreEscapedAndReadBackUnchanged) {
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Users\\ad min\\p.json", "\"C:\\\\Users\\\\ad min\\\\p.json\""},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x7f/", "\"\x7f/\""}, // DEL and '/' need no escape
        {"R\xc3\xa9glages \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"R\xc3\xa9glages \xe2\x82\xac \xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        const std::string literal = runreport::jsonString(c.text);
        EXPECT_EQ(literal, c.literal) << c.text;
        const JsonValue back = parsed("[" + literal + "]");
        EXPECT_EQ(back.item(0).text, c.text) << c.literal;
    }
}

TEST(RunReportJson, MalformedUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string bytes;
        std::string text; // what the literal reads back as
    };
    const Case cases[] = {
        {"a\x80z", "a" + fffd + "z"},                    // a lone continuation byte
        {"\xc3", fffd},                                  // cut at the end
        {"\xe2\x82z", fffd + fffd + "z"},                // cut before a plain character
        {"\xc0\xaf", fffd + fffd},                       // overlong '/'
        {"\xe0\x80\xaf", fffd + fffd + fffd},            // overlong, three bytes
        {"\xed\xa0\x80", fffd + fffd + fffd},            // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd}, // above U+10FFFF
        {"\xf5\xff", fffd + fffd},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}, // U+10FFFF itself is fine
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed("[" + runreport::jsonString(c.bytes) + "]").item(0).text, c.text);
}

TEST(RunReportJson, WideTextToUtf8) {
    EXPECT_EQ(runreport::utf8Of(L"C:\\p.json"), "C:\\p.json");
    EXPECT_EQ(runreport::utf8Of(L"R\u00e9glages \u20ac"), "R\xc3\xa9glages \xe2\x82\xac");
    EXPECT_EQ(runreport::utf8Of(L"\U0001F600"), "\xf0\x9f\x98\x80");
    // An unpaired surrogate, high or low, is replaced.
    std::wstring lone = L"a";
    lone += static_cast<wchar_t>(0xD83D);
    lone += L"b";
    lone += static_cast<wchar_t>(0xDE00);
    EXPECT_EQ(runreport::utf8Of(lone), "a\xef\xbf\xbd"
                                       "b\xef\xbf\xbd");
}

// ---- The document ----

TEST(RunReport, DocumentTextIsExact) {
    runreport::Report report;
    report.version = "2.6.8";
    report.time = "2026-03-01 14:05:09";
    report.mode = runreport::Mode::Check;
    report.profile = "C:\\p.json";
    report.exitCode = 3;
    Entry entry;
    entry.category = 2;
    entry.index = 3;
    entry.name = "Disable location tracking";
    entry.wanted = true;
    report.entries = {entry};
    EXPECT_EQ(
        runreport::reportText(report),
        "{\n"
        "  \"app\": \"Varnhold\",\n"
        "  \"version\": \"2.6.8\",\n"
        "  \"time\": \"2026-03-01 14:05:09\",\n"
        "  \"mode\": \"check\",\n"
        "  \"profile\": \"C:\\\\p.json\",\n"
        "  \"exitCode\": 3,\n"
        "  \"error\": null,\n"
        "  \"written\": 0,\n"
        "  \"failed\": 0,\n"
        "  \"unchanged\": 1,\n"
        "  \"differ\": 1,\n"
        "  \"tweaks\": [\n"
        "    {\"category\": 2, \"categoryName\": \"Privacy\", \"index\": 3, \"name\": \"Disable location "
        "tracking\", \"wanted\": true, \"before\": false, \"after\": false, \"result\": \"unchanged\"}\n"
        "  ]\n"
        "}\n");
}

// With --all-users the document names the run's other hives and each of their entries its hive;
// without it, neither appears.
TEST(RunReport, AllUsersRunsListTheHivesAndMarkTheirEntries) {
    runreport::Report report;
    report.mode = runreport::Mode::Apply;
    Entry own;
    own.category = 3;
    own.index = 1;
    own.name = "Disable transparency";
    own.wanted = true;
    own.after = true;
    own.result = Result::Written;
    Entry other = own;
    other.hive = "S-1-5-21-1-2-3-1001";
    report.entries = {own, other};
    report.entries = {own};
    const std::string plain = runreport::reportText(report);
    EXPECT_EQ(plain.find("hive"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("allUsers"), std::string::npos) << plain;
    report.entries = {own, other};
    EXPECT_NE(
        runreport::reportText(report).find("\"result\": \"written\", \"hive\": \"S-1-5-21-1-2-3-1001\"}"),
        std::string::npos);

    report.entries = {own, other};
    report.allUsers = true;
    report.hives = {{"S-1-5-21-1-2-3-1001", true}, {"Varnhold.DefaultUser", false}};
    const std::string text = runreport::reportText(report);
    EXPECT_NE(text.find("  \"hives\": [{\"hive\": \"S-1-5-21-1-2-3-1001\", \"loaded\": true}, "
                        "{\"hive\": \"Varnhold.DefaultUser\", \"loaded\": false}],\n"),
              std::string::npos)
        << text;
    const JsonValue root = parsed(text);
    EXPECT_TRUE(root.member("allUsers").boolean);
    EXPECT_EQ(root.member("hives").count(), 2u);
    EXPECT_TRUE(root.member("tweaks").item(0).member("hive").isNull());
    EXPECT_EQ(root.member("tweaks").item(1).member("hive").text, "S-1-5-21-1-2-3-1001");
    EXPECT_EQ(root.member("written").asInt64(-1), 2);

    report.hives.clear();
    EXPECT_NE(runreport::reportText(report).find("  \"hives\": [],\n"), std::string::npos);
}

TEST(RunReport, FieldsAndCountsReadBack) {
    runreport::Report report;
    report.version = "2.6.8";
    report.time = "t";
    report.mode = runreport::Mode::Restore;
    report.exitCode = 0;
    report.restored = 4;
    report.skipped = 3;
    report.error = "bad \"input\"";
    const auto make = [](int c, int i, bool hasWanted, bool wanted, bool after, Result result) {
        Entry e;
        e.category = c;
        e.index = i;
        e.name = "n" + std::to_string(c) + std::to_string(i);
        e.hasWanted = hasWanted;
        e.wanted = wanted;
        e.before = !after;
        e.after = after;
        e.result = result;
        return e;
    };
    report.entries = {
        make(0, 1, true, true, true, Result::Written), make(4, 0, true, true, false, Result::Failed),
        make(4, 1, true, false, false, Result::Failed), make(6, 7, true, false, true, Result::Unchanged),
        make(3, 2, false, false, true, Result::Written)}; // no wanted state: never "differs"
    const JsonValue root = parsed(runreport::reportText(report));
    EXPECT_EQ(root.member("mode").text, "restore");
    EXPECT_TRUE(root.member("profile").isNull());
    EXPECT_EQ(root.member("error").text, "bad \"input\"");
    EXPECT_EQ(root.member("restored").asInt64(-1), 4);
    EXPECT_EQ(root.member("skipped").asInt64(-1), 3);
    EXPECT_EQ(root.member("written").asInt64(-1), 2);
    EXPECT_EQ(root.member("failed").asInt64(-1), 2);
    EXPECT_EQ(root.member("unchanged").asInt64(-1), 1);
    EXPECT_EQ(root.member("differ").asInt64(-1), 2);
    const JsonValue& tweaks = root.member("tweaks");
    ASSERT_EQ(tweaks.count(), 5u);
    const char* results[] = {"written", "failed", "failed", "unchanged", "written"};
    for (std::size_t i = 0; i < 5; ++i) {
        const JsonValue& t = tweaks.item(i);
        const Entry& e = report.entries[i];
        EXPECT_EQ(t.member("category").asInt64(-1), e.category);
        EXPECT_EQ(t.member("categoryName").text, categoryLogName(e.category));
        EXPECT_EQ(t.member("index").asInt64(-1), e.index);
        EXPECT_EQ(t.member("name").text, e.name);
        if (e.hasWanted) {
            EXPECT_EQ(t.member("wanted").kind, JsonKind::Bool);
            EXPECT_EQ(t.member("wanted").boolean, e.wanted);
        } else {
            EXPECT_TRUE(t.member("wanted").isNull());
        }
        EXPECT_EQ(t.member("before").asBool(!e.before), e.before);
        EXPECT_EQ(t.member("after").asBool(!e.after), e.after);
        EXPECT_EQ(t.member("result").text, results[i]);
    }

    // Without a restore count, an error or entries: no "restored", null error, an empty list.
    runreport::Report empty;
    empty.mode = runreport::Mode::Apply;
    empty.profile = "p";
    const JsonValue bare = parsed(runreport::reportText(empty));
    EXPECT_TRUE(bare.member("restored").isNull());
    EXPECT_EQ(bare.members.count("restored"), 0u);
    EXPECT_EQ(bare.members.count("skipped"), 0u);
    EXPECT_TRUE(bare.member("error").isNull());
    EXPECT_EQ(bare.member("tweaks").kind, JsonKind::Array);
    EXPECT_EQ(bare.member("tweaks").count(), 0u);
    EXPECT_EQ(bare.member("mode").text, "apply");
}

// ---- Entries ----

TEST(RunReport, ApplyEntriesTellWrittenFailedAndUnchanged) {
    tweaks::ApplyItem privacy;
    privacy.category = 2;
    privacy.states = {1, 0, 1, 0};
    privacy.names = {tweak(2, 0).name, tweak(2, 1).name, tweak(2, 2).name, tweak(2, 3).name};
    tweaks::ApplyItem games; // a registry-file category whose batch failed
    games.category = 4;
    games.states = {1, 0};
    games.names = {tweak(4, 0).name, tweak(4, 1).name};
    // Before: 2/1 and 2/2 on. Failed: 2/3 and the whole batch of category 4.
    const TweakStateGrid before = grid({{2, 1}, {2, 2}, {4, 1}});
    const TweakStateGrid after = grid({{2, 0}, {2, 2}, {4, 1}});
    const TweakStateGrid failed = grid({{2, 3}, {4, 0}, {4, 1}});
    const std::vector<Entry> entries = runreport::applyEntries({privacy, games}, before, after, failed);
    struct Want {
        int category, index;
        bool wanted, before, after;
        Result result;
    };
    const Want want[] = {
        {2, 0, true, false, true, Result::Written},  // off -> on
        {2, 1, false, true, false, Result::Written}, // on -> off
        {2, 2, true, true, true, Result::Unchanged}, // already on
        {2, 3, false, false, false, Result::Failed}, // failed, though it already read as wanted
        {4, 0, true, false, false, Result::Failed},  {4, 1, false, true, true, Result::Failed},
    };
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        EXPECT_EQ(e.category, want[i].category) << i;
        EXPECT_EQ(e.index, want[i].index) << i;
        EXPECT_EQ(e.name, tweak(e.category, e.index).name) << i;
        EXPECT_TRUE(e.hasWanted);
        EXPECT_EQ(e.wanted, want[i].wanted) << i;
        EXPECT_EQ(e.before, want[i].before) << i;
        EXPECT_EQ(e.after, want[i].after) << i;
        EXPECT_EQ(e.result, want[i].result) << i;
    }
}

TEST(RunReport, RestoreEntriesAreTheTweaksThatMoved) {
    const TweakStateGrid before = grid({{0, 1}, {3, 4}, {6, 7}});
    const TweakStateGrid after = grid({{0, 1}, {1, 2}});
    const std::vector<Entry> entries = runreport::restoreEntries(before, after);
    ASSERT_EQ(entries.size(), 3u);
    const int expected[][3] = {{1, 2, 1}, {3, 4, 0}, {6, 7, 0}}; // category, index, after
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].category, expected[i][0]);
        EXPECT_EQ(entries[i].index, expected[i][1]);
        EXPECT_EQ(entries[i].after, expected[i][2] != 0);
        EXPECT_EQ(entries[i].before, expected[i][2] == 0);
        EXPECT_FALSE(entries[i].hasWanted);
        EXPECT_EQ(entries[i].result, Result::Written);
        EXPECT_EQ(entries[i].name, tweak(expected[i][0], expected[i][1]).name);
    }
    EXPECT_TRUE(runreport::restoreEntries(before, before).empty());
}

// ---- The check's comparison ----

TEST(ProfileCheck, ComparesEveryNamedTweakOnOrOff) {
    // Category 1 lists three (one off that reads on), category 5 one, category 3 ten elements
    // (eight checked). "7", "network", a non-array and an empty array name nothing.
    const JsonValue root = parsed(R"({"tweaks": {"1": [1, 0, 0], "5": [1], "3": [0,0,0,0,0,0,0,1,1,1],
                                      "7": [1], "network": [1], "2": {"0": 1}, "4": []}})");
    const TweakStateGrid probed = grid({{1, 0}, {1, 2}, {3, 7}, {0, 0}, {2, 0}});
    const profilecheck::Outcome outcome = profilecheck::compareProfile(root.member("tweaks"), probed);
    ASSERT_EQ(outcome.items.size(), 3u + 8u + 1u);
    EXPECT_EQ(outcome.differ, 2); // 1/2 reads on but is wanted off; 5/0 is wanted on and reads off
    std::vector<std::pair<int, int>> differing;
    for (const profilecheck::Item& item : outcome.items)
        if (item.differs()) differing.emplace_back(item.category, item.index);
    EXPECT_EQ(differing, (std::vector<std::pair<int, int>>{{1, 2}, {5, 0}}));
    // Category order, then tweak order; the states as the profile and the probe give them.
    EXPECT_EQ(outcome.items[0].category, 1);
    EXPECT_TRUE(outcome.items[0].wanted && outcome.items[0].found);
    EXPECT_EQ(outcome.items[3].category, 3);
    EXPECT_EQ(outcome.items[10].index, 7);
    EXPECT_TRUE(outcome.items[10].wanted && outcome.items[10].found);
    EXPECT_EQ(outcome.items[11].category, 5);

    const std::vector<Entry> entries = runreport::checkEntries(outcome);
    ASSERT_EQ(entries.size(), outcome.items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].result, Result::Unchanged);
        EXPECT_EQ(entries[i].before, outcome.items[i].found);
        EXPECT_EQ(entries[i].after, outcome.items[i].found);
        EXPECT_EQ(entries[i].wanted, outcome.items[i].wanted);
        EXPECT_EQ(entries[i].name, tweak(entries[i].category, entries[i].index).name);
    }
}

TEST(ProfileCheck, ElementRulesMatchTheApply) {
    // true is off, 2 on, 0.9 off, "1" on, "0" off, -1 on, "x" off, "7abc" on.
    const JsonValue root = parsed(R"({"tweaks": {"0": [true, 2, 0.9, "1", "0", -1, "x", "7abc"]}})");
    const profilecheck::Outcome outcome =
        profilecheck::compareProfile(root.member("tweaks"), TweakStateGrid{});
    ASSERT_EQ(outcome.items.size(), 8u);
    const bool wanted[] = {false, true, false, true, false, true, false, true};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(outcome.items[i].wanted, wanted[i]) << i;
    EXPECT_EQ(outcome.differ, 4);
    EXPECT_TRUE(profilecheck::compareProfile(parsed(R"({})"), TweakStateGrid{}).items.empty());
}

TEST(ProfileCheck, HistoryLine) {
    EXPECT_EQ(profilecheck::checkLine("2026-03-01 14:05:09", 0),
              "[2026-03-01 14:05:09] CLI check, 0 differ\n");
    EXPECT_EQ(profilecheck::checkLine("x", 12), "[x] CLI check, 12 differ\n");
}

} // namespace
