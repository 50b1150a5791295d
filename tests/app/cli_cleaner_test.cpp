/*
 * Drives the cleaner's command line from argument list to exit code, with fakes in place of the
 * disk and the report file. parseArguments turns the words into a Request, and runRequest checks
 * it, scans, cleans what is above the threshold and writes history and report. FakeCleaner hands
 * out the sizes and results a test set beforehand and logs the calls, so the tests can check what
 * was done, in what order, and above all what was not done.
 */
#include "app/cli_cleaner.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakeReport : cli::ReportFile {
    bool writable = true;
    std::vector<std::wstring> prepared;
    std::vector<std::string> committed;
    bool prepare(const std::wstring& path) noexcept override {
        prepared.push_back(path);
        return writable;
    }
    bool commit(const std::string& text) noexcept override {
        committed.push_back(text);
        return true;
    }
    void discard() noexcept override {}
};

// Sizes to report per category; what was scanned and cleaned, in call order.
struct FakeCleaner : clicleaner::System {
    // Indexed by category number. An entry is the megabytes found and the number of refused
    // folders, so {0.25, 1} is a quarter megabyte with one folder refused.
    cleaner::ScanReport sizes = cleaner::ScanReport(cleaner::categoryCount);
    // Also by category number: megabytes freed, then files deleted and files left, then refused
    // folders.
    std::vector<cleaner::CleanResult> cleanResults =
        std::vector<cleaner::CleanResult>(cleaner::categoryCount);
    std::vector<cleaner::Selection> scans;
    std::vector<int> cleaned;
    std::vector<double> recorded;
    std::string history;

    // Unticked categories come back as empty entries even when sizes has a value for them, so a
    // wrong selection shows up in the totals as well as in scans.
    cleaner::ScanReport scan(const cleaner::Selection& ticks) noexcept override {
        scans.push_back(ticks);
        cleaner::ScanReport out(cleaner::categoryCount);
        for (int i = 0; i < cleaner::categoryCount; ++i)
            if (ticks[static_cast<std::size_t>(i)])
                out[static_cast<std::size_t>(i)] = sizes[static_cast<std::size_t>(i)];
        return out;
    }
    cleaner::CleanResult clean(int category) noexcept override {
        cleaned.push_back(category);
        return cleanResults[static_cast<std::size_t>(category)];
    }
    void recordFreed(double megabytes) noexcept override { recorded.push_back(megabytes); }
    // Fixed, so a history line can be compared as whole text.
    std::string timeStamp() noexcept override { return "2026-03-01 14:05:09"; }
    bool appendHistory(const std::string& text) noexcept override {
        history += text;
        return true;
    }
};

// Puts the program name first, as parseArguments is given the full argument list.
std::vector<std::wstring> args(std::initializer_list<const wchar_t*> list) {
    std::vector<std::wstring> out{L"Varnhold.exe"};
    for (const wchar_t* a : list) out.emplace_back(a);
    return out;
}

cleaner::Selection only(std::initializer_list<int> numbers) {
    cleaner::Selection s{};
    for (int n : numbers) s[static_cast<std::size_t>(n)] = true;
    return s;
}

TEST(CliCleanerArguments, ModesAndOptions) {
    struct Case {
        std::vector<std::wstring> arguments;
        clicleaner::Mode mode;
        std::wstring categories;
        std::wstring report;
        bool allUsers;
    };
    // Only the words are sorted here: categories stays raw text until runRequest, and the switches
    // are case-sensitive, so --Scan leaves the mode at None while the --categories after it is
    // still picked up.
    const Case cases[] = {
        {args({L"--scan"}), clicleaner::Mode::Scan, L"", L"", false},
        {args({L"--clean", L"--categories", L"0,2", L"--report", L"r.json"}), clicleaner::Mode::Clean, L"0,2",
         L"r.json", false},
        // --clean wins over --scan in either order.
        {args({L"--scan", L"--clean"}), clicleaner::Mode::Clean, L"", L"", false},
        {args({L"--clean", L"--scan"}), clicleaner::Mode::Clean, L"", L"", false},
        // A later list replaces an earlier one; a switch with no value at the end is ignored.
        {args({L"--scan", L"--categories", L"1", L"--categories", L"4", L"--report"}), clicleaner::Mode::Scan,
         L"4", L"", false},
        {args({L"--Scan", L"--categories", L"1"}), clicleaner::Mode::None, L"1", L"", false},
        {args({L"--all-users", L"--clean"}), clicleaner::Mode::Clean, L"", L"", true},
    };
    for (const Case& c : cases) {
        const clicleaner::Request r = clicleaner::parseArguments(c.arguments);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.categories, c.categories);
        EXPECT_EQ(r.reportPath, c.report);
        EXPECT_EQ(r.allUsers, c.allUsers);
    }
}

TEST(CliCleanerArguments, CategoryLists) {
    struct Case {
        const wchar_t* text;
        bool ok;
        cleaner::Selection picked;
    };
    const Case cases[] = {
        {L"0,2,4", true, only({0, 2, 4})},
        {L"9", true, only({9})},
        {L"3,3", true, only({3})},
        {L"", false, {}},
        {L"10", false, {}},
        {L"0,,2", false, {}},
        {L"0,", false, {}},
        {L"-1", false, {}},
        {L"0, 2", false, {}},
        {L"a", false, {}},
        {L"0;2", false, {}},
    };
    for (const Case& c : cases) {
        // The 7 set beforehand proves both outcomes: a good list replaces the old selection, so
        // "0,2,4" ends without 7, and a bad one leaves it untouched.
        cleaner::Selection out = only({7});
        EXPECT_EQ(clicleaner::parseCategories(c.text, out), c.ok)
            << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(out, c.ok ? c.picked : only({7}));
    }
    // Categories 3 and 8 are off by default, which leaves eight of the ten.
    EXPECT_EQ(clicleaner::defaultSelection(), only({0, 1, 2, 4, 5, 6, 7, 9}));
}

TEST(CliCleanerRun, NotACleanerRequest) {
    FakeCleaner system;
    // A marker value: when runRequest returns false it must leave code alone.
    int code = 77;
    EXPECT_FALSE(clicleaner::runRequest(clicleaner::parseArguments(args({L"--report", L"r.json"})), system,
                                        code, nullptr));
    EXPECT_EQ(code, 77);
    EXPECT_TRUE(system.scans.empty());
}

TEST(CliCleanerRun, ScanMeasuresTheDefaultTicksAndDeletesNothing) {
    FakeCleaner system;
    system.sizes[0] = {12.5, 0};
    system.sizes[3] = {99.0, 0}; // not a default tick
    system.sizes[4] = {0.25, 1};
    FakeReport report;
    int code = -1;
    ASSERT_TRUE(clicleaner::runRequest(
        clicleaner::parseArguments(args({L"--scan", L"--report", L"out.json"})), system, code, &report));
    EXPECT_EQ(code, clicleaner::exitDone);
    ASSERT_EQ(system.scans.size(), 1u);
    EXPECT_EQ(system.scans[0], clicleaner::defaultSelection());
    EXPECT_TRUE(system.cleaned.empty());
    EXPECT_TRUE(system.recorded.empty());
    // 12.5 + 0.25 = 12.750; had category 3 been scanned, the total would be 111.750.
    EXPECT_EQ(system.history, "[2026-03-01 14:05:09] CLI scan, 8 categories, 12.750 MB found, 1 refused\n");

    ASSERT_EQ(report.committed.size(), 1u);
    JsonValue root;
    ASSERT_TRUE(parseJson(report.committed[0], root)) << report.committed[0];
    EXPECT_EQ(root.member("mode").asString(), "scan");
    // The fallback of -1 makes a missing member fail instead of passing as 0; asBool gets the
    // opposite of the wanted value for the same reason.
    EXPECT_EQ(root.member("exitCode").asInt64(-1), 0);
    EXPECT_TRUE(root.member("error").isNull());
    EXPECT_DOUBLE_EQ(root.member("foundMB").number, 12.75);
    const JsonValue& list = root.member("categories");
    ASSERT_EQ(list.count(), 8u);
    EXPECT_EQ(list.item(0).member("name").asString(), "Temporary files");
    EXPECT_DOUBLE_EQ(list.item(0).member("foundMB").number, 12.5);
    EXPECT_FALSE(list.item(0).member("cleaned").asBool(true));
    // The list holds only scanned categories in number order, 0, 1, 2, 4 and so on, so position 3
    // is category 4.
    EXPECT_EQ(list.item(3).member("category").asInt64(-1), 4);
    EXPECT_EQ(list.item(3).member("refusedFolders").asInt64(-1), 1);
    for (std::size_t i = 0; i < list.count(); ++i) EXPECT_NE(list.item(i).member("category").asInt64(), 3);
}

TEST(CliCleanerRun, CleanWalksOnlyListedCategoriesAboveHalfAMegabyte) {
    FakeCleaner system;
    system.sizes[0] = {10.0, 0};
    system.sizes[2] = {0.5, 0}; // the page's threshold: not cleaned
    system.sizes[4] = {3.0, 2};
    system.sizes[5] = {50.0, 0}; // not listed
    system.cleanResults[0] = {9.0, {4, 1}, 0};
    system.cleanResults[4] = {3.0, {2, 0}, 2};
    FakeReport report;
    int code = -1;
    ASSERT_TRUE(clicleaner::runRequest(
        clicleaner::parseArguments(args({L"--clean", L"--categories", L"4,0,2", L"--report", L"o.json"})),
        system, code, &report));
    EXPECT_EQ(code, clicleaner::exitFilesLeft); // one file of category 0 stayed
    EXPECT_EQ(system.scans.at(0), only({0, 2, 4}));
    // Cleaning follows category order, not the typed order 4,0,2.
    EXPECT_EQ(system.cleaned, (std::vector<int>{0, 4}));
    // Freed space is recorded once for the whole run, 9 + 3 = 12 MB, not once per category.
    ASSERT_EQ(system.recorded.size(), 1u);
    EXPECT_DOUBLE_EQ(system.recorded[0], 12.0);
    // Found covers all three listed categories, 10 + 0.5 + 3 = 13.5, though only two were cleaned.
    // Category 4 refuses 2 folders in the scan and 2 in the clean, yet the line says 2: the two
    // counts are not added.
    EXPECT_EQ(system.history,
              "[2026-03-01 14:05:09] CLI clean, 3 categories, 13.500 MB found, 12.000 MB freed, "
              "6 files deleted, 1 left, 2 refused\n");

    JsonValue root;
    ASSERT_TRUE(parseJson(report.committed.at(0), root));
    EXPECT_EQ(root.member("mode").asString(), "clean");
    EXPECT_EQ(root.member("exitCode").asInt64(-1), 2);
    EXPECT_EQ(root.member("filesDeleted").asInt64(-1), 6);
    EXPECT_EQ(root.member("filesLeft").asInt64(-1), 1);
    const JsonValue& list = root.member("categories");
    ASSERT_EQ(list.count(), 3u);
    struct Want {
        int category;
        double found;
        bool cleaned;
        double freed;
        int deleted, left, refused;
    };
    // Category 2 keeps its place in the report although it was skipped, with cleaned false and
    // zeros, so a reader can see what was measured but left.
    const Want want[] = {
        {0, 10.0, true, 9.0, 4, 1, 0}, {2, 0.5, false, 0.0, 0, 0, 0}, {4, 3.0, true, 3.0, 2, 0, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        const JsonValue& c = list.item(i);
        EXPECT_EQ(c.member("category").asInt64(-1), want[i].category);
        EXPECT_DOUBLE_EQ(c.member("foundMB").number, want[i].found);
        EXPECT_EQ(c.member("cleaned").asBool(!want[i].cleaned), want[i].cleaned);
        EXPECT_DOUBLE_EQ(c.member("freedMB").number, want[i].freed);
        EXPECT_EQ(c.member("filesDeleted").asInt64(-1), want[i].deleted);
        EXPECT_EQ(c.member("filesLeft").asInt64(-1), want[i].left);
        EXPECT_EQ(c.member("refusedFolders").asInt64(-1), want[i].refused);
    }
}

// No file is left, so the exit code is 0. The null report shows that cleaning does not need one.
TEST(CliCleanerRun, CleanWithEverythingDeletedExitsZero) {
    FakeCleaner system;
    system.sizes[7] = {2.0, 0};
    system.cleanResults[7] = {2.0, {3, 0}, 0};
    int code = -1;
    ASSERT_TRUE(clicleaner::runRequest(clicleaner::parseArguments(args({L"--clean", L"--categories", L"7"})),
                                       system, code, nullptr));
    EXPECT_EQ(code, clicleaner::exitDone);
    EXPECT_EQ(system.cleaned, (std::vector<int>{7}));
}

// Bad input: exit 1, nothing measured, cleaned or logged; the report says why when it can be written.
TEST(CliCleanerRun, BadInputTouchesNothing) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool writable;
        const char* error; // null: no report at all
    };
    // One bad number spoils the whole list: "0,12" does not clean category 0. The last row is a
    // valid request whose report cannot be written, which is found out before any file is deleted.
    const Case cases[] = {
        {args({L"--clean", L"--categories", L"0,12", L"--report", L"o.json"}), true,
         "unknown category list \"0,12\" (numbers 0 to 9, separated by commas); nothing was deleted"},
        {args({L"--scan", L"--categories", L"x", L"--report", L"o.json"}), true,
         "unknown category list \"x\" (numbers 0 to 9, separated by commas); nothing was deleted"},
        {args({L"--clean", L"--all-users", L"--report", L"o.json"}), true, clicleaner::allUsersRefused},
        {args({L"--clean", L"--report", L"C:\\no\\such\\folder\\o.json"}), false, nullptr},
    };
    for (const Case& c : cases) {
        FakeCleaner system;
        // Gives category 0 enough to be cleaned, so a run that went ahead by mistake would show up
        // in cleaned.
        system.sizes[0] = {10.0, 0};
        FakeReport report;
        report.writable = c.writable;
        int code = -1;
        ASSERT_TRUE(clicleaner::runRequest(clicleaner::parseArguments(c.arguments), system, code, &report));
        EXPECT_EQ(code, clicleaner::exitBadInput);
        EXPECT_TRUE(system.scans.empty());
        EXPECT_TRUE(system.cleaned.empty());
        EXPECT_TRUE(system.recorded.empty());
        EXPECT_EQ(system.history, "");
        // With nowhere to write, the exit code is the only sign of the failure.
        if (!c.error) {
            EXPECT_TRUE(report.committed.empty());
            continue;
        }
        JsonValue root;
        ASSERT_EQ(report.committed.size(), 1u);
        ASSERT_TRUE(parseJson(report.committed[0], root));
        EXPECT_EQ(root.member("error").asString(), c.error);
        EXPECT_EQ(root.member("exitCode").asInt64(-1), 1);
        EXPECT_EQ(root.member("categories").count(), 0u);
    }
}

// The switch is refused only together with --clean, where files would be deleted; a scan goes
// ahead and exits with exitDone.
TEST(CliCleanerRun, AllUsersWithScanMeasuresTheRunningAccount) {
    FakeCleaner system;
    int code = -1;
    ASSERT_TRUE(clicleaner::runRequest(clicleaner::parseArguments(args({L"--scan", L"--all-users"})), system,
                                       code, nullptr));
    EXPECT_EQ(code, clicleaner::exitDone);
    EXPECT_EQ(system.scans.size(), 1u);
}

} // namespace
