/*
 * Checks the removal of preinstalled Windows packages in layers: the package table and the
 * PowerShell lines built from it, the reading of PowerShell's output, the removal operations, and
 * the model that runs them as background jobs. Packages are addressed by their row in the table
 * throughout. The fake system notes its calls as strings such as "remove 4", so comparing its log
 * proves both what ran and in which order. Model tests start a job, call settle to bring its
 * result in, and then look at the events and the shown rows. Where the state during a run matters,
 * hold is called before the start and release before settle.
 */
#include "fake_debloat_system.h"
#include "support/jobs.h"
#include "tools/debloat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using testfake::settle;
using tools::DebloatEvent;
using tools::InstalledPackages;
using Log = std::vector<std::string>;
using Rows = std::vector<int>;

// ---------------------------------------------------------------------------------------------
// The table and the command lines

TEST(DebloatTable, TwentyPackagesInOrder) {
    // The order matters as much as the names, because a row number is what selections, removals
    // and events carry: row 0 is Microsoft.BingNews and row 17 is MicrosoftTeams. A package put in
    // the middle would shift the meaning of the rows after it, here and in the tests below.
    const char* names[] = {"Microsoft.BingNews",
                           "Microsoft.BingWeather",
                           "Microsoft.GetHelp",
                           "Microsoft.Getstarted",
                           "Microsoft.MicrosoftOfficeHub",
                           "Microsoft.MicrosoftSolitaireCollection",
                           "Microsoft.People",
                           "Microsoft.SkypeApp",
                           "Microsoft.Todos",
                           "Microsoft.WindowsFeedbackHub",
                           "Microsoft.YourPhone",
                           "Microsoft.ZuneMusic",
                           "Microsoft.ZuneVideo",
                           "Clipchamp.Clipchamp",
                           "Microsoft.MixedReality.Portal",
                           "Microsoft.Microsoft3DViewer",
                           "Microsoft.549981C3F5F10",
                           "MicrosoftTeams",
                           "Microsoft.PowerAutomateDesktop",
                           "Microsoft.WindowsMaps"};
    const char* displayNames[] = {"Microsoft News", "Weather",    "Get Help",
                                  "Tips",           "Office hub", "Solitaire Collection",
                                  "People",         "Skype",      "Microsoft To Do",
                                  "Feedback Hub",   "Phone Link", "Groove / Media Player",
                                  "Movies & TV",    "Clipchamp",  "Mixed Reality Portal",
                                  "3D Viewer",      "Cortana",    "Teams (personal)",
                                  "Power Automate", "Maps"};
    const tools::DebloatTable& table = tools::debloatTable();
    // The loop below indexes the table, so a wrong size has to end the test here.
    ASSERT_EQ(table.size(), 20u);
    std::set<std::string> lowered;
    for (int i = 0; i < tools::debloatPackageCount; ++i) {
        EXPECT_STREQ(table[static_cast<std::size_t>(i)].name, names[i]) << i;
        EXPECT_STREQ(table[static_cast<std::size_t>(i)].displayName, displayNames[i]) << i;
        // Only characters that are safe inside the single-quoted PowerShell name.
        for (const char c : std::string(names[i]))
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.')
                << names[i];
        // Collects the names in lower case, the form in which installed packages are compared. If
        // two rows differed in case alone, the set would end up smaller than 20 and both rows
        // would match the same installed package.
        lowered.insert(tools::lowerPackageName(i));
    }
    EXPECT_EQ(lowered.size(), 20u);
    EXPECT_EQ(tools::lowerPackageName(0), "microsoft.bingnews");
    EXPECT_EQ(tools::lowerPackageName(16), "microsoft.549981c3f5f10");
}

// A row outside 0 to 19 is moved to the nearest end, so -5 reads row 0 and 64 reads row 19. That
// holds for looking up names and building commands; removePackage and the model turn such rows
// away instead.
TEST(DebloatTable, LookupsClampTheRow) {
    const struct {
        int row;
        int clamped;
    } cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {13, 13}, {19, 19}, {20, 19}, {64, 19}};
    for (const auto& c : cases) {
        // Compares addresses, so the lookup has to hand out the table's own element and not a copy
        // of it.
        EXPECT_EQ(&tools::debloatPackage(c.row), &tools::debloatTable()[static_cast<std::size_t>(c.clamped)])
            << c.row;
        EXPECT_EQ(tools::packageRemovalCommand(c.row), tools::packageRemovalCommand(c.clamped)) << c.row;
    }
}

TEST(DebloatCommands, PowerShellPipelinesWithTheTableName) {
    // The pipeline stands in double quotes as the one argument of -Command, which is why the
    // package name inside it uses single quotes.
    EXPECT_EQ(tools::packageListCommand(), L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "
                                           L"\"Get-AppxPackage | ForEach-Object { $_.Name }\"");
    // SilentlyContinue keeps errors out of the output, so this command does not show whether the
    // package went. The check command below finds that out by printing the name if the package is
    // still there.
    EXPECT_EQ(tools::packageRemovalCommand(0),
              L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-AppxPackage -Name "
              L"'Microsoft.BingNews' | Remove-AppxPackage -ErrorAction SilentlyContinue\"");
    EXPECT_EQ(tools::packageCheckCommand(17), L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "
                                              L"\"Get-AppxPackage -Name 'MicrosoftTeams' | ForEach-Object { "
                                              L"$_.Name }\"");
    EXPECT_EQ(tools::packageListLimitMs, 60000u);
    EXPECT_EQ(tools::packageRemovalLimitMs, 120000u);
    EXPECT_EQ(tools::packageCheckLimitMs, 60000u);
}

// ---------------------------------------------------------------------------------------------
// Reading PowerShell's output

TEST(DebloatOutput, TheListIsReadLineByLineInLowerCase) {
    // A line loses its trailing spaces and CRs, is put in lower case, and is dropped if nothing is
    // left. A trailing tab is not stripped: "  x\t\r\n" gives "  x\t". Names that become equal in
    // lower case end up as one entry.
    const struct {
        const char* what;
        std::string output;
        InstalledPackages installed;
    } cases[] = {
        {"empty", "", {}},
        {"only line ends", "\r\n\r\n\n", {}},
        {"CR LF lines",
         "Microsoft.BingNews\r\nMicrosoft.Todos\r\n",
         {"microsoft.bingnews", "microsoft.todos"}},
        {"LF only, no last line end", "A.B\nC.D", {"a.b", "c.d"}},
        {"trailing spaces and CRs go", "Microsoft.People  \r\r\n", {"microsoft.people"}},
        {"leading blanks and tabs stay", "  x\t\r\n", {"  x\t"}},
        {"duplicates in any case", "MicrosoftTeams\r\nmicrosoftteams\r\nMICROSOFTTEAMS", {"microsoftteams"}},
        {"blank lines dropped", "a\r\n   \r\n\r\nb\r\n", {"a", "b"}},
        {"non-ASCII bytes kept as they are", "\xC3\x89tude\r\n", {"\xC3\x89tude"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::parseInstalledPackages(c.output), c.installed) << c.what;
}

TEST(DebloatOutput, TheCheckNamesAPackageWhenAnythingButBlanksIsPrinted) {
    // Space, tab, CR and LF count as blank and nothing else does, so a vertical tab or a zero byte
    // already means that the package is still installed. The zero byte is built with a count
    // because a literal holding it would turn into an empty string.
    const struct {
        std::string output;
        bool names;
    } cases[] = {{"", false},
                 {" ", false},
                 {"\r\n", false},
                 {"\t \r\n\n", false},
                 {"x", true},
                 {" \r\nx", true},
                 {"Microsoft.Todos\r\n", true},
                 {std::string(1, '\0'), true},
                 {"\v", true}};
    for (const auto& c : cases) EXPECT_EQ(tools::checkOutputNamesPackage(c.output), c.names) << c.output;
}

// ---------------------------------------------------------------------------------------------
// The operations over a recording system

TEST(DebloatOperations, RemovalRunsEachPipelineThenOneListing) {
    testfake::DebloatSystem system;
    // Row 1 is installed but not asked for. It has to be untouched by the run and still turn up in
    // the final listing.
    for (const int row : {1, 4, 9, 13}) system.installRow(row);
    system.refuseRemoval(9);
    const tools::DebloatResult result = tools::removePackages(system, Rows{4, 9, 13});
    // Each removal is checked before the next one starts, and a refusal at row 9 does not stop row
    // 13. The listing comes last so that it shows the state after all three.
    EXPECT_EQ(system.log(),
              (Log{"remove 4", "check 4", "remove 9", "check 9", "remove 13", "check 13", "list"}));
    EXPECT_TRUE(result.removal);
    EXPECT_EQ(result.removed, (Rows{4, 13}));
    EXPECT_EQ(result.stillInstalled, (Rows{9}));
    EXPECT_EQ(result.installed, (InstalledPackages{"microsoft.bingweather", "microsoft.windowsfeedbackhub"}));
}

TEST(DebloatOperations, ASinglePackageLeavesTheSetAloneWhenItStays) {
    testfake::DebloatSystem system;
    system.installRow(7);
    system.refuseRemoval(7);
    // "other" belongs to no row. It has to survive both outcomes, which shows that a removal takes
    // out its own name and leaves the rest of the set.
    InstalledPackages installed{"microsoft.skypeapp", "other"};
    EXPECT_FALSE(tools::removePackage(system, 7, installed));
    EXPECT_EQ(installed, (InstalledPackages{"microsoft.skypeapp", "other"}));

    // A second system is needed because the first one goes on refusing row 7. The package is
    // installed here in capitals, yet the entry erased from the set is the lower-case one.
    testfake::DebloatSystem fresh;
    fresh.install("MICROSOFT.SKYPEAPP");
    EXPECT_TRUE(tools::removePackage(fresh, 7, installed));
    EXPECT_EQ(installed, (InstalledPackages{"other"}));
    EXPECT_TRUE(fresh.packages().empty());

    // Rows outside the table run nothing.
    fresh.clearLog();
    // The result is false for a row outside the table just as for a package that stays, so the
    // empty log is what shows that no command ran. Clamping would have removed row 19 or row 0
    // here.
    EXPECT_FALSE(tools::removePackage(fresh, 20, installed));
    EXPECT_FALSE(tools::removePackage(fresh, -1, installed));
    EXPECT_TRUE(fresh.log().empty());
}

// ---------------------------------------------------------------------------------------------
// The model

class DebloatModelTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed. The release has to come first: a job still held in
    // the fake could not finish, and shutdown would use up its ten seconds waiting for it.
    ~DebloatModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    testfake::DebloatSystem system;
    jobs::JobService service;
    // Declared last because it is built from the two members above; it is therefore also destroyed
    // before them.
    tools::DebloatModel model{system, service};
};

TEST_F(DebloatModelTest, InstalledNamesAreComparedCaseInsensitively) {
    system.install("microsoft.bingnews");
    system.install("MICROSOFT.ZUNEVIDEO");
    system.install("Microsoft.WindowsMaps");
    // Installed but without a row, so it must not show up in shownRows.
    system.install("Contoso.NotInTheTable");
    model.refreshOnce();
    EXPECT_TRUE(model.running());
    settle(model);
    ASSERT_TRUE(model.listKnown());
    EXPECT_TRUE(model.isPackageInstalled(0));
    EXPECT_TRUE(model.isPackageInstalled(12));
    EXPECT_TRUE(model.isPackageInstalled(19));
    EXPECT_FALSE(model.isPackageInstalled(1));
    // Rows outside the table count as not installed. If they were clamped, row 20 would answer for
    // row 19, which is installed here.
    EXPECT_FALSE(model.isPackageInstalled(20));
    EXPECT_FALSE(model.isPackageInstalled(-1));
    EXPECT_EQ(model.shownRows(), (Rows{0, 12, 19}));
}

TEST_F(DebloatModelTest, TheFirstListingStartsOnceAndOneJobRunsAtATime) {
    system.installRow(3);
    // Holding before the first start keeps the listing from finishing early, so the checks up to
    // the release do not depend on timing.
    system.hold();
    model.refreshOnce();
    model.refreshOnce();
    EXPECT_TRUE(model.running());
    EXPECT_FALSE(model.removing());
    // Tells "not listed yet" apart from "nothing installed"; shownRows is empty in both cases.
    EXPECT_FALSE(model.listKnown());
    EXPECT_FALSE(model.startPackageRefresh());
    // A start during a run is refused and not queued: the log further down holds a single "list"
    // and no removal.
    EXPECT_FALSE(model.startPackageRemoval({3}));
    EXPECT_TRUE(model.shownRows().empty());
    system.release();
    // A listing brings no event. Events report the end of a removal run.
    EXPECT_TRUE(settle(model).empty());
    EXPECT_EQ(system.log(), (Log{"list"}));
    EXPECT_EQ(model.shownRows(), (Rows{3}));
    // The first draw's listing does not come again; Refresh does.
    model.refreshOnce();
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(model.startPackageRefresh());
    settle(model);
    EXPECT_EQ(system.log(), (Log{"list", "list"}));
}

TEST_F(DebloatModelTest, TwoCheckedRowsAreRemovedInTableOrderThenOneListing) {
    for (const int row : {2, 5, 8, 15}) system.installRow(row);
    model.refreshOnce();
    settle(model);
    // Checked in the opposite order; a flag on a row that is not shown does not count.
    *model.selection(15) = true;
    *model.selection(5) = true;
    *model.selection(11) = true;
    EXPECT_EQ(model.selectionCount(), 2);
    EXPECT_EQ(model.selectedShownRows(), (Rows{5, 15}));
    // Drops the "list" of the first refresh, so the log compared below belongs to the removal run
    // alone.
    system.clearLog();

    system.hold();
    ASSERT_TRUE(model.startPackageRemoval(model.selectedShownRows()));
    EXPECT_TRUE(model.running());
    EXPECT_TRUE(model.removing());
    EXPECT_FALSE(model.startPackageRefresh());
    // The list stays as it was until the run is back.
    EXPECT_EQ(model.shownRows(), (Rows{2, 5, 8, 15}));
    system.release();
    const std::vector<DebloatEvent> events = settle(model);
    EXPECT_EQ(system.log(), (Log{"remove 5", "check 5", "remove 15", "check 15", "list"}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].removed, (Rows{5, 15}));
    EXPECT_TRUE(events[0].stillInstalled.empty());
    // The shown rows now come from the listing that ended the run: 2, 5, 8 and 15 without 5 and
    // 15.
    EXPECT_EQ(model.shownRows(), (Rows{2, 8}));
    // Every selection flag is cleared, shown or not.
    for (int row = 0; row < tools::debloatPackageCount; ++row) EXPECT_FALSE(model.selected(row)) << row;
    EXPECT_EQ(model.selectionCount(), 0);
    EXPECT_FALSE(model.removing());
}

TEST_F(DebloatModelTest, APackageThatStaysIsStillListedAndTheRunStillEnds) {
    for (const int row : {0, 6}) system.installRow(row);
    system.refuseRemoval(6);
    model.refreshOnce();
    settle(model);
    // Rows 25 and -3 are left out, not clamped; otherwise the run would also go for row 19 and try
    // row 0 a second time.
    ASSERT_TRUE(model.startPackageRemoval({0, 6, 25, -3}));
    const std::vector<DebloatEvent> events = settle(model);
    ASSERT_EQ(events.size(), 1u);
    // One event covers the whole run and sorts its rows into removed and still installed. A
    // package that stays does not keep the run from ending.
    EXPECT_EQ(events[0], (DebloatEvent{DebloatEvent::Kind::RemovalFinished, {0}, {6}}));
    EXPECT_EQ(model.shownRows(), (Rows{6}));
    // Rows outside the table never reached the system.
    EXPECT_EQ(system.log(), (Log{"list", "remove 0", "check 0", "remove 6", "check 6", "list"}));
}

TEST_F(DebloatModelTest, AFailedListingLeavesNothingToShow) {
    system.installRow(1);
    model.refreshOnce();
    settle(model);
    ASSERT_EQ(model.shownRows(), (Rows{1}));
    // PowerShell printed nothing (it failed or is missing): an empty set.
    system.setListOutput("");
    ASSERT_TRUE(model.startPackageRefresh());
    EXPECT_TRUE(settle(model).empty());
    // An empty answer is still an answer, so the list counts as known.
    EXPECT_TRUE(model.listKnown());
    EXPECT_TRUE(model.installed().empty());
    EXPECT_TRUE(model.shownRows().empty());
}

TEST_F(DebloatModelTest, SelectionsOutsideTheTableAreRefused) {
    // The pointer leads to the row's flag and is null outside the table, so a caller has to check
    // it before writing. Rows 19 and 20 are the two sides of that limit.
    EXPECT_EQ(model.selection(-1), nullptr);
    EXPECT_EQ(model.selection(20), nullptr);
    ASSERT_NE(model.selection(19), nullptr);
    EXPECT_FALSE(model.selected(20));
}

TEST(DebloatModelShutdown, AJobRefusedAtShutdownStillEndsTheRun) {
    testfake::DebloatSystem system;
    jobs::JobService service;
    // Shut down before the model exists, so the job behind the removal cannot run. The start still
    // returns true and the run still ends with its one event; a run left open would make the model
    // refuse further refreshes and removals.
    service.shutdown(std::chrono::milliseconds(1000));
    tools::DebloatModel model(system, service);
    ASSERT_TRUE(model.startPackageRemoval({0}));
    const std::vector<DebloatEvent> events = settle(model);
    EXPECT_FALSE(model.running());
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(system.log().empty());
}

} // namespace
