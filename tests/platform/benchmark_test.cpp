// The benchmark's measurements against Wine's real files, clock and memory. The temporary folder
// the disk test uses is steered through this process's TMP and TEMP variables (GetTempPathW reads
// them), pointed at a fresh folder of the test, at a folder that does not exist, or at a file.
// The workload sizes are the program's own: each full run takes a few seconds.
#include "tools/benchmark.h"

#include "platform_test_support.h"
#include "support/jobs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::namesIn;

// Points TMP and TEMP at `folder` for its scope; the old values come back at its end.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::wstring& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            saved_.push_back({name, read(name)});
            SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TemporaryFolderOverride() {
        for (const Saved& s : saved_) SetEnvironmentVariableW(s.name, s.value ? s.value->c_str() : nullptr);
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    struct Saved {
        const wchar_t* name;
        std::optional<std::wstring> value;
    };
    static std::optional<std::wstring> read(const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = {};
        const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        if (n == 0 || n >= MAX_PATH * 2) return std::nullopt;
        return std::wstring(value, n);
    }
    std::vector<Saved> saved_;
};

// The folder GetTempPathW now gives, without its trailing backslash.
std::wstring temporaryFolder() {
    wchar_t path[MAX_PATH] = {};
    std::wstring folder(path, GetTempPathW(MAX_PATH, path));
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

class BenchPlatformTest : public ::testing::Test {
protected:
    testsupport::TempFolder scratch{L"varnhold_bench_test_"};
    const std::unique_ptr<tools::BenchSystem> system = tools::makeBenchSystem();
};

TEST_F(BenchPlatformTest, AFolderThatCannotBeWrittenGivesBothDiskFiguresZeroAndTheOthersStay) {
    const std::wstring missing = scratch.path + L"\\missing";
    const TemporaryFolderOverride tmp(missing);
    ASSERT_EQ(temporaryFolder(), missing);

    const bench::Result result = tools::runBenchmark(*system, jobs::StopToken{});
    EXPECT_TRUE(result.valid);
    EXPECT_GT(result.cpuScore, 0);
    EXPECT_GT(result.memoryMbps, 0);
    EXPECT_EQ(result.diskWriteMbps, 0);
    EXPECT_EQ(result.diskReadMbps, 0);
    EXPECT_FALSE(testsupport::isFolder(missing));
}

TEST_F(BenchPlatformTest, AFileInPlaceOfTheFolderGivesZeroAndIsLeftAlone) {
    const std::wstring blocker = scratch.path + L"\\blocker";
    testsupport::writeFile(blocker, "not a folder");
    const TemporaryFolderOverride tmp(blocker);
    ASSERT_EQ(temporaryFolder(), blocker);
    EXPECT_EQ(system->measureDisk(jobs::StopToken{}), tools::DiskFigures{});
    EXPECT_EQ(testsupport::readFile(blocker), "not a folder");
}

TEST_F(BenchPlatformTest, TheDiskTestWritesAndReadsThenTheFileIsGone) {
    const TemporaryFolderOverride tmp(scratch.path);
    ASSERT_EQ(temporaryFolder(), scratch.path);

    const tools::DiskFigures figures = system->measureDisk(jobs::StopToken{});
    EXPECT_GT(figures.writeMbps, 0);
    EXPECT_GT(figures.readMbps, 0);
    EXPECT_TRUE(namesIn(scratch.path).empty());
}

// The temporary folder is everyone's: a file planted under the name the disk test once used (here
// a hard link to a file of someone else's) is neither written through nor deleted, and the test
// still measures, in a file of its own that it removes.
TEST_F(BenchPlatformTest, AFilePlantedUnderTheOldNameIsLeftAlone) {
    const testsupport::TempFolder elsewhere(L"varnhold_bench_victim_");
    const std::wstring victim = elsewhere.file(L"victim.txt");
    testsupport::writeFile(victim, "someone else's file");
    const std::wstring planted = scratch.path + L"\\varnhold_bench.tmp";
    ASSERT_TRUE(CreateHardLinkW(planted.c_str(), victim.c_str(), nullptr)) << GetLastError();
    const TemporaryFolderOverride tmp(scratch.path);

    const tools::DiskFigures figures = system->measureDisk(jobs::StopToken{});
    EXPECT_GT(figures.writeMbps, 0);
    EXPECT_GT(figures.readMbps, 0);
    const std::string after = testsupport::readFile(victim);
    EXPECT_TRUE(after == "someone else's file") << "the linked file now holds " << after.size() << " bytes";
    EXPECT_EQ(namesIn(scratch.path), std::vector<std::wstring>{L"varnhold_bench.tmp"});
}

TEST_F(BenchPlatformTest, AFailingRunStillDeletesTheFile) {
    // A run stopped before its first block: the file is created, no write goes through, the read
    // of the empty file fails, and the file must not stay behind.
    const TemporaryFolderOverride tmp(scratch.path);
    const jobs::StopToken stopped;
    stopped.requestStop();
    EXPECT_EQ(system->measureDisk(stopped), tools::DiskFigures{});
    EXPECT_TRUE(namesIn(scratch.path).empty());

    // And a stopped run leaves no figure of the other tests either.
    EXPECT_EQ(system->measureProcessor(stopped), 0);
    EXPECT_EQ(system->measureMemory(stopped), 0);
}

TEST_F(BenchPlatformTest, AWholeRunOnAWritableFolderGivesFourFigures) {
    const TemporaryFolderOverride tmp(scratch.path);
    const bench::Result result = tools::runBenchmark(*system, jobs::StopToken{});
    EXPECT_TRUE(result.valid);
    EXPECT_GT(result.cpuScore, 0);
    EXPECT_GT(result.memoryMbps, 0);
    EXPECT_GT(result.diskWriteMbps, 0);
    EXPECT_GT(result.diskReadMbps, 0);
    EXPECT_TRUE(namesIn(scratch.path).empty());
}

} // namespace
