// Registry layer and original-value backup store against the real (Wine) registry and files.
#include "backup_test_support.h"

#include "ui/backup_records.h"

#include <algorithm>
#include <set>
#include <thread>

namespace {

using testsupport::exeFolder;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;
using namespace backuptest;

// Registry names ignore letter case, so the three writes hit one value and must share one record.
// The record has to stay at the state before the first write: when the second write arrives the
// value already holds 1, and recording that would lose the 7.
TEST_F(BackupLayerTest, SameValueInAnyLetterCaseIsRecordedOnceAndRestoredToTheFirstOriginal) {
    const std::wstring key = kBase + L"\\Layer\\Advanced";
    // rawSet goes around the layer and leaves no record, so the 7 plays the part of a value that
    // was there before the program changed anything.
    rawSet(RegRoot::CurrentUser, key, L"HideFileExt", REG_DWORD, dwordBytes(7));

    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, key, L"HideFileExt", 1));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, key, L"hidefileext", 0));
    // This write also changes the type from DWORD to string and spells the key path differently.
    // Neither may open a second record or touch the type and bytes already kept.
    EXPECT_TRUE(regWriteString(RegRoot::CurrentUser, L"SOFTWARE\\varnholdtest\\BACKUP\\layer\\ADVANCED",
                               L"HIDEFILEEXT", L"text"));

    const auto records = testRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subKey, key); // spelled as at the first change
    EXPECT_EQ(records[0].valueName, L"HideFileExt");
    EXPECT_EQ(records[0].type, REG_DWORD);
    EXPECT_EQ(records[0].data, dwordBytes(7));
    // The file is checked apart from the records in memory: one appended line, although three
    // writes passed through the layer.
    EXPECT_EQ(fileRecordsOf(backupStore().filePath(), key).size(), 1u);

    // Just a lower bound is checked, so records in the layer's store beyond the one made here do
    // not fail the test. The exact effect is checked on the value, the records and the file below.
    EXPECT_GE(restoreAllOriginals(), 1);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"HideFileExt"), (RawValue{REG_DWORD, dwordBytes(7)}));
    EXPECT_TRUE(testRecords().empty());
    EXPECT_TRUE(fileRecordsOf(backupStore().filePath(), key).empty());
}

// The two opposite cases of an original: a value that did not exist is undone by deleting it, and
// a deleted value is undone by writing its old type and bytes. A key that the write had to create
// is undone as well.
TEST_F(BackupLayerTest, CreatedValuesAreDeletedAndDeletedValuesComeBack) {
    const std::wstring created = kBase + L"\\Layer\\Created";
    const std::wstring existing = kBase + L"\\Layer\\Existing";
    // units takes the characters as they stand and drops the literal's implicit zero, so the
    // terminator has to be spelled out as \0. Without it the stored string would be unterminated,
    // as one of the cases in OriginalsComeBackByteForByte is on purpose.
    rawSet(RegRoot::LocalMachine, existing, L"Keep", REG_SZ, units(u"kept\0"));

    EXPECT_TRUE(regWriteDword(RegRoot::LocalMachine, created, L"New", 5));
    EXPECT_TRUE(regDeleteValue(RegRoot::LocalMachine, existing, L"Keep"));
    // A delete that finds nothing to delete reports false, be it the value or the whole key that
    // is missing.
    EXPECT_FALSE(regDeleteValue(RegRoot::LocalMachine, existing, L"Keep")); // already gone
    EXPECT_FALSE(regDeleteValue(RegRoot::LocalMachine, kBase + L"\\Layer\\Missing", L"x"));

    // The value, then the key the write created (its parent existed).
    const auto lines = fileRecordsOf(backupStore().filePath(), created);
    ASSERT_EQ(lines.size(), 2u);
    // The fields are root, subkey, value name, type and hex bytes. Type -1 with no bytes says the
    // value did not exist. A created key has an empty name as well, and the sixth field "key" is
    // what tells it from a record of the default value.
    EXPECT_EQ(backup::formatLine(lines[0]), "M|" + toUtf8(created) + "|New|-1|\n");
    EXPECT_EQ(backup::formatLine(lines[1]), "M|" + toUtf8(created) + "||-1||key\n");

    // Three changes have to be undone: New is deleted, the key made for it is removed, and Keep is
    // written back. The value has to go before its key, as a created key that still holds
    // something is kept.
    EXPECT_GE(restoreAllOriginals(), 3);
    EXPECT_FALSE(rawGet(RegRoot::LocalMachine, created, L"New").has_value());
    EXPECT_FALSE(keyExists(RegRoot::LocalMachine, created));
    // This key was there before the layer touched it, so it has no key record and stays, even
    // though deleting Keep had left it empty for a while.
    EXPECT_TRUE(keyExists(RegRoot::LocalMachine, existing));
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, existing, L"Keep"), (RawValue{REG_SZ, units(u"kept\0")}));
}

// The default value of a key has an empty name, which leaves an empty third field in its line.
// Both kinds of original are covered: a default value that was set, and one that was absent in a
// key that existed.
TEST_F(BackupLayerTest, DefaultValueHasAnEmptyNameFieldAndIsRestoredOrDeleted) {
    const std::wstring withDefault = kBase + L"\\Layer\\WithDefault";
    const std::wstring withoutDefault = kBase + L"\\Layer\\WithoutDefault";
    rawSet(RegRoot::CurrentUser, withDefault, L"", REG_SZ, units(u"orig\0"));
    // The key is made outside the layer, so the later write creates a value but no key. That is
    // why the restore must delete the value and leave the key standing.
    rawCreateKey(RegRoot::CurrentUser, withoutDefault);

    EXPECT_TRUE(regWriteString(RegRoot::CurrentUser, withDefault, L"", L"changed"));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, withoutDefault, L"", 9));
    const std::string file = readFile(backupStore().filePath());
    // The hex field is UTF-16 with the low byte first: "o" is 6f00, "r" 7200, "i" 6900, "g" 6700,
    // and the terminator 0000 closes it. That makes 10 bytes or 20 digits, and the line feed in
    // the searched text proves that nothing follows them.
    EXPECT_NE(file.find("U|" + toUtf8(withDefault) + "||1|6f00720069006700" + "0000\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("U|" + toUtf8(withoutDefault) + "||-1|\n"), std::string::npos) << file;

    EXPECT_GE(restoreAllOriginals(), 2);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, withDefault, L""), (RawValue{REG_SZ, units(u"orig\0")}));
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, withoutDefault, L"").has_value());
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, withoutDefault));
}

// The bytes are kept as the registry holds them, terminator included: "0" is the unit 0030, stored
// as 3000, followed by 0000, which gives 30000000. Type 1 is REG_SZ.
TEST_F(BackupLayerTest, StringZeroIsStoredAsTypeOneWithItsTerminator) {
    const std::wstring key = kBase + L"\\Layer\\Desktop";
    rawSet(RegRoot::CurrentUser, key, L"MenuShowDelay", REG_SZ, units(u"0\0"));
    EXPECT_TRUE(regWriteString(RegRoot::CurrentUser, key, L"MenuShowDelay", L"400"));
    EXPECT_NE(readFile(backupStore().filePath()).find("U|" + toUtf8(key) + "|MenuShowDelay|1|30000000\n"),
              std::string::npos);
    // The layer writes the text with its terminator.
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"MenuShowDelay"), (RawValue{REG_SZ, units(u"400\0")}));
}

// Originals are raw bytes with a type number, not interpreted values. The table therefore holds
// data that does not fit its own type, and each case is changed through one of the three ways the
// layer can alter a value before everything is put back.
TEST_F(BackupLayerTest, OriginalsComeBackByteForByte) {
    enum class Change { Dword, String, Delete };
    std::vector<std::uint8_t> big(5000);
    // The cast keeps the low byte, so i = 20 gives 260 and is stored as 4. The 5000 bytes make
    // this the longest original of the table, and a cut or shifted copy would not compare equal.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13);
    // Several rows would break code that trusts the type: a REG_DWORD of three bytes, strings with
    // no terminator or with zeros inside, a string of odd length, and a value with no data at all,
    // which must not be taken for a missing one. HighType has the top bit set, so a type number
    // that large must survive beside the -1 that marks absence.
    const struct {
        RegRoot root;
        const wchar_t* name;
        DWORD type;
        std::vector<std::uint8_t> data;
        Change change;
    } cases[] = {
        {RegRoot::CurrentUser, L"Binary", REG_BINARY, {0x00, 0xFF, 0x10, 0x80}, Change::Dword},
        {RegRoot::CurrentUser, L"Multi", REG_MULTI_SZ, units(u"one\0two\0\0"), Change::String},
        {RegRoot::CurrentUser, L"Unterminated", REG_SZ, units(u"abc"), Change::String},
        {RegRoot::CurrentUser, L"EmbeddedZero", REG_SZ, units(u"a\0b\0"), Change::Dword},
        {RegRoot::CurrentUser, L"ShortDword", REG_DWORD, {1, 2, 3}, Change::Dword},
        {RegRoot::CurrentUser, L"BigBinary", REG_BINARY, big, Change::String},
        {RegRoot::CurrentUser, L"NoneType", REG_NONE, {7, 7}, Change::Delete},
        {RegRoot::CurrentUser, L"Nom\u00E9\U0001F600", REG_SZ, units(u"\u00E9t\u00E9\0"), Change::String},
        {RegRoot::LocalMachine, L"Expand", REG_EXPAND_SZ, units(u"%TEMP%\\x\0"), Change::Delete},
        {RegRoot::LocalMachine, L"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, Change::Dword},
        {RegRoot::LocalMachine, L"EmptyBinary", REG_BINARY, {}, Change::String},
        {RegRoot::LocalMachine, L"OddLength", REG_SZ, {0x41, 0x00, 0x42}, Change::Dword},
        {RegRoot::LocalMachine, L"HighType", 0x80000001u, {9}, Change::String},
    };
    // The rows share one key path under both roots, so the name and the root are what keep their
    // records apart.
    const std::wstring key = kBase + L"\\Exact";
    for (const auto& c : cases) rawSet(c.root, key, c.name, c.type, c.data);
    for (const auto& c : cases) {
        switch (c.change) {
        case Change::Dword:
            EXPECT_TRUE(regWriteDword(c.root, key, c.name, 0xABCDEF01u));
            break;
        case Change::String:
            EXPECT_TRUE(regWriteString(c.root, key, c.name, L"replaced"));
            break;
        case Change::Delete:
            EXPECT_TRUE(regDeleteValue(c.root, key, c.name));
            break;
        }
        // Shows that the change really took place. Without this check a layer that changed nothing
        // would pass the final comparison. After a delete rawGet holds no value, which also
        // differs from the original.
        EXPECT_NE(rawGet(c.root, key, c.name), (RawValue{c.type, c.data})) << toUtf8(c.name);
    }
    // One record for each row, taken at the single change made to it.
    EXPECT_EQ(testRecords().size(), std::size(cases));

    EXPECT_GE(restoreAllOriginals(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases)
        EXPECT_EQ(rawGet(c.root, key, c.name), (RawValue{c.type, c.data})) << toUtf8(c.name);
}

// Covers what the two read functions give back for a matching type, another type, a missing value
// and a missing key, and that reading leaves no record behind.
TEST_F(BackupLayerTest, ReadsFollowTheirTypeRulesAndRecordNothing) {
    const std::wstring key = kBase + L"\\Reads";
    rawSet(RegRoot::CurrentUser, key, L"Dword", REG_DWORD, dwordBytes(0x01020304));
    rawSet(RegRoot::CurrentUser, key, L"Text", REG_SZ, units(u"hello\0"));
    rawSet(RegRoot::CurrentUser, key, L"Expand", REG_EXPAND_SZ, units(u"%X%\0"));
    // The two lengths sit on both sides of the limit. 1022 characters and the terminator are 1023
    // units and can be read; one character more makes 1024 units, and the read below must fail
    // rather than hand back a shortened text.
    rawSet(RegRoot::CurrentUser, key, L"Longest", REG_SZ, units(std::u16string(1022, u'a') + u'\0'));
    rawSet(RegRoot::CurrentUser, key, L"TooLong", REG_SZ, units(std::u16string(1023, u'a') + u'\0'));
    rawSet(RegRoot::CurrentUser, key, L"", REG_SZ, units(u"default\0"));

    // The last argument is the fallback. It comes back for a string value, a missing value and a
    // missing key alike, so a caller cannot tell these apart from a stored value equal to the
    // fallback.
    EXPECT_EQ(regReadDword(RegRoot::CurrentUser, key, L"Dword", 5), 0x01020304u);
    EXPECT_EQ(regReadDword(RegRoot::CurrentUser, key, L"Text", 5), 5u);
    EXPECT_EQ(regReadDword(RegRoot::CurrentUser, key, L"Missing", 5), 5u);
    EXPECT_EQ(regReadDword(RegRoot::CurrentUser, kBase + L"\\NoKey", L"Dword", 6), 6u);

    std::wstring out = L"untouched";
    EXPECT_TRUE(regReadString(RegRoot::CurrentUser, key, L"Text", out));
    EXPECT_EQ(out, L"hello");
    EXPECT_TRUE(regReadString(RegRoot::CurrentUser, key, L"Expand", out));
    // Expandable strings are returned as stored; the variable between the percent signs is not
    // replaced.
    EXPECT_EQ(out, L"%X%");
    EXPECT_TRUE(regReadString(RegRoot::CurrentUser, key, L"", out));
    EXPECT_EQ(out, L"default");
    EXPECT_TRUE(regReadString(RegRoot::CurrentUser, key, L"Longest", out));
    EXPECT_EQ(out.size(), 1022u);
    // Set back to a known text, as the reads above filled it. The three failing reads that follow
    // must leave the caller's string alone, which the comparison after them proves.
    out = L"untouched";
    EXPECT_FALSE(regReadString(RegRoot::CurrentUser, key, L"TooLong", out));
    EXPECT_FALSE(regReadString(RegRoot::CurrentUser, key, L"Dword", out));
    EXPECT_FALSE(regReadString(RegRoot::CurrentUser, key, L"Missing", out));
    EXPECT_EQ(out, L"untouched");

    EXPECT_TRUE(testRecords().empty());
}

TEST_F(BackupTest, LoaderKeepsTheFirstLineOfAValueSkipsShortLinesAndKeepsBytesBeforeUpperCaseHex) {
    const std::wstring path = temp.file(L"backup.dat");
    // Written straight to disk, so the loader meets lines that the store itself would not produce.
    // In the Upper line decoding stops at the first upper-case digit: 0a0bFF01 gives the bytes 0A
    // and 0B.
    writeFile(path, "U|Software\\A|x|4|01000000\n"
                    "U|three|fields\n"
                    "M|SOFTWARE\\B|Upper|3|0a0bFF01\n"
                    "U|software\\a|X|4|02000000\n" // same value as the first line: the first stays
                    "x|Software\\C||-1|\n"         // any root but "M" is the current user
                    "U|Software\\C||-1||key\n"     // a created key, apart from the default value
                    "U|SOFTWARE\\c||-1||key\n"     // the same key again
                    "U|Software\\D||-1||other\n"   // another sixth field: a value record
                    "M|SOFTWARE\\Torn|v|3|0a0b");  // no line feed: a torn write
    // The second argument is the check that decides which places a restore may write to. The tests
    // pass one that accepts their own keys; a store built without it uses the program's own check.
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    // Records come out in store order and not in file order: local machine before current user,
    // then by subkey without regard to case. The three-field line and the torn last line are
    // missing, and Software\A keeps the bytes of its first line.
    const std::vector<BackupRecord> expected = {
        {RegRoot::LocalMachine, L"SOFTWARE\\B", L"Upper", 3, {0x0A, 0x0B}},
        {RegRoot::CurrentUser, L"Software\\A", L"x", 4, dwordBytes(1)},
        {RegRoot::CurrentUser, L"Software\\C", L"", -1, {}},
        {RegRoot::CurrentUser, L"Software\\D", L"", -1, {}},
    };
    EXPECT_EQ(store.records(), expected);
    // Created keys are not part of the entry count: the four values count, and the key line for
    // Software\C does not.
    EXPECT_EQ(store.entryCount(), 4);
    // The two key lines differ in letter case alone, so one record remains, spelled as in the
    // first line.
    EXPECT_EQ(store.createdKeys(), (std::vector<CreatedKeyRecord>{{RegRoot::CurrentUser, L"Software\\C"}}));
}

TEST_F(BackupTest, FullRestoreDeletesTheFile) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Full";
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1));
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    EXPECT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    // Neither the value nor its key exists under this root. That is still a valid original,
    // recorded as absent, so the call succeeds. An empty subkey, in contrast, is refused.
    EXPECT_TRUE(store.recordOriginal(RegRoot::LocalMachine, key, L"b"));
    EXPECT_FALSE(store.recordOriginal(RegRoot::CurrentUser, L"", L"c")); // no subkey: nothing
    EXPECT_EQ(store.entryCount(), 2);
    EXPECT_EQ(backup::parseFile(readFile(path)).size(), 2u);
    // The originals are recorded before the values change. In the other order the new content
    // would be taken for the original.
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(2));
    rawSet(RegRoot::LocalMachine, key, L"b", REG_DWORD, dwordBytes(2));

    EXPECT_EQ(store.restoreAllOriginals(), 2);
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + L".tmp"));
    EXPECT_EQ(store.entryCount(), 0);
    // A store on a path without a file starts out empty and reports no error.
    EXPECT_EQ(BackupStore(path).entryCount(), 0);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_FALSE(rawGet(RegRoot::LocalMachine, key, L"b").has_value());

    // A restored value can be recorded again, with what it holds then.
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(3));
    // The restore forgot the old record, so this call reads the value afresh. Had the record
    // survived, the store would still hold 1 and this change could not be undone to 3.
    EXPECT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    EXPECT_EQ(store.records().at(0).data, dwordBytes(3));
}

// A restore does as much as it can: what was put back leaves the store, and what failed stays both
// in memory and in the file, so that it can be tried again later.
TEST_F(BackupTest, FailedRecordsStayInTheRewrittenFile) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring open = kBase + L"\\Partial\\Open";
    const std::wstring locked = kBase + L"\\Partial\\Locked";
    rawSet(RegRoot::CurrentUser, open, L"ok", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::LocalMachine, locked, L"present", REG_BINARY, {1, 2, 3});
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, open, L"ok"));
    ASSERT_TRUE(store.recordOriginal(RegRoot::LocalMachine, locked, L"present"));
    ASSERT_TRUE(store.recordOriginal(RegRoot::LocalMachine, locked, L"absent"));
    ASSERT_TRUE(store.recordOriginal(RegRoot::LocalMachine, locked + L"\\Sub", L"gone")); // key never existed
    rawSet(RegRoot::CurrentUser, open, L"ok", REG_DWORD, dwordBytes(2));
    rawSet(RegRoot::LocalMachine, locked, L"present", REG_BINARY, {9});
    rawSet(RegRoot::LocalMachine, locked, L"absent", REG_BINARY, {9});
    // Write access is denied after the records were taken and the values changed; earlier, the raw
    // writes to this key would have failed too.
    ASSERT_TRUE(setDacl(RegRoot::LocalMachine, locked, kDenyWrite));

    // The open value and the missing key succeed; both values of the locked key fail.
    EXPECT_EQ(store.restoreAllOriginals(), 2);
    const std::vector<BackupRecord> kept = {
        {RegRoot::LocalMachine, locked, L"absent", -1, {}},
        {RegRoot::LocalMachine, locked, L"present", REG_BINARY, {1, 2, 3}},
    };
    EXPECT_EQ(store.records(), kept);
    EXPECT_EQ(BackupStore(path).records(), kept); // exactly those, in the rewritten file
    // The whole text is compared, so a leftover line, a duplicate or another order would show. The
    // two restored records must be gone from it.
    EXPECT_EQ(readFile(path),
              "M|" + toUtf8(locked) + "|absent|-1|\nM|" + toUtf8(locked) + "|present|3|010203\n");
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, open, L"ok"), (RawValue{REG_DWORD, dwordBytes(1)}));

    // With the key writable again, a later restore puts them back.
    ASSERT_TRUE(setDacl(RegRoot::LocalMachine, locked, kAllowAll));
    // The same store object carries on from the records it kept; no reload is needed. Once both
    // are put back nothing is left, and the file is removed.
    EXPECT_EQ(store.restoreAllOriginals(), 2);
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, locked, L"present"), (RawValue{REG_BINARY, {1, 2, 3}}));
    EXPECT_FALSE(rawGet(RegRoot::LocalMachine, locked, L"absent").has_value());
}

// A value whose original cannot be read is not recorded as "did not exist": a restore would
// then delete it.
TEST_F(BackupTest, UnreadableOriginalIsNotGuessed) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Unreadable";
    rawSet(RegRoot::CurrentUser, key, L"v", REG_DWORD, dwordBytes(1));
    // With reading denied, the failure means "unknown" and not "missing". The store must keep the
    // two apart, and here it has to refuse.
    ASSERT_TRUE(setDacl(RegRoot::CurrentUser, key, kDenyQuery));
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    // False tells the caller that no original is kept. Nothing stays behind that would block a
    // later attempt, so the same call succeeds once the key can be read again.
    EXPECT_FALSE(store.recordOriginal(RegRoot::CurrentUser, key, L"v"));
    EXPECT_EQ(store.entryCount(), 0);
    ASSERT_TRUE(setDacl(RegRoot::CurrentUser, key, kAllowAll));
    EXPECT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"v"));
    EXPECT_EQ(store.records().at(0).type, REG_DWORD);
}

TEST_F(BackupTest, AppendCutsATornLastLineInsteadOfGluingOntoIt) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Torn";
    // This line ends with a line feed and so counts as complete. It must come through the append
    // byte for byte.
    const std::string whole = "U|" + toUtf8(key) + "|before|4|01000000\n";
    // Cut inside the hex field at an even position: decoded, it would restore two bytes.
    writeFile(path, whole + "U|" + toUtf8(key) + "|torn|4|0a00");
    // The value to be recorded next. Its line would run into the torn one if the store simply
    // appended at the end of the file.
    rawSet(RegRoot::CurrentUser, key, L"after", REG_DWORD, dwordBytes(5));

    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    // The torn line is not loaded either, so the count is one before the append.
    EXPECT_EQ(store.entryCount(), 1);
    EXPECT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"after"));
    // The torn tail is cut off first and the new line starts right after the last line feed. A
    // plain append would have produced one line with mixed fields and spoiled the new record as
    // well.
    EXPECT_EQ(readFile(path), whole + "U|" + toUtf8(key) + "|after|4|05000000\n");
    EXPECT_EQ(BackupStore(path).entryCount(), 2);
}

// Two stores share one file; each keeps its own map. A restore in one reads the records the
// other appended after the load and puts those back too; the other one then finds its record
// gone from the file, and a new change is recorded afresh.
TEST_F(BackupTest, RestoreAlsoPutsBackWhatAnotherStoreRecordedAfterTheLoad) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Shared";
    rawSet(RegRoot::CurrentUser, key, L"mine", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::CurrentUser, key, L"theirs", REG_DWORD, dwordBytes(2));
    BackupStore window(path, &scratchplaces::isScratchOrWritten);
    EXPECT_EQ(window.entryCount(), 0); // loaded before the other one writes
    BackupStore commandLine(path, &scratchplaces::isScratchOrWritten);
    EXPECT_TRUE(commandLine.recordOriginal(RegRoot::CurrentUser, key, L"theirs"));
    // Changed after the other store recorded it, so the value to come back is 2 and not 8.
    rawSet(RegRoot::CurrentUser, key, L"theirs", REG_DWORD, dwordBytes(8));
    EXPECT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"mine"));
    rawSet(RegRoot::CurrentUser, key, L"mine", REG_DWORD, dwordBytes(9));

    // Two are put back although this store recorded just "mine" itself: the restore takes in the
    // lines added to the file since its load. Without that, deleting the file would lose the
    // original of "theirs".
    EXPECT_EQ(window.restoreAllOriginals(), 2);
    EXPECT_EQ(window.entryCount(), 0);
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"mine"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"theirs"), (RawValue{REG_DWORD, dwordBytes(2)}));

    rawSet(RegRoot::CurrentUser, key, L"theirs", REG_DWORD, dwordBytes(3));
    // This store still has the old record with 2 in its own map. It has to notice that the file no
    // longer names the value and record the current 3; keeping the old entry would make the
    // restore below write 2.
    EXPECT_TRUE(commandLine.recordOriginal(RegRoot::CurrentUser, key, L"theirs"));
    const std::vector<BackupRecord> now = {{RegRoot::CurrentUser, key, L"theirs", REG_DWORD, dwordBytes(3)}};
    EXPECT_EQ(commandLine.records(), now);
    EXPECT_EQ(BackupStore(path).records(), now);
    EXPECT_EQ(commandLine.restoreAllOriginals(), 1);
    EXPECT_FALSE(fileExists(path));
}

// The registry work and the rewriting of the file are separate steps. If the second one fails, the
// first still counts, and the old file must remain complete, with no half-written file beside it.
TEST_F(BackupTest, FailedReplaceLeavesTheOldFileWhole) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Replace";
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::CurrentUser, key, L"b", REG_DWORD, dwordBytes(2));
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"b"));
    const std::string before = readFile(path);
    // Only "a" is changed. "b" still holds its original, yet its record is written back and
    // counted too, which is why both restores below report 2.
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(7));

    // Held open without FILE_SHARE_DELETE, the file can be neither replaced nor deleted.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(store.restoreAllOriginals(), 2);
    // From here the file can be deleted again; the last restore of this test depends on it.
    CloseHandle(holder);
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(fileExists(path + L".tmp"));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    // The kept lines only ever hold originals: restoring them again changes nothing.
    EXPECT_EQ(BackupStore(path, &scratchplaces::isScratchOrWritten).restoreAllOriginals(), 2);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_FALSE(fileExists(path));
}

// Four threads race to record the same 40 values. The lookup and the append must act as one step;
// otherwise two threads could both find a value unrecorded and write its line twice.
TEST_F(BackupTest, ConcurrentRecordsAreEachWrittenOnce) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Threads";
    constexpr int kValues = 40;
    for (int i = 0; i < kValues; ++i)
        rawSet(RegRoot::CurrentUser, key, L"v" + std::to_wstring(i), REG_DWORD, dwordBytes(i));
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away. The
        // four threads use the four mixes of key and name spelling: thread 0 takes the key as it
        // is with "v", thread 3 the lower-case key with "V".
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i)
                store.recordOriginal(RegRoot::CurrentUser, t % 2 ? lower(key) : key,
                                     (t < 2 ? L"v" : L"V") + std::to_wstring(i));
        });
    }
    for (auto& thread : threads) thread.join();
    // 160 calls, 40 records: spellings that differ in case count as the same value. The same
    // number is then checked in the file and in a freshly loaded store.
    EXPECT_EQ(store.entryCount(), kValues);
    EXPECT_EQ(backup::parseFile(readFile(path)).size(), static_cast<std::size_t>(kValues));
    EXPECT_EQ(BackupStore(path).entryCount(), kValues);
}

// Runs reg.exe on the file and returns its exit code, or 0xFFFFFFFF if it could not be started. If
// it still runs after 20 seconds, the code read is the "still active" one, which is not 0 either,
// so the caller's comparison with 0 fails in that case too.
DWORD runRegImport(const std::wstring& file) {
    // Kept in a string that can be modified, since CreateProcessW may write into the command line
    // buffer it is given.
    std::wstring command = L"reg.exe import \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, 20000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Checks the store's own reading of .reg text against what reg.exe really does with the same text:
// the originals are taken from the text first, then the import runs, then everything is put back.
TEST_F(BackupTest, RegTextOriginalsComeBackAfterAnImport) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring user = kBase + L"\\RegText\\User";
    const std::wstring machine = kBase + L"\\RegText\\Machine";
    const std::wstring doomed = kBase + L"\\RegText\\Doomed";
    rawSet(RegRoot::CurrentUser, user, L"Existing", REG_SZ, units(u"old\0"));
    rawSet(RegRoot::CurrentUser, user, L"Deleted", REG_DWORD, dwordBytes(4));
    rawSet(RegRoot::LocalMachine, machine, L"", REG_SZ, units(u"machine default\0"));
    rawCreateKey(RegRoot::CurrentUser, doomed);
    const std::string u8user = toUtf8(user), u8machine = toUtf8(machine);
    // Besides plain values the text has an assignment before any key line, an escaped name, a "-"
    // that deletes a value, "@" for the default value, a line that deletes a whole key, and a key
    // under a third root. The first, and the last two, must yield no records.
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "\"Outside\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\" +
                             u8user +
                             "]\r\n"
                             "\"Existing\"=\"new\"\r\n"
                             "\"Created\"=dword:00000001\r\n"
                             "\"Deleted\"=-\r\n"
                             "\"say \\\"hi\\\"\"=dword:00000002\r\n"
                             "\r\n"
                             "[HKEY_LOCAL_MACHINE\\" +
                             u8machine +
                             "]\r\n"
                             "@=\"replaced\"\r\n"
                             "\"Fresh\"=hex:01,02\r\n"
                             "[-HKEY_CURRENT_USER\\" +
                             toUtf8(doomed) +
                             "]\r\n"
                             "[HKEY_CLASSES_ROOT\\VarnholdTestBackup]\r\n"
                             "\"Other\"=dword:00000001\r\n";
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    // Has to run before the import, as the originals are read from the registry at this moment.
    store.recordRegTextOriginals(text);
    // Local machine first, then the names in order within each key. A value that the text deletes
    // is recorded with its content, like one that it overwrites, and the escaped name appears
    // without its backslashes.
    const std::vector<BackupRecord> expected = {
        {RegRoot::LocalMachine, machine, L"", REG_SZ, units(u"machine default\0")},
        {RegRoot::LocalMachine, machine, L"Fresh", -1, {}},
        {RegRoot::CurrentUser, user, L"Created", -1, {}},
        {RegRoot::CurrentUser, user, L"Deleted", REG_DWORD, dwordBytes(4)},
        {RegRoot::CurrentUser, user, L"Existing", REG_SZ, units(u"old\0")},
        {RegRoot::CurrentUser, user, L"say \"hi\"", -1, {}},
    };
    EXPECT_EQ(store.records(), expected);

    const std::wstring regFile = temp.file(L"import.reg");
    writeFile(regFile, text);
    ASSERT_EQ(runRegImport(regFile), 0u);
    // These three checks make sure the import did its work. Without them the restore could seem
    // right just because nothing had changed.
    ASSERT_TRUE(rawGet(RegRoot::CurrentUser, user, L"say \"hi\"").has_value()); // the name reg.exe made
    ASSERT_FALSE(rawGet(RegRoot::CurrentUser, user, L"Deleted").has_value());
    ASSERT_FALSE(keyExists(RegRoot::CurrentUser, doomed));

    // The six recorded values and no more. The deleted key had no record, so it is not part of
    // what comes back.
    EXPECT_EQ(store.restoreAllOriginals(), 6);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, user, L"Existing"), (RawValue{REG_SZ, units(u"old\0")}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, user, L"Deleted"), (RawValue{REG_DWORD, dwordBytes(4)}));
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, user, L"Created").has_value());
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, user, L"say \"hi\"").has_value());
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, machine, L""), (RawValue{REG_SZ, units(u"machine default\0")}));
    EXPECT_FALSE(rawGet(RegRoot::LocalMachine, machine, L"Fresh").has_value());
}

// ---- Crash safety: backup_worker.exe killed at many points --------------------------------

const std::wstring kWorkerKey = kBase + L"\\Worker";
// Each part of the worker's job has a key of its own: one for values that are just recorded, one
// for values that are restored over and over, and one whose records cannot be put back.
const std::wstring kRecordKey = kWorkerKey + L"\\Record";
const std::wstring kCycleKey = kWorkerKey + L"\\Cycle";
const std::wstring kLockedKey = kWorkerKey + L"\\Locked";
constexpr unsigned kCycleValues = 4; // as in the worker

// Same bytes as the worker's.
std::vector<std::uint8_t> workerBytes(unsigned i) {
    // The length runs from 1 to 289 bytes and the content depends on the index, so a record that
    // is cut short or mixed up with another shows. For i = 1 there are 4 bytes: 131, 138, 145 and
    // 152. This must stay in step with the worker, or the comparisons fail.
    std::vector<std::uint8_t> out(1 + (i % 97) * 3);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::uint8_t>(i * 131 + k * 7);
    return out;
}

// Starts the worker, lets it report its first completed step, waits `delayMs` more and kills it.
void runAndKill(const std::wstring& arguments, const std::wstring& progress, DWORD delayMs) {
    std::wstring command = L"\"" + exeFolder() + L"\\backup_worker.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The file of an earlier run would end the wait below at once, and the kill could then hit the
    // worker before it had done anything.
    DeleteFileW(progress.c_str());
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process));
    // Waits about a millisecond per round until the first progress appears. If the worker ends
    // first, the loop stops early and the checks at the bottom report it.
    for (int i = 0; i < 10000 && readFile(progress).empty(); ++i) {
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    Sleep(delayMs);
    // 9 is the exit code given to the killed process. Reading it back tells a real kill from a
    // worker that finished or failed by itself.
    const bool killed = TerminateProcess(process.hProcess, 9);
    // TerminateProcess returns before the process is fully gone. The caller reads the worker's
    // files next, so its end is awaited here.
    WaitForSingleObject(process.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The assertions come after the handles are closed, as a failing one returns from this
    // function at once. It does not end the calling test, which goes on with its own checks.
    ASSERT_TRUE(killed);
    ASSERT_EQ(code, 9u) << "the worker ended by itself";
}

std::vector<unsigned> progressNumbers(const std::wstring& progress) {
    std::vector<unsigned> out;
    // Kept in a local because the lines are string views, which need text that outlives the loop.
    const std::string text = readFile(progress);
    for (std::string_view line : backup::completeLines(text)) {
        // std::stoul throws on an empty or non-numeric text, so such a line is reported as a
        // failure and skipped instead of ending the test with an exception.
        const bool number = !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
        if (!number) {
            ADD_FAILURE() << "progress line \"" << line << "\"";
            continue;
        }
        out.push_back(static_cast<unsigned>(std::stoul(std::string(line))));
    }
    return out;
}

// The worker's value names are one character followed by a number: "k17" gives 17. The letter
// itself is not checked. Any other shape is reported and yields the highest unsigned number, which
// is no index used here.
unsigned valueIndex(const std::wstring& name) {
    const bool number = name.size() > 1 && name.find_first_not_of(L"0123456789", 1) == std::wstring::npos;
    if (!number) {
        ADD_FAILURE() << "value name \"" << toUtf8(name) << "\"";
        return ~0u;
    }
    return static_cast<unsigned>(std::stoul(name.substr(1)));
}

TEST_F(BackupTest, KilledWhileRecordingLosesNoCompletedRecord) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring progress = temp.file(L"progress.txt");
    // Collected over all kills. The file is never reset between runs, so a later run must not
    // damage the records of an earlier one either.
    std::set<unsigned> completed;
    for (unsigned kill = 0; kill < 30; ++kill) {
        // Every run gets its own range of numbers, 0, 100000, 200000 and so on, so that it records
        // new values instead of meeting those already in the file.
        const unsigned first = kill * 100000;
        // The delay moves the kill to another point of the work each time: 0, 7, 14, 21, then 28 %
        // 23 = 5. As 7 and 23 share no factor, the first 23 runs use every delay from 0 to 22 ms
        // once.
        runAndKill(L"record \"" + path + L"\" \"" + progress + L"\" " + std::to_wstring(first), progress,
                   (kill * 7) % 23);
        for (unsigned i : progressNumbers(progress)) completed.insert(i);

        // The file always loads; it holds every completed record and nothing else but exact
        // records of the values the worker set.
        const auto records = BackupStore(path).records();
        // May hold more than the completed ones: a kill can fall between the writing of a record
        // and the report of it. That is why the test asks for a superset and not for equality.
        std::set<unsigned> loaded;
        for (const auto& record : records) {
            ASSERT_EQ(record.subKey, kRecordKey);
            const unsigned i = valueIndex(record.valueName);
            ASSERT_EQ(record.type, REG_BINARY) << i;
            ASSERT_EQ(record.data, workerBytes(i)) << i;
            loaded.insert(i);
        }
        // std::includes needs both ranges sorted, which std::set provides.
        ASSERT_TRUE(std::includes(loaded.begin(), loaded.end(), completed.begin(), completed.end()))
            << "kill " << kill;
    }
    // With 30 runs, more than 30 completed steps mean that some kills landed beyond the worker's
    // first step.
    EXPECT_GT(completed.size(), 30u);
}

// Bytes of the records the worker can never restore.
std::vector<std::uint8_t> lockedBytes(unsigned k) {
    if (k % 3 == 0) return {}; // a value that did not exist
    // 4000 bytes become 8000 hex digits in the file. Of the 200 records 67 are empty and 133 are
    // filled, so each rewrite handles over a million characters, which gives a kill time to land
    // in the middle of it.
    std::vector<std::uint8_t> out(4000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(k * 7 + i);
    return out;
}

TEST_F(BackupTest, KilledWhileRewritingKeepsEveryNeededRecord) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring progress = temp.file(L"progress.txt");
    // The originals that the worker's cycles record and put back. They use the same byte pattern
    // as the worker, so that both sides can be compared.
    for (unsigned j = 0; j < kCycleValues; ++j)
        rawSet(RegRoot::CurrentUser, kCycleKey, L"c" + std::to_wstring(j), REG_BINARY, workerBytes(j));
    // Many records that cannot be restored while their key is locked, so every restore of the
    // worker rewrites a large file that must keep all of them.
    constexpr unsigned kLocked = 200;
    std::string file;
    for (unsigned k = 0; k < kLocked; ++k) {
        const auto data = lockedBytes(k);
        // The lines are built by the formatter and written straight to the file, with no store
        // involved. False in the first field stands for the current user root, and empty bytes go
        // together with type -1.
        file += backup::formatLine(
            {false, toUtf8(kLockedKey), "k" + std::to_string(k), data.empty() ? -1 : REG_BINARY, data});
    }
    writeFile(path, file);
    // The key must exist before it is locked. If it were missing, the records saying "did not
    // exist" would count as put back, as in FailedRecordsStayInTheRewrittenFile, and would leave
    // the file.
    rawCreateKey(RegRoot::CurrentUser, kLockedKey);
    ASSERT_TRUE(setDacl(RegRoot::CurrentUser, kLockedKey, kDenyWrite));

    unsigned cycles = 0;
    for (unsigned kill = 0; kill < 40; ++kill) {
        // The delays spread over 0 to 150 ms: 0, 37, 74, 111, 148, then 185 % 151 = 34. They are
        // longer than in the recording test because a cycle includes the rewrite of the large
        // file.
        runAndKill(L"cycle \"" + path + L"\" \"" + progress + L"\"", progress, (kill * 37) % 151);
        const auto done = progressNumbers(progress);
        // A progress line here is the number of records one restore put back. More than four would
        // mean that a locked record was wrongly counted as done.
        for (unsigned restored : done) ASSERT_EQ(restored, kCycleValues); // the locked ones always fail
        cycles += static_cast<unsigned>(done.size());

        unsigned locked = 0;
        for (const auto& record : BackupStore(path).records()) {
            const unsigned i = valueIndex(record.valueName);
            if (record.subKey == kLockedKey) {
                ++locked;
                const auto data = lockedBytes(i);
                ASSERT_EQ(record, (BackupRecord{RegRoot::CurrentUser, kLockedKey, record.valueName,
                                                data.empty() ? -1 : REG_BINARY, data}));
            } else {
                // Records of the cycle values may be present or not, depending on where the kill
                // fell. If one is there, it must hold the full original.
                ASSERT_EQ(record.subKey, kCycleKey);
                ASSERT_EQ(record.type, REG_BINARY);
                ASSERT_EQ(record.data, workerBytes(i));
            }
        }
        // The central check: a kill during the rewrite may leave the old file or the new one, but
        // in both all 200 locked records are present.
        ASSERT_EQ(locked, kLocked) << "kill " << kill << " after " << done.size() << " restores";
        // The registry side must hold at each kill point too: the four values have their original
        // bytes, whichever step was cut off.
        for (unsigned j = 0; j < kCycleValues; ++j)
            ASSERT_EQ(rawGet(RegRoot::CurrentUser, kCycleKey, L"c" + std::to_wstring(j)),
                      (RawValue{REG_BINARY, workerBytes(j)}));
    }
    // More than one finished cycle per kill on average, so the kills also hit later rewrites and
    // not just the first one.
    EXPECT_GT(cycles, 40u);
}

// ---------------------------------------------------------------------------------------------
// Restore of one record

TEST_F(BackupTest, RestoreOnePutsBackThatValueAloneUntilTheLastRemovesTheFile) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\One";
    const std::wstring created = kBase + L"\\One\\Made\\Deep";
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::LocalMachine, key, L"b", REG_SZ, units(u"orig\0"));
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    ASSERT_TRUE(store.recordOriginal(RegRoot::LocalMachine, key, L"b"));
    // Must come before the raw write below that creates the path, as it looks for the levels that
    // do not exist yet. The upper key is there already because "a" was set in it, so it is not
    // recorded and will not be removed.
    ASSERT_TRUE(store.recordCreatedKeys(RegRoot::CurrentUser, created)); // "Made" and "Made\Deep"
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, created, L"c"));
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(2));
    rawSet(RegRoot::LocalMachine, key, L"b", REG_SZ, units(u"new\0"));
    rawSet(RegRoot::CurrentUser, created, L"c", REG_DWORD, dwordBytes(3));
    ASSERT_EQ(store.createdKeys().size(), 2u);

    // Named in another letter case; type and bytes of the request do not matter.
    EXPECT_TRUE(store.restoreOne({RegRoot::LocalMachine, lower(key), L"B", 4, {}}));
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, key, L"b"), (RawValue{REG_SZ, units(u"orig\0")}));
    // The other two values keep their changed content: one request must not turn into a full
    // restore.
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(2)}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, created, L"c"), (RawValue{REG_DWORD, dwordBytes(3)}));
    const std::vector<BackupRecord> left = {
        // Store order: "\\" sorts before the "|" that ends a subkey.
        {RegRoot::CurrentUser, created, L"c", -1, {}},
        {RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1)},
    };
    EXPECT_EQ(store.records(), left);
    EXPECT_EQ(BackupStore(path).records(), left) << "the file still names b";
    // Nothing below the created path was asked for yet, so both key records stay in the rewritten
    // file.
    EXPECT_EQ(BackupStore(path).createdKeys().size(), 2u);
    EXPECT_FALSE(fileExists(path + L".tmp"));
    // Forgotten: a second restore of it does nothing, also after the value changed again.
    rawSet(RegRoot::LocalMachine, key, L"b", REG_SZ, units(u"later\0"));
    EXPECT_FALSE(store.restoreOne({RegRoot::LocalMachine, key, L"b", -1, {}}));
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, key, L"b"), (RawValue{REG_SZ, units(u"later\0")}));

    // A created value goes, and with it the keys the program created for it.
    EXPECT_TRUE(store.restoreOne({RegRoot::CurrentUser, created, L"c", -1, {}}));
    EXPECT_FALSE(keyExists(RegRoot::CurrentUser, kBase + L"\\One\\Made"));
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, key));
    EXPECT_TRUE(store.createdKeys().empty());
    EXPECT_EQ(BackupStore(path).createdKeys().size(), 0u);
    EXPECT_EQ(BackupStore(path).entryCount(), 1);

    // The last one: the file goes as after a full restore.
    EXPECT_TRUE(store.restoreOne({RegRoot::CurrentUser, key, L"a", REG_DWORD, {}}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"a"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + L".tmp"));
    EXPECT_EQ(store.entryCount(), 0);
}

// A store that keeps the program's own check: the test keys are no place Varnhold writes, so lines
// naming them (as another program could add them) are neither put back one by one nor in a full
// restore, and stay in the file exactly as written, while the store still lists them.
TEST_F(BackupTest, RecordsOfPlacesTheProgramDoesNotWriteAreLeftAsTheyAre) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring made = kBase + L"\\Made";
    rawCreateKey(RegRoot::LocalMachine, made); // empty: a restore of its line would delete it
    rawSet(RegRoot::LocalMachine, kBase, L"Precious", REG_DWORD, dwordBytes(9));
    const std::string planted = "U|" + toUtf8(kBase) +
                                "|Planted|4|01000000\n" // would be created
                                "M|" +
                                toUtf8(kBase) +
                                "|Precious|-1|\n" // would be deleted
                                "M|" +
                                toUtf8(made) +
                                "||-1||key\n" // would be removed
                                "x|" +
                                toUtf8(kBase) + "|Odd|4|0A\n"; // kept as written too
    // Planted directly, as the store did not record these lines itself. Each would have a visible
    // effect if it were put back.
    writeFile(path, planted);

    BackupStore store(path); // the program's own check
    // The three value lines are listed, while the key line is not part of this count.
    EXPECT_EQ(store.entryCount(), 3);
    // A refused record gives false like an unknown one, and the file is not even rewritten: the
    // comparison covers the odd line with the unknown root and upper-case digits as well.
    EXPECT_FALSE(store.restoreOne({RegRoot::CurrentUser, kBase, L"Planted", 4, {}}));
    EXPECT_FALSE(store.restoreOne({RegRoot::LocalMachine, kBase, L"Precious", -1, {}}));
    EXPECT_EQ(readFile(path), planted);

    const RestoreSummary summary = store.restoreAll();
    EXPECT_EQ(summary.restored, 0);
    // Values come first in store order, then the created keys. The line with root "x" shows up as
    // current user, since any root but "M" is read that way.
    EXPECT_EQ(summary.skipped, (std::vector<std::string>{"HKLM\\" + toUtf8(kBase) + " : Precious",
                                                         "HKCU\\" + toUtf8(kBase) + " : Odd",
                                                         "HKCU\\" + toUtf8(kBase) + " : Planted",
                                                         "HKLM\\" + toUtf8(made) + " (key)"}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, kBase, L"Planted"), std::nullopt);
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, kBase, L"Precious"), (RawValue{REG_DWORD, dwordBytes(9)}));
    EXPECT_TRUE(keyExists(RegRoot::LocalMachine, made));
    EXPECT_EQ(readFile(path), planted);
    EXPECT_EQ(store.entryCount(), 3);

    // With a check that takes the test keys, the same lines are put back.
    EXPECT_EQ(BackupStore(path, &scratchplaces::isScratchOrWritten).restoreAllOriginals(), 3);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, kBase, L"Planted"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_EQ(rawGet(RegRoot::LocalMachine, kBase, L"Precious"), std::nullopt);
    EXPECT_FALSE(keyExists(RegRoot::LocalMachine, made));
}

TEST_F(BackupTest, RestoreOneKeepsACreatedKeyThatHoldsSomethingElseAndItsOtherKeys) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring first = kBase + L"\\Made\\First";
    const std::wstring second = kBase + L"\\Other";
    // Made beforehand, so that the base key itself does not end up among the created keys recorded
    // below.
    rawCreateKey(RegRoot::CurrentUser, kBase);
    BackupStore store(path, &scratchplaces::isScratchOrWritten);
    // Records both levels of the path, "Made" and "Made\First", as neither exists yet.
    ASSERT_TRUE(store.recordCreatedKeys(RegRoot::CurrentUser, first));
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, first, L"x"));
    ASSERT_TRUE(store.recordCreatedKeys(RegRoot::CurrentUser, second));
    ASSERT_TRUE(store.recordOriginal(RegRoot::CurrentUser, second, L"y"));
    rawSet(RegRoot::CurrentUser, first, L"x", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::CurrentUser, first, L"foreign", REG_DWORD, dwordBytes(9)); // not ours
    rawSet(RegRoot::CurrentUser, second, L"y", REG_DWORD, dwordBytes(1));

    // Deleting "x" still leaves the foreign value in the key. The key stays for that reason, and
    // its parent stays because it holds the key.
    EXPECT_TRUE(store.restoreOne({RegRoot::CurrentUser, first, L"x", -1, {}}));
    EXPECT_FALSE(rawGet(RegRoot::CurrentUser, first, L"x").has_value());
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, first, L"foreign"), (RawValue{REG_DWORD, dwordBytes(9)}));
    // Both levels of the first path stay (the deeper holds a value), and the other path's key is
    // left alone although it is not empty either way.
    const std::vector<CreatedKeyRecord> keys = {{RegRoot::CurrentUser, first}, // store order
                                                {RegRoot::CurrentUser, kBase + L"\\Made"},
                                                {RegRoot::CurrentUser, second}};
    // The records of the kept keys are not dropped, neither in memory nor in the file, so the
    // program still knows that it created them.
    EXPECT_EQ(store.createdKeys(), keys);
    EXPECT_EQ(BackupStore(path).createdKeys(), keys);
    EXPECT_TRUE(keyExists(RegRoot::CurrentUser, second));
    EXPECT_EQ(store.entryCount(), 1);
}

TEST_F(BackupTest, RestoreOneFollowsWhatAnotherStoreRecordedAndRestored) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Shared";
    rawSet(RegRoot::CurrentUser, key, L"p", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::CurrentUser, key, L"q", REG_DWORD, dwordBytes(1));
    BackupStore window(path, &scratchplaces::isScratchOrWritten);
    BackupStore commandLine(path, &scratchplaces::isScratchOrWritten);
    EXPECT_EQ(window.entryCount(), 0); // loaded before the other store records
    ASSERT_TRUE(commandLine.recordOriginal(RegRoot::CurrentUser, key, L"p"));
    ASSERT_TRUE(commandLine.recordOriginal(RegRoot::CurrentUser, key, L"q"));
    rawSet(RegRoot::CurrentUser, key, L"p", REG_DWORD, dwordBytes(2));
    rawSet(RegRoot::CurrentUser, key, L"q", REG_DWORD, dwordBytes(2));

    // This store had loaded an empty file, so it can find the record only by reading the file
    // again before it restores.
    EXPECT_TRUE(window.restoreOne({RegRoot::CurrentUser, key, L"p", -1, {}}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"p"), (RawValue{REG_DWORD, dwordBytes(1)}));
    // The other store forgets p and keeps q.
    rawSet(RegRoot::CurrentUser, key, L"p", REG_DWORD, dwordBytes(3));
    // The command line store still has "p" in its own map, but the file no longer names it, and
    // the file decides. Acting on the old entry would overwrite the 3 that was set after the
    // restore.
    EXPECT_FALSE(commandLine.restoreOne({RegRoot::CurrentUser, key, L"p", -1, {}}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"p"), (RawValue{REG_DWORD, dwordBytes(3)}));
    // Just "q" is left to put back. The value of "p" must come through this full restore unchanged
    // too.
    EXPECT_EQ(commandLine.restoreAllOriginals(), 1);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"q"), (RawValue{REG_DWORD, dwordBytes(1)}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"p"), (RawValue{REG_DWORD, dwordBytes(3)}));
    EXPECT_FALSE(fileExists(path));
}

// Follows the store's records through to the rows that are shown, and back from one row to the
// registry.
TEST_F(BackupLayerTest, SettingsListRowsComeFromTheStoreAndRestoreOneValue) {
    const std::wstring key = kBase + L"\\Rows";
    rawSet(RegRoot::CurrentUser, key, L"Dword", REG_DWORD, dwordBytes(7));
    rawSet(RegRoot::CurrentUser, key, L"", REG_SZ, units(u"Hello\0"));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, key, L"Dword", 1));
    EXPECT_TRUE(regWriteString(RegRoot::CurrentUser, key, L"", L"changed"));
    EXPECT_TRUE(regWriteDword(RegRoot::CurrentUser, key, L"Fresh", 5));

    // The rows come from the whole store of the layer, so those of this key are picked out first,
    // ignoring case as the registry does.
    std::vector<backuprecords::Row> rows;
    for (const backuprecords::Row& row : backuprecords::readStoreRows())
        if (lower(row.subKey) == lower(key)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    const std::string shown = "HKCU\\" + toUtf8(key);
    // Rows follow store order, in which the empty name of the default value comes first. An
    // original is shown as text: strings in quotes without their terminator, a DWORD in decimal
    // and as eight hex digits, and words for a value that was absent.
    EXPECT_EQ(rows[0].key, shown);
    EXPECT_EQ(rows[0].value, "(Default)");
    EXPECT_EQ(rows[0].original, "\"Hello\"");
    EXPECT_EQ(rows[1].value, "Dword");
    EXPECT_EQ(rows[1].original, "7 (0x00000007)");
    EXPECT_EQ(rows[2].value, "Fresh");
    EXPECT_EQ(rows[2].original, "(did not exist)");

    // A row is enough to find its record again. Just that value returns to 7; the default value
    // keeps its changed text.
    EXPECT_TRUE(backuprecords::restoreStoreRow(rows[1]));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"Dword"), (RawValue{REG_DWORD, dwordBytes(7)}));
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L""), (RawValue{REG_SZ, units(u"changed\0")}));
    EXPECT_EQ(testRecords().size(), 2u);
    // Two lines remain, for the default value and "Fresh". The key existed before the writes, so
    // no line for a created key is among them.
    EXPECT_EQ(fileRecordsOf(backupStore().filePath(), key).size(), 2u);
}

} // namespace
