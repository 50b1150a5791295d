// The hosts block on the prefix's real hosts file (system32\drivers\etc\hosts). Each test saves
// the file, its attributes and the backup beside it first and puts them back byte for byte at its
// end, and starts from a hosts text of its own. Failures are made without touching the code: a
// directory in the place of the temporary file, or the write seam of the system side that fails
// part way like a full disk.
#include "tools/hosts_block.h"

#include "platform_test_support.h"
#include "support/jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

const std::string kUserHosts = "# Copyright (c) 1993-2009 Microsoft Corp.\r\n"
                               "127.0.0.1       localhost\r\n"
                               "::1             localhost\r\n"
                               "\r\n"
                               "10.0.0.5 nas.home # the user's own entry\n" // LF only
                               "192.168.1.20 printer";                      // no line end

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The saved state of a file: its bytes and attributes, or that it did not exist.
struct SavedFile {
    std::wstring path;
    bool existed = false;
    std::string bytes;
    DWORD attributes = 0;

    explicit SavedFile(std::wstring p) : path(std::move(p)) {
        attributes = GetFileAttributesW(path.c_str());
        existed = attributes != INVALID_FILE_ATTRIBUTES;
        if (existed) bytes = readFile(path);
    }
    void restore() const {
        if (!existed) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
            return;
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        writeFile(path, bytes);
        SetFileAttributesW(path.c_str(), attributes);
    }
};

class HostsBlockPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(hosts.empty());
        ASSERT_TRUE(saved.existed) << "the prefix has no hosts file";
        ASSERT_TRUE(hosts.ends_with(L"\\system32\\drivers\\etc\\hosts")) << testsupport::narrow(hosts);
        removeTemporary();
        DeleteFileW(backup.c_str());
        ASSERT_NO_FATAL_FAILURE(writeFile(hosts, kUserHosts));
    }
    void TearDown() override {
        removeTemporary();
        saved.restore();
        savedBackup.restore();
        EXPECT_EQ(readFile(hosts), saved.bytes);
    }
    void removeTemporary() {
        RemoveDirectoryW(temporary.c_str());
        DeleteFileW(temporary.c_str());
    }

    const std::wstring hosts = tools::hostsFilePath();
    const std::wstring backup = tools::hostsBackupPath(hosts);
    const std::wstring temporary = tools::hostsTemporaryPath(hosts);
    const SavedFile saved{hosts};
    const SavedFile savedBackup{backup};
};

TEST_F(HostsBlockPlatformTest, EnablingTwiceLeavesExactlyOneBlockAtTheEnd) {
    std::string read;
    ASSERT_TRUE(tools::readHostsFile(read));
    EXPECT_EQ(read, kUserHosts);
    EXPECT_FALSE(tools::hostsBlockPresent());

    ASSERT_TRUE(tools::setHostsBlock(true));
    const std::string once = readFile(hosts);
    ASSERT_TRUE(tools::setHostsBlock(true));
    const std::string twice = readFile(hosts);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(countOf(twice, std::string(tools::hostsBeginMarker)), 1);
    EXPECT_EQ(countOf(twice, std::string(tools::hostsEndMarker)), 1);
    EXPECT_EQ(countOf(twice, "0.0.0.0 "), 14);
    EXPECT_EQ(twice, tools::hostsFileText(kUserHosts, true));
    EXPECT_NE(twice.find("192.168.1.20 printer\r\n\r\n# >>> Varnhold telemetry block\r\n"),
              std::string::npos);
    EXPECT_TRUE(tools::hostsBlockPresent());
    // Nothing is left beside it but the backup.
    EXPECT_FALSE(fileExists(temporary));
}

TEST_F(HostsBlockPlatformTest, DisablingGivesBackEveryOtherLine) {
    // A block moved into the middle, with LF-only line ends, as an editor might leave it.
    const std::string moved = "127.0.0.1 localhost\n" + std::string(tools::hostsBeginMarker) +
                              "\n0.0.0.0 vortex.data.microsoft.com\n" + std::string(tools::hostsEndMarker) +
                              "\n10.0.0.5 nas.home\n\n\n";
    ASSERT_NO_FATAL_FAILURE(writeFile(hosts, moved));
    EXPECT_TRUE(tools::hostsBlockPresent());
    ASSERT_TRUE(tools::setHostsBlock(false));
    EXPECT_EQ(readFile(hosts), "127.0.0.1 localhost\r\n10.0.0.5 nas.home\r\n");
    EXPECT_FALSE(tools::hostsBlockPresent());

    // Enabled and disabled again: the user's text comes back with CR LF line ends.
    ASSERT_NO_FATAL_FAILURE(writeFile(hosts, kUserHosts));
    ASSERT_TRUE(tools::setHostsBlock(true));
    ASSERT_TRUE(tools::setHostsBlock(false));
    EXPECT_EQ(readFile(hosts), "# Copyright (c) 1993-2009 Microsoft Corp.\r\n"
                               "127.0.0.1       localhost\r\n"
                               "::1             localhost\r\n"
                               "\r\n"
                               "10.0.0.5 nas.home # the user's own entry\r\n"
                               "192.168.1.20 printer\r\n");
}

TEST_F(HostsBlockPlatformTest, TheBackupIsMadeOnceAndNeverRefreshed) {
    ASSERT_FALSE(fileExists(backup));
    ASSERT_TRUE(tools::setHostsBlock(true));
    ASSERT_TRUE(fileExists(backup));
    EXPECT_EQ(readFile(backup), kUserHosts);

    // Later changes, and a hosts file the user edited meanwhile, leave it as it was.
    ASSERT_TRUE(tools::setHostsBlock(false));
    ASSERT_NO_FATAL_FAILURE(writeFile(hosts, "127.0.0.1 edited\r\n"));
    ASSERT_TRUE(tools::setHostsBlock(true));
    EXPECT_EQ(readFile(backup), kUserHosts);

    // A backup already there is never overwritten.
    ASSERT_NO_FATAL_FAILURE(writeFile(backup, "an older backup"));
    ASSERT_TRUE(tools::setHostsBlock(false));
    EXPECT_EQ(readFile(backup), "an older backup");
}

TEST_F(HostsBlockPlatformTest, TheFileKeepsItsAttributes) {
    const DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW(hosts.c_str(), attributes));
    if (GetFileAttributesW(hosts.c_str()) != attributes)
        GTEST_SKIP() << "the prefix's file system keeps no attributes";
    ASSERT_TRUE(tools::setHostsBlock(true));
    EXPECT_EQ(GetFileAttributesW(hosts.c_str()), attributes);
    EXPECT_TRUE(tools::hostsBlockPresent());
}

// A directory where the temporary file goes: the new text cannot be written anywhere, and the
// hosts file must not have been touched.
TEST_F(HostsBlockPlatformTest, ABlockedTemporaryFileLeavesTheHostsFileByteIdentical) {
    ASSERT_TRUE(CreateDirectoryW(temporary.c_str(), nullptr));
    EXPECT_FALSE(tools::setHostsBlock(true));
    EXPECT_EQ(readFile(hosts), kUserHosts);
    EXPECT_FALSE(tools::hostsBlockPresent());

    // Through the model: the switch shows the new value, then flips back with the event.
    const std::unique_ptr<tools::HostsSystem> system = tools::makeHostsSystem();
    jobs::JobService jobs;
    tools::HostsModel model(*system, jobs);
    model.loadOnce();
    std::vector<tools::HostsEvent> events;
    const auto settle = [&] {
        for (int i = 0; i < 20000 && (model.reading() || model.writing()); ++i) {
            for (const tools::HostsEvent& e : model.tick()) events.push_back(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const tools::HostsEvent& e : model.tick()) events.push_back(e);
    };
    settle();
    ASSERT_TRUE(model.stateKnown());
    EXPECT_FALSE(model.blocked());
    ASSERT_TRUE(model.requestSwitch(true));
    EXPECT_TRUE(model.blocked());
    settle();
    EXPECT_FALSE(model.blocked());
    EXPECT_EQ(events, (std::vector<tools::HostsEvent>{{tools::HostsEvent::Kind::WriteFailed, true}}));
    EXPECT_EQ(readFile(hosts), kUserHosts);
    jobs.shutdown(std::chrono::milliseconds(10000));

    // Unblocked, the same switch works.
    ASSERT_TRUE(RemoveDirectoryW(temporary.c_str()));
    ASSERT_TRUE(tools::setHostsBlock(true));
    EXPECT_TRUE(tools::hostsBlockPresent());
}

// The write of the new text fails part way, as on a full disk: the user's entries are all still
// there, and the half-written text went nowhere.
TEST_F(HostsBlockPlatformTest, AWriteFailingPartWayLeavesTheHostsFileByteIdentical) {
    for (const std::size_t limit : {std::size_t(0), std::size_t(10), kUserHosts.size() + 20}) {
        tools::HostsFileOptions options;
        options.writeLimit = limit;
        const std::unique_ptr<tools::HostsSystem> system = tools::makeHostsSystem(options);
        EXPECT_FALSE(tools::setHostsBlock(*system, true)) << limit;
        EXPECT_EQ(readFile(hosts), kUserHosts) << limit;
        EXPECT_FALSE(fileExists(temporary)) << limit;
    }
    // And a disable of a block that is there.
    ASSERT_TRUE(tools::setHostsBlock(true));
    const std::string blocked = readFile(hosts);
    tools::HostsFileOptions options;
    options.writeLimit = 40;
    EXPECT_FALSE(tools::setHostsBlock(*tools::makeHostsSystem(options), false));
    EXPECT_EQ(readFile(hosts), blocked);
}

TEST_F(HostsBlockPlatformTest, AMissingFileFailsAndIsNotCreated) {
    tools::HostsFileOptions options;
    options.hostsPath = hosts + L".varnhold-absent";
    const std::unique_ptr<tools::HostsSystem> system = tools::makeHostsSystem(options);
    std::string text = "unchanged";
    EXPECT_FALSE(system->readHostsFile(text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(tools::hostsBlockPresent(*system));
    EXPECT_FALSE(tools::setHostsBlock(*system, true));
    EXPECT_FALSE(fileExists(options.hostsPath));
    EXPECT_FALSE(fileExists(tools::hostsBackupPath(options.hostsPath)));
}

} // namespace
