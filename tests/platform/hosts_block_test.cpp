// The hosts block on the prefix's real hosts file (system32\drivers\etc\hosts). Each test saves
// the file, its attributes and the backup beside it first and puts them back byte for byte at its
// end, and starts from a hosts text of its own. Failures are made through the system side's two
// seams: the write of the temporary file failing part way like a full disk, and a stand-in for
// ReplaceFileW that fails the way ReplaceFileW can.
#include "tools/hosts_block.h"

#include "platform_test_support.h"
#include "support/jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
        for (const std::wstring& name : temporaries()) DeleteFileW((folder + L"\\" + name).c_str());
    }
    // The temporary files of new texts left in the hosts file's folder (the names made from the
    // stem, not the stem itself).
    std::vector<std::wstring> temporaries() const {
        std::vector<std::wstring> found;
        const std::wstring stem = temporary.substr(folder.size() + 1);
        for (const std::wstring& name : testsupport::namesIn(folder))
            if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0) found.push_back(name);
        return found;
    }

    const std::wstring hosts = tools::hostsFilePath();
    const std::wstring folder = hosts.substr(0, hosts.find_last_of(L'\\'));
    const std::wstring backup = tools::hostsBackupPath(hosts);
    // The stem of the temporary files' names, and the one name the program once used for them.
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
    EXPECT_TRUE(temporaries().empty());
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

// The write of the new text fails: the hosts file must not have been touched, and through the
// model the switch shows the new value, then flips back with the event.
TEST_F(HostsBlockPlatformTest, AFailedWriteLeavesTheHostsFileAndTheSwitchGoesBack) {
    tools::HostsFileOptions failing;
    failing.writeLimit = 0;
    const std::unique_ptr<tools::HostsSystem> system = tools::makeHostsSystem(failing);
    EXPECT_FALSE(tools::setHostsBlock(*system, true));
    EXPECT_EQ(readFile(hosts), kUserHosts);
    EXPECT_FALSE(tools::hostsBlockPresent());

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
    EXPECT_TRUE(temporaries().empty());
    jobs.shutdown(std::chrono::milliseconds(10000));
}

// Names another program could plant beside the hosts file: a hard link under the name the
// temporary file once had, and one under the backup's name, each leading to a file that is not
// the program's. Neither is written through, and a directory under the temporary name is in
// nobody's way.
TEST_F(HostsBlockPlatformTest, LinksPlantedAtTheFixedNamesAreNotWrittenThrough) {
    testsupport::TempFolder outside(L"varnhold_hosts_victim_");
    const std::string precious = "not the program's file\r\n";
    const std::wstring victim = outside.file(L"victim.txt");
    const std::wstring victimOfBackup = outside.file(L"victim2.txt");
    ASSERT_NO_FATAL_FAILURE(writeFile(victim, precious));
    ASSERT_NO_FATAL_FAILURE(writeFile(victimOfBackup, precious));
    ASSERT_TRUE(CreateHardLinkW(temporary.c_str(), victim.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CreateHardLinkW(backup.c_str(), victimOfBackup.c_str(), nullptr)) << GetLastError();

    ASSERT_TRUE(tools::setHostsBlock(true));
    EXPECT_EQ(readFile(hosts), tools::hostsFileText(kUserHosts, true));
    ASSERT_TRUE(tools::setHostsBlock(false));
    EXPECT_EQ(readFile(hosts), tools::hostsFileText(kUserHosts, false));
    EXPECT_EQ(readFile(victim), precious);
    EXPECT_EQ(readFile(victimOfBackup), precious);
    EXPECT_EQ(readFile(temporary), precious);
    EXPECT_TRUE(temporaries().empty());
    ASSERT_TRUE(DeleteFileW(temporary.c_str()));
    ASSERT_TRUE(DeleteFileW(backup.c_str()));

    ASSERT_TRUE(CreateDirectoryW(temporary.c_str(), nullptr));
    ASSERT_TRUE(tools::setHostsBlock(true));
    EXPECT_TRUE(tools::hostsBlockPresent());
    EXPECT_TRUE(testsupport::isFolder(temporary));
}

// ---- ReplaceFileW failing ----

// What the stand-in saw and does: the replacement's text at the call, and the error to give.
struct ReplaceScript {
    DWORD error = 0;
    bool called = false;
    bool replacementThere = false;
    std::string replacementText;
    std::wstring movedAside; // where an old file moved aside went (1177)
};
ReplaceScript script;

// Fails as ReplaceFileW without a backup name does: 1176 after the old file was deleted, 1177
// after it was moved aside, anything else with both files as they were.
bool scriptedReplace(const wchar_t* replaced, const wchar_t* replacement) noexcept {
    script.called = true;
    script.replacementThere = fileExists(replacement);
    script.replacementText = readFile(replacement);
    if (script.error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        DeleteFileW(replaced);
    } else if (script.error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        script.movedAside = std::wstring(replaced) + L".varnhold-aside";
        MoveFileExW(replaced, script.movedAside.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    SetLastError(script.error);
    return false;
}

TEST_F(HostsBlockPlatformTest, WhenReplaceFileWLeavesNoOldFileTheNewTextIsMovedIntoPlace) {
    const struct {
        DWORD error;
        bool ok;
    } cases[] = {{ERROR_UNABLE_TO_MOVE_REPLACEMENT, true},
                 {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true},
                 {ERROR_UNABLE_TO_REMOVE_REPLACED, false},
                 {ERROR_ACCESS_DENIED, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_NO_FATAL_FAILURE(writeFile(hosts, kUserHosts));
        script = ReplaceScript{};
        script.error = c.error;
        tools::HostsFileOptions options;
        options.replaceFile = scriptedReplace;
        EXPECT_EQ(tools::setHostsBlock(*tools::makeHostsSystem(options), true), c.ok);
        ASSERT_TRUE(script.called);
        EXPECT_TRUE(script.replacementThere);
        EXPECT_EQ(script.replacementText, tools::hostsFileText(kUserHosts, true));
        // In place, or the old text as it was: never no hosts file at all.
        EXPECT_EQ(readFile(hosts), c.ok ? tools::hostsFileText(kUserHosts, true) : kUserHosts);
        EXPECT_TRUE(temporaries().empty());
        if (!script.movedAside.empty()) {
            EXPECT_EQ(readFile(script.movedAside), kUserHosts);
            DeleteFileW(script.movedAside.c_str());
        }
    }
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
        EXPECT_TRUE(temporaries().empty()) << limit;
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
