/*
 * Runs the disk report from arguments to JSON against a fake drive D: that exists twice, as a
 * folder tree in DiskSystem and as an NTFS table image. handOverTable makes the table available;
 * without it the scan walks the tree. run executes one request, document parses the text
 * FakeReport received, and paths reads the folder list from it. The tree has one file more than
 * the table, file.txt of 1 byte in Public, so the totals tell which source was read.
 */
#include "../unit/fake_disk_system.h"
#include "../unit/ntfs_image.h"
#include "app/cli_disk.h"
#include "app/command_line.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ntfsimage::Record;
using ntfsimage::ref;

// writable fails the run before the scan and commits fails it after. commit keeps the text even
// when it returns false, so a failed commit still counts in committed.
struct FakeReport : cli::ReportFile {
    bool writable = true;
    bool commits = true;
    std::vector<std::wstring> prepared;
    std::vector<std::string> committed;
    int discards = 0;
    bool prepare(const std::wstring& path) noexcept override {
        prepared.push_back(path);
        return writable;
    }
    bool commit(const std::string& text) noexcept override {
        committed.push_back(text);
        return commits;
    }
    void discard() noexcept override { ++discards; }
};

// D:\ as a table: Users(16) { Public(17) { Deep(18) } }, Games(19).
std::vector<std::uint8_t> tableImage() {
    // The index is the record number, which is what ref names as the parent: ref(16, 1) points at
    // r[16], and record 5 is the root folder of an NTFS volume. Moving a folder to another slot
    // means changing the links to it.
    std::vector<std::vector<std::uint8_t>> r(26);
    r[16] = Record(true, true).fileName(ref(5, 5), u"Users").bytes();
    r[17] = Record(true, true).fileName(ref(16, 1), u"Public").bytes();
    r[18] = Record(true, true).fileName(ref(17, 1), u"Deep").bytes();
    r[19] = Record(true, true).fileName(ref(5, 5), u"Games").bytes();
    r[20] = Record().fileName(ref(18, 1), u"a.bin").nonResidentData(300000, 303104, {{2, 20}}).bytes();
    // Resident data lives inside the record itself, so this file adds 500 bytes to the size and
    // nothing to the allocated total.
    r[21] = Record().fileName(ref(16, 1), u"b.txt").residentData(500).bytes();
    // The last argument is what counts as allocated for this file: the report shows 8192 for
    // Games, not 90112.
    r[22] = Record()
                .fileName(ref(19, 1), u"g.pak")
                .nonResidentData(90000, 90112, {{2, 40}}, 0x8000, 8192)
                .bytes();
    r[23] = Record().fileName(ref(5, 5), u"root \"quoted\".sys").residentData(7).bytes();
    return ntfsimage::volume(r);
}

class CliDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        disk.addFolder(L"D:\\");
        disk.addFolder(L"D:\\Users");
        disk.addFolder(L"D:\\Users\\Public");
        disk.addFolder(L"D:\\Users\\Public\\Deep");
        disk.addFile(L"D:\\Users\\Public\\Deep\\a.bin", 300000);
        disk.addFile(L"D:\\Users\\b.txt", 500);
        disk.addFolder(L"D:\\Games");
        disk.addFile(L"D:\\Games\\g.pak", 90000);
        disk.addFile(L"D:\\root.sys", 7);
        disk.addFile(L"D:\\Users\\Public\\file.txt", 1);
    }
    // The lambda reaches image through this, which holds because disk, the object that keeps it,
    // is a member of the same fixture.
    void handOverTable() {
        disk.volume = [this](const std::wstring&, tools::DiskMethodReason&) {
            return std::unique_ptr<tools::ntfs::VolumeSource>(new ntfsimage::MemorySource(image));
        };
    }
    int run(std::vector<std::wstring> arguments) {
        arguments.insert(arguments.begin(), L"Varnhold.exe");
        // A clock that moves 2.25 s on each reading. The report shows 2.25 seconds only when its
        // end reading directly follows its start reading, so an extra reading between them breaks
        // the test.
        double now = 100.0;
        return cli::runDiskReport(cli::parseArguments(arguments), disk, report, [&now] {
            const double t = now;
            now += 2.25;
            return t;
        });
    }
    // Expects exactly one commit, so a test that runs twice clears committed in between. It uses
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    JsonValue document() {
        JsonValue doc;
        EXPECT_EQ(report.committed.size(), 1u);
        if (!report.committed.empty()) {
            EXPECT_TRUE(parseJson(report.committed.back(), doc)) << report.committed.back();
        }
        return doc;
    }
    // Keeps the order of the report, so comparing the result checks the sorting as well as the
    // names.
    static std::vector<std::string> paths(const JsonValue& doc) {
        std::vector<std::string> out;
        for (const JsonValue& f : doc.member("folders").items) out.push_back(f.member("path").text);
        return out;
    }

    testfake::DiskSystem disk;
    FakeReport report;
    const std::vector<std::uint8_t> image = tableImage();
};

TEST_F(CliDiskTest, ArgumentsOfTheDiskReport) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool disk;
        std::wstring path;
        int depth;
    };
    // A depth that is negative, too large, empty or followed by other characters is ignored and
    // the default of 2 stays; it does not cancel the report. --disk without a value does not ask
    // for a report at all.
    const Case cases[] = {
        {{L"V.exe", L"--disk", L"D:\\", L"--report", L"r.json"}, true, L"D:\\", 2},
        {{L"V.exe", L"--disk", L"D:\\", L"--depth", L"5"}, true, L"D:\\", 5},
        {{L"V.exe", L"--depth", L"0", L"--disk", L"C:\\x"}, true, L"C:\\x", 0},
        {{L"V.exe", L"--disk", L"a", L"--disk", L"b"}, true, L"b", 2},
        {{L"V.exe", L"--disk"}, false, L"", 2},
        {{L"V.exe", L"--disk", L"a", L"--depth", L"65"}, true, L"a", 2},
        {{L"V.exe", L"--disk", L"a", L"--depth", L"-1"}, true, L"a", 2},
        {{L"V.exe", L"--disk", L"a", L"--depth", L"2x"}, true, L"a", 2},
        {{L"V.exe", L"--disk", L"a", L"--depth", L""}, true, L"a", 2},
        {{L"V.exe", L"--Disk", L"a"}, false, L"", 2},
    };
    for (const Case& c : cases) {
        const cli::Request r = cli::parseArguments(c.arguments);
        EXPECT_EQ(r.disk, c.disk) << c.arguments.size();
        EXPECT_EQ(r.diskPath, c.path);
        EXPECT_EQ(r.diskDepth, c.depth);
    }
}

TEST_F(CliDiskTest, ADriveRootFromItsTableEveryFolderToDepthTwoLargestFirst) {
    handOverTable();
    // D: without a backslash is taken as the drive root and reported with one.
    EXPECT_EQ(run({L"--disk", L"D:", L"--report", L"C:\\out\\r.json"}), 0);
    EXPECT_EQ(report.prepared, std::vector<std::wstring>{L"C:\\out\\r.json"});
    const JsonValue doc = document();
    EXPECT_EQ(doc.member("method").text, "file table");
    EXPECT_EQ(doc.member("reason").text, "table_read");
    EXPECT_EQ(doc.member("path").text, "D:\\");
    EXPECT_DOUBLE_EQ(doc.member("seconds").number, 2.25);
    EXPECT_EQ(doc.member("totalBytes").asInt64(), 300000 + 500 + 90000 + 7);
    EXPECT_EQ(doc.member("totalFiles").asInt64(), 4);
    EXPECT_EQ(doc.member("totalAllocated").asInt64(), 303104 + 8192);
    // Deep is at depth 3, below the default limit of 2, so it has no entry, yet its 300000 bytes
    // still count in Public and Users: 300000 + 500 = 300500.
    EXPECT_EQ(paths(doc), (std::vector<std::string>{"D:\\Users", "D:\\Users\\Public", "D:\\Games"}));
    const JsonValue& users = doc.member("folders").item(0);
    EXPECT_EQ(users.member("bytes").asInt64(), 300500);
    EXPECT_EQ(users.member("files").asInt64(), 2);
    EXPECT_EQ(users.member("allocated").asInt64(), 303104);
    EXPECT_EQ(users.member("depth").asInt64(), 1);
    EXPECT_EQ(doc.member("folders").item(1).member("depth").asInt64(), 2);
    EXPECT_EQ(doc.member("folders").item(2).member("allocated").asInt64(), 8192);
}

TEST_F(CliDiskTest, AWalkSaysWhyAndHasNoAllocatedSizes) {
    EXPECT_EQ(run({L"--disk", L"D:\\Users", L"--report", L"r.json", L"--depth", L"3"}), 0);
    const JsonValue doc = document();
    EXPECT_EQ(doc.member("method").text, "folder walk");
    EXPECT_EQ(doc.member("reason").text, "not_a_root");
    EXPECT_EQ(doc.member("why").text, "Only a drive root is read from the file table");
    EXPECT_EQ(doc.member("totalBytes").asInt64(), 300501);
    EXPECT_EQ(doc.member("totalFiles").asInt64(), 3);
    // A walk does not learn the allocated sizes, so they are null; 0 would claim that nothing is
    // used.
    EXPECT_TRUE(doc.member("totalAllocated").isNull());
    EXPECT_EQ(paths(doc), (std::vector<std::string>{"D:\\Users\\Public", "D:\\Users\\Public\\Deep"}));
    EXPECT_TRUE(doc.member("folders").item(0).member("allocated").isNull());
    EXPECT_EQ(doc.member("folders").item(0).member("files").asInt64(), 2);

    // The root of a drive that is not handed over: walked, with the system's reason.
    report.committed.clear();
    EXPECT_EQ(run({L"--disk", L"D:\\", L"--report", L"r.json", L"--depth", L"1"}), 0);
    const JsonValue root = document();
    EXPECT_EQ(root.member("reason").text, "not_ntfs");
    // With depth 1 Public is left out of the list, while its bytes stay in Users.
    EXPECT_EQ(paths(root), (std::vector<std::string>{"D:\\Users", "D:\\Games"}));
    EXPECT_EQ(root.member("folders").item(0).member("bytes").asInt64(), 300501);
}

TEST_F(CliDiskTest, ExitOneForNoFolderNoReportOrAReportThatCannotBeWritten) {
    struct Case {
        const char* what;
        std::vector<std::wstring> arguments;
        bool writable, commits;
        std::size_t prepared, committed;
        bool scanned;
    };
    // The folder and the report argument are checked before prepare is called, prepare comes
    // before the scan, and commit comes last. Only the final row therefore gets as far as
    // scanning.
    const Case cases[] = {
        {"a file, not a folder",
         {L"--disk", L"D:\\root.sys", L"--report", L"r.json"},
         true,
         true,
         0,
         0,
         false},
        {"a folder that is not there",
         {L"--disk", L"D:\\nope", L"--report", L"r.json"},
         true,
         true,
         0,
         0,
         false},
        {"no report path", {L"--disk", L"D:\\Users"}, true, true, 0, 0, false},
        {"the report's folder cannot be written",
         {L"--disk", L"D:\\Users", L"--report", L"X:\\r.json"},
         false,
         true,
         1,
         0,
         false},
        {"the report cannot be put in place",
         {L"--disk", L"D:\\Users", L"--report", L"r.json"},
         true,
         false,
         1,
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        report = FakeReport{};
        report.writable = c.writable;
        report.commits = c.commits;
        disk.clearLog();
        EXPECT_EQ(run(c.arguments), 1);
        EXPECT_EQ(report.prepared.size(), c.prepared);
        EXPECT_EQ(report.committed.size(), c.committed);
        // Only the check that the path is a folder lists anything unless the scan ran.
        EXPECT_EQ(disk.enumerated().size() > 1, c.scanned);
    }
}

TEST(CliDiskText, NamesAreEscapedAndTheDocumentParses) {
    tools::FolderNode root;
    root.bytes = 10;
    root.files = 1;
    tools::FolderNode child;
    // Quote, backslash and control character 1 each need escaping in JSON; the parsed path must
    // match the name exactly.
    child.name = L"a \"b\" \\ c\x01";
    child.bytes = 10;
    child.files = 1;
    root.children.push_back(child);
    tools::diskscan::Result result;
    result.why = tools::DiskMethodReason::NoRights;
    JsonValue doc;
    ASSERT_TRUE(parseJson(cli::diskReportText(L"E:\\", result, root, 2, 0.5), doc));
    // The root path already ends in a backslash, so no second one is put before the child's name.
    EXPECT_EQ(doc.member("folders").item(0).member("path").text, "E:\\a \"b\" \\ c\x01");
    EXPECT_EQ(doc.member("why").text, "Run as administrator for a faster scan");
    EXPECT_EQ(doc.member("depth").asInt64(), 2);
    // Depth 0 is valid and lists no folder, even though the root has a child.
    ASSERT_TRUE(parseJson(cli::diskReportText(L"E:\\", result, root, 0, 0.5), doc));
    EXPECT_EQ(doc.member("folders").count(), 0u);
}

} // namespace
