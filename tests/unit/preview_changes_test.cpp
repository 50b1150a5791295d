// The list of what an apply run would change: which tweaks it names, the rows of each kind of
// write (DWORD and text values, deleted values and keys, commands, registry-file values) with the
// current value read from a fake registry and the new one from the write tables, the value texts,
// and the preview model that reads the list on a job whenever what is asked changes.
#include "tweaks/preview_changes.h"

#include "tweaks/catalogue.h"
#include "tweaks/tweak_rows.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tweaks::PreviewRowKind;

// Short names for the two registry roots; rows show them as HKCU and HKLM.
constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;

// One row as the page shows it: what, current text, new text.
struct Shown {
    // The full path as displayed: root, key and value name for a value, the key alone for a key
    // deletion, or the command line.
    std::string target;
    std::string current;
    std::string next;
    bool operator==(const Shown&) const = default;
};

// Makes a failed comparison print the rows themselves in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.target << " | " << s.current << " -> " << s.next << "}";
}

// Turns a tweak's rows into their displayed texts with the default words, so the expected "(not
// set)", "(deleted)" and the like in these tests are the defaults of PreviewWords. The row order
// is kept and is part of what gets compared.
std::vector<Shown> shown(const tweaks::PreviewTweak& tweak) {
    const tweaks::PreviewWords words;
    std::vector<Shown> out;
    for (const tweaks::PreviewRow& row : tweak.rows)
        out.push_back(
            {tweaks::rowTarget(row, words), tweaks::currentText(row, words), tweaks::newText(row, words)});
    return out;
}

class PreviewChangesTest : public ::testing::Test {
protected:
    // The preview of one tweak switched from its probed state to `on`, alone in its category.
    tweaks::PreviewList previewOf(int category, int index, bool on) {
        // Both grids start all false and differ in one cell only. As a tweak is listed when its
        // two states differ, the list holds this one and nothing else.
        TweakStateGrid current{}, wanted{};
        current[category][index] = !on;
        wanted[category][index] = on;
        return tweaks::buildPreview({category}, current, wanted, reader);
    }
    // Fresh for each test. Values are put in before previewOf() is called, and a value not put in
    // reads as absent.
    testfake::ValueReaderFake reader;
};

const std::u16string backgroundKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications";
const std::u16string locationKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location";
const std::u16string gamesTask = regkeys::gamesTask;
const std::u16string kernel = regkeys::kernel;

// ---------------------------------------------------------------------------------------------
// Values

TEST_F(PreviewChangesTest, ValueRowsShowTheCurrentValueAsReadAndTheNewOneFromTheWriteTable) {
    // Holds the value for "off" already, so the case that switches this tweak off shows the same
    // text on both sides.
    reader.setDword(CU, backgroundKey, u"GlobalUserDisabled", 0);
    reader.setText(CU, locationKey, u"Value", u"Allow");
    // "MouseSpeed" holds a text where the write puts a DWORD; "MouseThreshold2" is some other type.
    reader.setText(CU, regkeys::mouse, u"MouseSpeed", u"1");
    // Neither a DWORD nor a text: the row can say only that something of another type is there.
    // The next call marks a value whose read fails, which has to stay distinct from an absent one.
    reader.setKind(CU, regkeys::mouse, u"MouseThreshold2", tweaks::ValueKind::Other);
    reader.setKind(LM, u"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", u"AllowTelemetry",
                   tweaks::ValueKind::Unreadable);

    // Each case names a tweak by category and index, the state it goes to, and its rows in write
    // order. Tweak 0/1 switched off gives "0 -> 0": a row is listed because the tweak's state
    // changes, even when the value itself would not. In 1/4 the current text is quoted and the new
    // one is a DWORD, so each side is formatted by its own type.
    const struct {
        int category, index;
        bool on;
        std::vector<Shown> rows;
    } cases[] = {
        {0,
         1,
         true,
         {{"HKCU\\" + tweaks::utf8Of(backgroundKey) + "\\GlobalUserDisabled", "0 (0x00000000)",
           "1 (0x00000001)"}}},
        {0,
         1,
         false,
         {{"HKCU\\" + tweaks::utf8Of(backgroundKey) + "\\GlobalUserDisabled", "0 (0x00000000)",
           "0 (0x00000000)"}}},
        {2, 3, true, {{"HKCU\\" + tweaks::utf8Of(locationKey) + "\\Value", "\"Allow\"", "\"Deny\""}}},
        // Absent: the system responsiveness value was never written.
        {0,
         5,
         false,
         {{"HKLM\\SOFTWARE\\Microsoft\\Windows "
           "NT\\CurrentVersion\\Multimedia\\SystemProfile\\SystemResponsiveness",
           "(not set)", "20 (0x00000014)"}}},
        {2,
         0,
         true,
         {{"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\AllowTelemetry", "(unreadable)",
           "0 (0x00000000)"}}},
        // All three values of raw mouse input, in write order, each type as it is now.
        {1,
         4,
         true,
         {{"HKCU\\Control Panel\\Mouse\\MouseSpeed", "\"1\"", "0 (0x00000000)"},
          {"HKCU\\Control Panel\\Mouse\\MouseThreshold1", "(not set)", "\"0\""},
          {"HKCU\\Control Panel\\Mouse\\MouseThreshold2", "(other type)", "\"0\""}}},
        // Both values of the Xbox Game Bar, though only the first decides.
        {1,
         3,
         false,
         {{"HKCU\\System\\GameConfigStore\\GameDVR_Enabled", "(not set)", "1 (0x00000001)"},
          {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR\\AppCaptureEnabled", "(not set)",
           "1 (0x00000001)"}}},
        // The network tweak's global values.
        {1,
         7,
         true,
         {{"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\TcpNoDelay", "(not set)",
           "1 (0x00000001)"},
          {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\TcpAckFrequency", "(not set)",
           "1 (0x00000001)"}}},
    };
    for (const auto& c : cases) {
        // Names the failing case as, for example, "1/4 on".
        SCOPED_TRACE(testing::Message() << c.category << "/" << c.index << (c.on ? " on" : " off"));
        const tweaks::PreviewList list = previewOf(c.category, c.index, c.on);
        // Has to stop the test on failure, since the lines below read list[0].
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].category, c.category);
        EXPECT_EQ(list[0].index, c.index);
        EXPECT_EQ(list[0].on, c.on);
        // Compares all rows at once, so a missing, extra or reordered row fails as well as a wrong
        // text.
        EXPECT_EQ(shown(list[0]), c.rows);
    }
}

// Covers the one tweak here whose "off" removes a key. The rows follow the order of the writes:
// the value goes first, then the key that held it.
TEST_F(PreviewChangesTest, ClassicMenuOffDeletesTheDefaultValueAndThenTheKey) {
    const std::string key = "HKCU\\" + tweaks::utf8Of(regkeys::classicMenu);
    reader.setText(CU, regkeys::classicMenu, u"", u"");
    tweaks::PreviewList list = previewOf(3, 2, false);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].rows.size(), 2u);
    // The kinds are checked apart from the texts, because a deleted value is still a Value row and
    // only the key itself is a KeyDeletion.
    EXPECT_EQ(list[0].rows[0].kind, PreviewRowKind::Value);
    EXPECT_EQ(list[0].rows[1].kind, PreviewRowKind::KeyDeletion);
    EXPECT_EQ(shown(list[0]), (std::vector<Shown>{{key + "\\(default)", "\"\"", "(deleted)"},
                                                  {key, "(key present)", "(key deleted)"}}));

    // With no key there, the key row says so; switching on creates it with an empty default.
    testfake::ValueReaderFake empty;
    // `on` has the single cell 3/2 set and `off` has none. Passed as (on, off) they mean switching
    // the tweak off, and as (off, on) switching it on.
    TweakStateGrid on{}, off{};
    on[3][2] = true;
    list = tweaks::buildPreview({3}, on, off, empty);
    ASSERT_EQ(list.size(), 1u);
    // The deletions are listed even though there is nothing to delete; the current texts tell the
    // user so.
    EXPECT_EQ(shown(list[0]), (std::vector<Shown>{{key + "\\(default)", "(not set)", "(deleted)"},
                                                  {key, "(no key)", "(key deleted)"}}));
    list = tweaks::buildPreview({3}, off, on, empty);
    ASSERT_EQ(list.size(), 1u);
    // Switching on has one row only: creating the key is implied by writing its value and gets no
    // row of its own.
    EXPECT_EQ(shown(list[0]), (std::vector<Shown>{{key + "\\(default)", "(not set)", "\"\""}}));
}

// ---------------------------------------------------------------------------------------------
// Commands and registry files

TEST_F(PreviewChangesTest, CommandTweaksListTheCommandLinesOfTheNewStateInOrder) {
    // Both directions are given where they differ in more than a word: 0/3 takes two commands to
    // switch on but a single one to switch off.
    const struct {
        int index;
        bool on;
        std::vector<std::string> commands;
    } cases[] = {
        {0,
         true,
         {"powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 "
          "e9a42b02-d5df-448d-aa00-03f14749eb61",
          "powercfg /setactive e9a42b02-d5df-448d-aa00-03f14749eb61"}},
        {0, false, {"powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e"}},
        {3, true, {"sc config SysMain start= disabled", "sc stop SysMain"}},
        {3, false, {"sc config SysMain start= auto"}},
        {4, true, {"powercfg /hibernate off"}},
    };
    for (const auto& c : cases) {
        // The first command serves as the label, so a case needs at least one.
        SCOPED_TRACE(c.commands.front());
        const tweaks::PreviewList list = previewOf(0, c.index, c.on);
        ASSERT_EQ(list.size(), 1u);
        std::vector<std::string> commands;
        for (const Shown& s : shown(list[0])) {
            commands.push_back(s.target);
            // A command has no value before or after, so both texts stay empty and the whole
            // command line is in the target.
            EXPECT_EQ(s.current, "");
            EXPECT_EQ(s.next, "");
        }
        EXPECT_EQ(commands, c.commands);
        for (const tweaks::PreviewRow& row : list[0].rows) EXPECT_EQ(row.kind, PreviewRowKind::Command);
    }
    // Holds for all the cases together, since they share the fixture's reader.
    EXPECT_EQ(reader.readCount(), 0) << "a command reads nothing";
}

TEST_F(PreviewChangesTest, RegistryFileTweaksListTheirPayloadValues) {
    // Common prefixes of the expected targets, ending in the separator so that a value name can
    // follow directly.
    const std::string task = "HKLM\\" + tweaks::utf8Of(gamesTask) + "\\";
    const std::string kern = "HKLM\\" + tweaks::utf8Of(kernel) + "\\";
    // Only some of the values are put in, so a single case shows both existing and absent ones.
    reader.setDword(LM, gamesTask, u"GPU Priority", 2);
    reader.setText(LM, gamesTask, u"Scheduling Category", u"Medium");
    reader.setDword(LM, kernel, u"InterruptSteeringDisabled", 1);
    reader.setDword(LM, kernel, u"obcaseinsensitive", 1);
    // Put under the first of the five keys only; the other four rows have to read "(not set)",
    // which shows that each key is looked up separately.
    reader.setDword(LM, regkeys::graphicsDrivers, u"RmGpsPsEnablePerCpuCoreDpc", 1);

    // In 4/0 two of four values exist, so two rows show a current value and two do not. In 4/3 the
    // deletions are listed for absent values too. 6/3 has two rows when switched on but one when
    // switched off. The value in 5/2 has all bits set and has to print as unsigned 4294967295, not
    // as -1.
    const struct {
        int category, index;
        bool on;
        std::vector<Shown> rows;
    } cases[] = {
        {4,
         0,
         true,
         {{task + "GPU Priority", "2 (0x00000002)", "8 (0x00000008)"},
          {task + "Priority", "(not set)", "6 (0x00000006)"},
          {task + "Scheduling Category", "\"Medium\"", "\"High\""},
          {task + "SFIO Priority", "(not set)", "\"High\""}}},
        // Off deletes the value under each of the five keys.
        {4,
         3,
         false,
         {{"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\RmGpsPsEnablePerCpuCoreDpc",
           "1 (0x00000001)", "(deleted)"},
          {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power\\RmGpsPsEnablePerCpuCoreDpc",
           "(not set)", "(deleted)"},
          {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\RmGpsPsEnablePerCpuCoreDpc", "(not set)",
           "(deleted)"},
          {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI\\RmGpsPsEnablePerCpuCoreDpc",
           "(not set)", "(deleted)"},
          {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak\\RmGpsPsEnablePerCpuCoreDpc",
           "(not set)", "(deleted)"}}},
        // Off leaves "obcaseinsensitive" alone: no row for it.
        {6, 3, false, {{kern + "InterruptSteeringDisabled", "1 (0x00000001)", "0 (0x00000000)"}}},
        {6,
         3,
         true,
         {{kern + "InterruptSteeringDisabled", "1 (0x00000001)", "1 (0x00000001)"},
          {kern + "obcaseinsensitive", "1 (0x00000001)", "1 (0x00000001)"}}},
        {5,
         2,
         true,
         {{"HKLM\\SOFTWARE\\Microsoft\\Windows "
           "NT\\CurrentVersion\\Multimedia\\SystemProfile\\NetworkThrottlingIndex",
           "(not set)", "4294967295 (0xffffffff)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << "/" << c.index << (c.on ? " on" : " off"));
        const tweaks::PreviewList list = previewOf(c.category, c.index, c.on);
        ASSERT_EQ(list.size(), 1u);
        // The tweak's own kind says how it is applied; its rows are plain value rows and would not
        // show that.
        EXPECT_EQ(list[0].kind, tweaktable::ActionKind::RegistryFile);
        EXPECT_EQ(shown(list[0]), c.rows);
    }
}

// Every row of every tweak in both states: a value row names a value the write tables write, and
// only command tweaks have command rows.
TEST_F(PreviewChangesTest, EveryTweakInEitherStateHasRowsOfItsOwnKind) {
    // Goes through the full grid, so it takes each category to have maxTweaksPerCategory tweaks. A
    // gap would fail the size check below, before tweakRow() is dereferenced.
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            for (bool on : {false, true}) {
                SCOPED_TRACE(testing::Message() << c << "/" << i << (on ? " on" : " off"));
                const tweaks::PreviewList list = previewOf(c, i, on);
                ASSERT_EQ(list.size(), 1u);
                EXPECT_FALSE(list[0].rows.empty());
                // Taken from the catalogue and not from the preview, so that the two are checked
                // against each other.
                const bool commands =
                    tweakrows::tweakRow(c, i)->action.kind == tweaktable::ActionKind::Commands;
                for (const tweaks::PreviewRow& row : list[0].rows) {
                    // Works in both directions: a command tweak may have no other rows, and other
                    // tweaks may have no command row.
                    EXPECT_EQ(row.kind == PreviewRowKind::Command, commands);
                    if (row.kind == PreviewRowKind::Value) {
                        // A value row without a key could not be shown as a path or read from the
                        // registry.
                        EXPECT_FALSE(row.subKey.empty());
                    }
                }
            }
}

// ---------------------------------------------------------------------------------------------
// Which tweaks

TEST_F(PreviewChangesTest, OnlyTweaksOfTheChosenCategoriesWhoseStateWouldChangeAreListedInRunOrder) {
    // Each assignment below covers one reason for a tweak to be listed or left out, and the
    // expected list holds just the three that pass.
    TweakStateGrid current{}, wanted{};
    current[0][2] = wanted[0][2] = true; // on and staying on
    wanted[0][1] = true;                 // Performance 1 on
    current[0][6] = true;                // Performance 6 off
    wanted[3][3] = true;                 // Visual 3 on
    wanted[2][0] = true;                 // Privacy 0: not a chosen category

    std::vector<std::pair<int, int>> ids;
    // The categories come out in the order asked, 3 before 0, and by index within each. The second
    // 3 adds nothing, and 9 and -1 are skipped without an error.
    for (const tweaks::PreviewTweak& t : tweaks::buildPreview({3, 0, 3, 9, -1}, current, wanted, reader))
        ids.emplace_back(t.category, t.index);
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{3, 3}, {0, 1}, {0, 6}}));

    // With the same grid on both sides nothing changes, although two tweaks are on.
    EXPECT_TRUE(tweaks::buildPreview({0, 1, 2, 3, 4, 5, 6}, current, current, reader).empty());
    EXPECT_TRUE(tweaks::buildPreview({}, current, wanted, reader).empty());
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(PreviewTextsTest, ValueTextsGiveDecimalAndHexAndQuoteTextsWithControlUnitsEscaped) {
    // Decimal first, then eight lower-case hex digits padded with zeros: 40 is 0x28, so
    // 0x00000028.
    EXPECT_EQ(tweaks::dwordText(0), "0 (0x00000000)");
    EXPECT_EQ(tweaks::dwordText(40), "40 (0x00000028)");
    EXPECT_EQ(tweaks::dwordText(0xFFFFFFFFu), "4294967295 (0xffffffff)");

    // All five are control units, two of them above 0x7F, so an escape test that looked only below
    // 0x20 would miss 0x0090 and 0x0080.
    const char16_t mask[] = {0x0090, 0x0012, 0x0003, 0x0080, 0x0010};
    EXPECT_EQ(tweaks::quotedText(std::u16string_view(mask, 5)), "\"\\u0090\\u0012\\u0003\\u0080\\u0010\"");
    EXPECT_EQ(tweaks::quotedText(u""), "\"\"");
    // Letters outside ASCII are not escaped but written as UTF-8, as is the surrogate pair in the
    // next check.
    EXPECT_EQ(tweaks::quotedText(u"Réglé"), "\"R\xC3\xA9gl\xC3\xA9\"");
    EXPECT_EQ(tweaks::quotedText(u"\U0001F600"), "\"\xF0\x9F\x98\x80\"");
    // Half a surrogate pair between two letters. quotedText() keeps its number visible as an
    // escape, while utf8Of() loses it to the replacement character U+FFFD.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(tweaks::quotedText(std::u16string_view(lone, 3)), "\"a\\uD800b\"");
    // The expected text is split in two because "b" is a hex digit: joined on, it would be read as
    // part of the escape \xBD.
    EXPECT_EQ(tweaks::utf8Of(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD"
                                                            "b");
}

// Replaces three of the default words, to show that the texts come from the words passed in and
// are not fixed in the formatting functions.
TEST(PreviewTextsTest, TheWordsHandedInNameAbsentDeletedAndDefaultValues) {
    tweaks::PreviewWords words;
    words.notSet = "(non défini)";
    words.deleted = "(supprimée)";
    words.defaultValue = "(par défaut)";
    // Only the root, the key and the kind of the new value are set. What stays at its default is
    // what the test wants: no value name gives the default-value word, and no current value gives
    // the not-set word.
    tweaks::PreviewRow row;
    row.root = LM;
    row.subKey = u"K";
    row.next.kind = tweaks::PlannedValue::Kind::Deleted;
    EXPECT_EQ(tweaks::rowTarget(row, words), "HKLM\\K\\(par défaut)");
    EXPECT_EQ(tweaks::currentText(row, words), "(non défini)");
    EXPECT_EQ(tweaks::newText(row, words), "(supprimée)");
}

// ---------------------------------------------------------------------------------------------
// The preview model

class PreviewModelTest : public ::testing::Test {
protected:
    // Updates until no read is in flight (a wall-clock guard of about 10 s).
    void settle() {
        // 10000 rounds of about 1 ms each. The limit only matters when a read never finishes.
        for (int i = 0; i < 10000; ++i) {
            // update() is both the question and the means of collecting the answer: it starts a
            // read when what is asked has changed and takes in one that has finished. It therefore
            // has to be called repeatedly, not just once.
            model.update(true, categories, current, wanted);
            // Checked after the update, so a change made while a read was running gets its own
            // read before this returns.
            if (!model.reading()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Leaves settle() only; the calling test goes on and its own checks will fail too.
        FAIL() << "the read never came back";
    }
    // The listed tweaks as (category, index) pairs in list order, which is enough to tell which
    // question the list answers.
    std::vector<std::pair<int, int>> listed() const {
        std::vector<std::pair<int, int>> ids;
        for (const tweaks::PreviewTweak& t : model.list()) ids.emplace_back(t.category, t.index);
        return ids;
    }

    // The order matters: the model is built from the reader and the job service, so both have to
    // be declared before it, and they are then destroyed after it.
    testfake::ValueReaderFake reader;
    jobs::JobService jobs;
    tweaks::PreviewModel model{reader, jobs};
    // The starting question: category 0 only, with every tweak off and wanted off. Tests change
    // these members in place and update() is handed them again.
    std::vector<int> categories{0};
    TweakStateGrid current{};
    TweakStateGrid wanted{};
};

TEST_F(PreviewModelTest, OutOfPreviewModeNothingIsRead) {
    // A change is waiting to be shown, so the missing read is due to the mode and not to an empty
    // question.
    wanted[0][1] = true;
    for (int i = 0; i < 5; ++i) model.update(false, categories, current, wanted);
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.reading());
    EXPECT_EQ(model.readsStarted(), 0);
    EXPECT_EQ(reader.readCount(), 0);
}

TEST_F(PreviewModelTest, ReadsOnceOnAJobAndAgainOnlyWhenWhatIsAskedChanges) {
    wanted[0][1] = true;
    // Keeps the job's read from finishing, so the state in between can be checked without racing
    // the job. It has to come before the update that starts the read.
    reader.hold();
    model.update(true, categories, current, wanted);
    EXPECT_TRUE(model.active());
    EXPECT_TRUE(model.reading());
    EXPECT_FALSE(model.hasList());
    EXPECT_EQ(reader.readCount(), 0) << "the update itself reads nothing";
    reader.release();
    settle();
    EXPECT_TRUE(model.hasList());
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(model.readsStarted(), 1);

    // Repeats the same arguments, as a page would on every frame.
    for (int i = 0; i < 5; ++i) model.update(true, categories, current, wanted);
    EXPECT_EQ(model.readsStarted(), 1) << "the same question is not read again";

    // A new wanted state, a new probe, other categories: each is read again.
    wanted[0][6] = true;
    settle();
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 6}}));
    // The probe now finds 0/1 already on, which is what is wanted, so it drops out of the list and
    // only 0/6 is left.
    current[0][1] = true;
    settle();
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 6}}));
    // Two parts of the question change before the next update, so they cost one read together.
    // That makes the total four: the first read plus one for each of the three settle() calls
    // since.
    wanted[3][0] = true;
    categories = {0, 3};
    settle();
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 6}, {3, 0}}));
    EXPECT_EQ(model.readsStarted(), 4);
}

TEST_F(PreviewModelTest, ChangesDuringAReadWaitForItAndThenOneReadTakesTheLatest) {
    // One complete read first, so that there is an older list to keep showing.
    wanted[0][1] = true;
    settle();
    reader.hold();
    // This change starts the second read, which the held reader keeps in flight. The changes to
    // 0/3 and 0/4 arrive while it is out and only alter what will be asked next.
    wanted[0][2] = true;
    model.update(true, categories, current, wanted);
    wanted[0][3] = true;
    model.update(true, categories, current, wanted);
    wanted[0][4] = true;
    model.update(true, categories, current, wanted);
    EXPECT_EQ(model.readsStarted(), 2) << "one read in flight at a time";
    EXPECT_TRUE(model.reading());
    EXPECT_TRUE(model.hasList()) << "the older list stays until the new one is back";
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 1}}));
    reader.release();
    settle();
    // The first read, the held one, and a single further read that covers both later changes; one
    // read per change would make four.
    EXPECT_EQ(model.readsStarted(), 3);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {0, 4}}));
}

TEST_F(PreviewModelTest, LeavingPreviewModeDropsTheListAndComingBackReadsAgain) {
    wanted[0][1] = true;
    settle();
    ASSERT_TRUE(model.hasList());
    // The same question with the mode off: the mode alone drops the list.
    model.update(false, categories, current, wanted);
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.hasList());
    EXPECT_TRUE(model.list().empty());
    settle();
    // Nothing in the question changed, yet it is read again, since the registry may have changed
    // while the preview was off.
    EXPECT_EQ(model.readsStarted(), 2);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

} // namespace
