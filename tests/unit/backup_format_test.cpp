// backup.dat line format, hexadecimal codec and store key.
#include "registry/backup_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

using backup::LineRecord;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

} // namespace

TEST(BackupFormat, HexEncodesLowerCaseAndRoundTripsEveryByte) {
    EXPECT_EQ(backup::hexEncode({}), "");
    EXPECT_EQ(backup::hexEncode(bytes({0x30, 0x00, 0xAB, 0xFF})), "3000abff");
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = backup::hexEncode(all);
    EXPECT_EQ(text.size(), 512u);
    EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(backup::hexDecode(text), all);
}

TEST(BackupFormat, HexDecodeStopsAtTheFirstBadPair) {
    const struct {
        const char* digits;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"", {}},
        {"3", {}},                         // a single digit is no byte
        {"300", bytes({0x30})},            // a final single digit is dropped
        {"0a0bFF01", bytes({0x0A, 0x0B})}, // upper case stops the decoding
        {"0a0B01", bytes({0x0A})},         // one upper-case digit spoils its pair
        {"Ab", {}},                        // even at the start
        {"3g00", {}},                      // not a digit
        {"30 00", bytes({0x30})},          // a space is not a digit
        {"14000000", bytes({0x14, 0, 0, 0})},
    };
    for (const auto& c : cases) EXPECT_EQ(backup::hexDecode(c.digits), c.expected) << c.digits;
}

TEST(BackupFormat, TypeFieldFollowsAtoiAndSaturates) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"4", 4},
        {"-1", -1},
        {"", 0},
        {"x", 0},
        {" 12x", 12},
        {"+7", 7},
        {"- 1", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(backup::parseType(c.text), c.expected) << c.text;
}

TEST(BackupFormat, ParsesLinesFieldByField) {
    const struct {
        const char* line;
        bool isRecord;
        LineRecord expected;
    } cases[] = {
        {"M|SOFTWARE\\Microsoft\\Windows "
         "NT\\CurrentVersion\\Multimedia\\SystemProfile|SystemResponsiveness|4|"
         "14000000",
         true,
         {true, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
          "SystemResponsiveness", 4, bytes({0x14, 0, 0, 0})}},
        {"U|Software\\Microsoft\\GameBar|AutoGameModeEnabled|-1|",
         true,
         {false, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", -1, {}}},
        {"U|Control Panel\\Desktop||1|30000000",
         true,
         {false, "Control Panel\\Desktop", "", 1, bytes({0x30, 0, 0, 0})}},
        {"U|k|n|4", true, {false, "k", "n", 4, {}}},            // four fields: no data
        {"m|k|n|4|01", true, {false, "k", "n", 4, bytes({1})}}, // only "M" is the machine root
        {"U|k|n|3|0a0bFF01", true, {false, "k", "n", 3, bytes({0x0A, 0x0B})}},
        {"U|k|n|3|5", true, {false, "k", "n", 3, {}}},             // one character: no data
        {"U|k|n|3|01|ff", true, {false, "k", "n", 3, bytes({1})}}, // fields after the fifth ignored
        {"U|Software\\K||-1||key", true, {false, "Software\\K", "", -1, {}, true}}, // a created key
        {"M|K||-1||key|more", true, {true, "K", "", -1, {}, true}},                 // seventh ignored
        {"U|k||-1||keys", true, {false, "k", "", -1, {}}},                          // not the marker
        {"U|k||-1||KEY", true, {false, "k", "", -1, {}}},
        {"U|k||-1|key", true, {false, "k", "", -1, {}}}, // the marker belongs in the sixth field
        // HKEY_USERS: the hive is the subkey's first level.
        {"H|S-1-5-21-1-2-3-1001\\Control Panel\\Desktop|MenuShowDelay|1|3000",
         true,
         {false, "S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", "MenuShowDelay", 1, bytes({0x30, 0}), false,
          true}},
        {"H|Varnhold.DefaultUser\\Software\\K||-1||key",
         true,
         {false, "Varnhold.DefaultUser\\Software\\K", "", -1, {}, true, true}},
        {"h|k|n|4|01", true, {false, "k", "n", 4, bytes({1})}}, // only "H" is HKEY_USERS
        {"U|k|n", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = backup::parseLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.isRecord) << c.line;
        if (parsed) {
            EXPECT_EQ(*parsed, c.expected) << c.line;
        }
    }
}

TEST(BackupFormat, FormatsLinesThatParseBack) {
    const struct {
        LineRecord record;
        const char* line;
    } cases[] = {
        {{true, "SOFTWARE\\X", "SystemResponsiveness", 4, bytes({0x14, 0, 0, 0})},
         "M|SOFTWARE\\X|SystemResponsiveness|4|14000000\n"},
        {{false, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", -1, {}},
         "U|Software\\Microsoft\\GameBar|AutoGameModeEnabled|-1|\n"},
        {{false, "Control Panel\\Desktop", "MenuShowDelay", 1, bytes({0x30, 0, 0, 0})},
         "U|Control Panel\\Desktop|MenuShowDelay|1|30000000\n"},
        {{false, "K", "", 3, {}}, "U|K||3|\n"},
        {{false, "Software\\Classes\\X", "", -1, {}, true}, "U|Software\\Classes\\X||-1||key\n"},
        {{true, "S\xC3\xA9\xE2\x82\xAC", "n\xF0\x9F\x98\x80", 7, bytes({0x61, 0, 0, 0, 0, 0})},
         "M|S\xC3\xA9\xE2\x82\xAC|n\xF0\x9F\x98\x80|7|610000000000\n"},
        {{false, "S-1-5-21-1-2-3-1001\\Software\\X", "V", 4, bytes({5, 0, 0, 0}), false, true},
         "H|S-1-5-21-1-2-3-1001\\Software\\X|V|4|05000000\n"},
        {{false, "S-1-5-21-1-2-3-1001\\Software\\X", "", -1, {}, true, true},
         "H|S-1-5-21-1-2-3-1001\\Software\\X||-1||key\n"},
    };
    for (const auto& c : cases) {
        const std::string line = backup::formatLine(c.record);
        EXPECT_EQ(line, c.line);
        const auto parsed = backup::parseLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.record);
    }
}

// A build that predates the marker reads only the first five fields: a created key's line is to it
// the "did not exist" record of the key's default value, which restores harmlessly.
TEST(BackupFormat, CreatedKeyLineReadsAsAnAbsentDefaultValueWithoutTheMarker) {
    const std::string line = backup::formatLine({true, "SOFTWARE\\Made", "", -1, {}, true});
    const std::string_view fields = std::string_view(line).substr(0, line.rfind('|'));
    const auto old = backup::parseLine(fields);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, (LineRecord{true, "SOFTWARE\\Made", "", backup::kAbsentType, {}, false}));
}

TEST(BackupFormat, FieldSafeRejectsSeparatorsAndLineFeeds) {
    EXPECT_TRUE(backup::fieldSafe("Software\\Microsoft\\Windows NT"));
    EXPECT_TRUE(backup::fieldSafe(""));
    EXPECT_TRUE(backup::fieldSafe("carriage\rreturn"));
    EXPECT_FALSE(backup::fieldSafe("a|b"));
    EXPECT_FALSE(backup::fieldSafe("a\nb"));
}

TEST(BackupFormat, FileSkipsShortLinesAndKeepsOrder) {
    const std::string content = "M|A|x|4|01000000\n"
                                "U|three|fields\n"
                                "\n"
                                "U|B|y|-1|\n"
                                "U|A|x|1|3100\n";
    const std::vector<LineRecord> expected = {
        {true, "A", "x", 4, bytes({1, 0, 0, 0})},
        {false, "B", "y", -1, {}},
        {false, "A", "x", 1, bytes({0x31, 0})},
    };
    EXPECT_EQ(backup::parseFile(content), expected);
}

// A record line cut anywhere before its line feed, as a crash during its write leaves it,
// restores nothing, wherever the cut falls (inside the hex field at an even position, too).
TEST(BackupFormat, TornLastLineIsNeverLoadedWhereverItIsCut) {
    const std::string before = "U|Software\\Before|v|4|07000000\n";
    const std::string line = backup::formatLine(
        {true, "SOFTWARE\\Torn\\Key", "Value", 3, bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01})});
    for (std::size_t cut = 0; cut < line.size(); ++cut) {
        const std::string content = before + line.substr(0, cut);
        const auto records = backup::parseFile(content);
        ASSERT_EQ(records.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(records[0].subKey, "Software\\Before");
        EXPECT_EQ(backup::completeLength(content), before.size()) << "cut at " << cut;
    }
    const auto whole = backup::parseFile(before + line);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1].data, bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}));
}

TEST(BackupFormat, CompleteLinesAndLength) {
    EXPECT_EQ(backup::completeLength(""), 0u);
    EXPECT_EQ(backup::completeLength("no feed"), 0u);
    EXPECT_EQ(backup::completeLength("a\nb\n"), 4u);
    EXPECT_EQ(backup::completeLength("a\nb"), 2u);
    EXPECT_EQ(backup::completeLines("a\n\nb\nc"), (std::vector<std::string_view>{"a", "", "b"}));
}

TEST(BackupFormat, KeyFoldsLetterCaseAndKeepsRootsApart) {
    const auto key = backup::backupKey(false, u"Software\\Microsoft\\Explorer\\Advanced", u"HideFileExt");
    EXPECT_EQ(key, u"U|software\\microsoft\\explorer\\advanced|hidefileext");
    EXPECT_EQ(key, backup::backupKey(false, u"SOFTWARE\\microsoft\\EXPLORER\\advanced", u"hidefileext"));
    EXPECT_EQ(backup::backupKey(true, u"K", u""), u"M|k|");
    EXPECT_NE(backup::backupKey(true, u"K", u"v"), backup::backupKey(false, u"K", u"v"));
    EXPECT_NE(backup::backupKey(false, u"ab", u"c"), backup::backupKey(false, u"a", u"bc"));
    // Code units outside the letters pass through unchanged, surrogate halves included.
    EXPECT_EQ(backup::backupKey(false, u"x\xD83D\xDE00", u"1|"), u"U|x\xD83D\xDE00|1|");
}

TEST(BackupFormat, KeysOrderMachineRecordsFirst) {
    std::map<std::u16string, int> store;
    store[backup::backupKey(false, u"A", u"a")] = 1;
    store[backup::backupKey(true, u"Z", u"z")] = 2;
    store[backup::backupKey(false, u"B", u"")] = 3;
    store[backup::backupKey(true, u"a", u"b")] = 4;
    std::vector<int> order;
    for (const auto& [key, value] : store) order.push_back(value);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3}));
}

// Files written before the HKEY_USERS root hold "M" and "U" lines only: each of them reads and
// writes back exactly as before, and none of them is taken for another user's hive.
TEST(BackupFormat, LinesOfTheTwoOldRootsAreUnchangedByTheUsersRoot) {
    const char* const lines[] = {
        "M|SOFTWARE\\X|SystemResponsiveness|4|14000000",
        "U|Software\\Microsoft\\GameBar|AutoGameModeEnabled|-1|",
        "U|S-1-5-21-1-2-3-1001\\Software|v|1|3000", // a current-user key named like a SID stays one
        "U|Software\\Classes\\X||-1||key",
        "M|K||3|",
    };
    for (const char* line : lines) {
        const auto parsed = backup::parseLine(line);
        ASSERT_TRUE(parsed.has_value()) << line;
        EXPECT_FALSE(parsed->users) << line;
        EXPECT_NE(backup::rootOf(*parsed), backup::Root::Users) << line;
        EXPECT_EQ(backup::formatLine(*parsed), std::string(line) + "\n");
    }
}

TEST(BackupFormat, UsersKeysAreTheirOwnRootAndSortFirst) {
    const std::u16string users = backup::backupKey(backup::Root::Users, u"S-1-5-21-1\\Software\\K", u"V");
    EXPECT_EQ(users, u"H|s-1-5-21-1\\software\\k|v");
    EXPECT_NE(users, backup::backupKey(false, u"S-1-5-21-1\\Software\\K", u"V"));
    EXPECT_EQ(backup::backupKey(backup::Root::CurrentUser, u"K", u"V"), backup::backupKey(false, u"K", u"V"));
    EXPECT_EQ(backup::backupKey(backup::Root::LocalMachine, u"K", u"V"), backup::backupKey(true, u"K", u"V"));
    // Another user's records are put back before the machine's and the running account's.
    EXPECT_LT(users, backup::backupKey(true, u"A", u""));
    EXPECT_LT(backup::backupKey(true, u"Z", u""), backup::backupKey(false, u"A", u""));
}

// Names the program never records: the restore would write at the root of a hive, or (the registry
// calls ending a name at a NUL) onto another key or value than the line names.
TEST(BackupFormat, SkipsLinesWithoutAKeyOrWithANulInAName) {
    using namespace std::string_view_literals;
    for (const std::string_view line :
         {"U||Name|1|41000000"sv, "M||Name|-1|"sv, "U||||-1||key"sv, "U|Software\\K\0Tail|v|4|01000000"sv,
          "U|Software\\K|Kept\0Evil|4|09000000"sv}) {
        EXPECT_FALSE(backup::parseLine(line).has_value()) << line;
    }
    EXPECT_TRUE(backup::parseLine("U|Software\\K|Kept|4|07000000"sv).has_value());
    EXPECT_TRUE(backup::parseLine("U|Software\\K||-1|"sv).has_value()); // the default value: no name
}
