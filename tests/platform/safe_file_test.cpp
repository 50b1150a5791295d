// The safe file writers against Wine's real file system: names planted by another program (a hard
// link, a folder) are never written through, new files never reuse an existing name, and an
// atomic write replaces the name alone.
#include "platform_test_support.h"
#include "support/safe_file_win32.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using testsupport::fileExists;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

TEST(SafeFile, HandleOwnsOneHandleAndClosesItOnce) {
    TempFolder temp(L"vh-safefile-handle");
    const std::wstring path = temp.path + L"\\held.dat";
    writeFile(path, "held");
    const auto open = [&](DWORD share) {
        return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    // No handle: INVALID_HANDLE_VALUE and null both read as empty.
    for (HANDLE none : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        const safefile::Handle empty(none);
        EXPECT_FALSE(empty);
        EXPECT_FALSE(empty.valid());
        EXPECT_EQ(empty.get(), nullptr);
    }
    {
        safefile::Handle held(open(0));
        ASSERT_TRUE(held);
        // Held without sharing: any second open is refused while the handle is owned.
        EXPECT_EQ(open(FILE_SHARE_READ), INVALID_HANDLE_VALUE);
        safefile::Handle moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_TRUE(moved);
        EXPECT_EQ(open(FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    } // closed here, once
    safefile::Handle again(open(FILE_SHARE_READ));
    EXPECT_TRUE(again);
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(again);
    EXPECT_TRUE(again.close()); // nothing left to close
}

TEST(SafeFile, OpenCheckedTakesAPlainFileAndRefusesALinkOrAFolder) {
    TempFolder temp(L"vh-safefile");
    const std::wstring plain = temp.path + L"\\plain.dat";
    writeFile(plain, "one");
    const std::wstring victim = temp.path + L"\\victim.txt";
    writeFile(victim, "keep me");
    const std::wstring linked = temp.path + L"\\linked.dat";
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), victim.c_str(), nullptr));
    const std::wstring folder = temp.path + L"\\folder.dat";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    {
        safefile::Handle h = safefile::openChecked(plain, GENERIC_WRITE, share, OPEN_EXISTING);
        ASSERT_TRUE(h.valid());
        EXPECT_TRUE(safefile::writeAll(h.get(), "two"));
    }
    EXPECT_EQ(readFile(plain), "two");

    for (const std::wstring& path : {linked, folder}) {
        SCOPED_TRACE(testsupport::narrow(path));
        for (const DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS)}) {
            safefile::Handle h = safefile::openChecked(path, GENERIC_WRITE, share, disposition);
            EXPECT_FALSE(h.valid());
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
    EXPECT_EQ(readFile(victim), "keep me");

    // A name that is not there yet is made by OPEN_ALWAYS and passes.
    const std::wstring fresh = temp.path + L"\\fresh.dat";
    EXPECT_TRUE(safefile::openChecked(fresh, GENERIC_WRITE, share, OPEN_ALWAYS).valid());
    EXPECT_TRUE(fileExists(fresh));
}

TEST(SafeFile, CreateUniqueNeverOpensAnExistingNameAndGivesDistinctNames) {
    TempFolder temp(L"vh-safefile");
    const std::wstring base = temp.path + L"\\backup.dat";
    std::set<std::wstring> names;
    for (int i = 0; i < 5; ++i) {
        std::wstring made;
        safefile::Handle h = safefile::createUnique(base, made);
        ASSERT_TRUE(h.valid());
        EXPECT_EQ(made.rfind(base, 0), 0u) << testsupport::narrow(made);
        EXPECT_TRUE(names.insert(made).second);
    }
    EXPECT_EQ(namesIn(temp.path).size(), 5u);
}

TEST(SafeFile, WriteAtomicallyReplacesTheNameAndNotAFileLinkedToIt) {
    TempFolder temp(L"vh-safefile");
    const std::wstring victim = temp.path + L"\\victim.txt";
    writeFile(victim, "keep me");
    const std::wstring target = temp.path + L"\\settings.ini";
    ASSERT_TRUE(CreateHardLinkW(target.c_str(), victim.c_str(), nullptr));

    ASSERT_TRUE(safefile::writeAtomically(target, "[Settings]\r\n"));
    EXPECT_EQ(readFile(target), "[Settings]\r\n");
    EXPECT_EQ(readFile(victim), "keep me");
    // Nothing but the two files is left (no temporary file).
    EXPECT_EQ(namesIn(temp.path).size(), 2u);

    // A folder under the name is refused and stays a folder.
    const std::wstring folder = temp.path + L"\\report.ini";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(safefile::writeAtomically(folder, "x"));
    EXPECT_TRUE(testsupport::isFolder(folder));
    EXPECT_EQ(namesIn(temp.path).size(), 3u);
}

TEST(SafeFile, ReadWholeReadsRegularFilesUpToTheLimit) {
    TempFolder temp(L"vh-safefile");
    const std::wstring path = temp.path + L"\\tools.ini";
    writeFile(path, std::string(100, 'a'));
    std::string out;
    EXPECT_TRUE(safefile::readWhole(path, out, 100));
    EXPECT_EQ(out, std::string(100, 'a'));
    EXPECT_FALSE(safefile::readWhole(path, out, 99));
    EXPECT_FALSE(safefile::readWhole(temp.path, out, 100));
    EXPECT_FALSE(safefile::readWhole(temp.path + L"\\missing.ini", out, 100));
}

} // namespace
