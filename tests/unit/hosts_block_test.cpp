// The hosts block: the text rules (strip, add, line ends), the switching algorithm over a
// recording fake of the hosts file, and the model's jobs.
#include "support/jobs.h"
#include "tools/hosts_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools::hostsFileText;
using tools::stripHostsBlock;

const std::string kBegin(tools::hostsBeginMarker);
const std::string kEnd(tools::hostsEndMarker);

// The block as it lands in the file, with CR LF line ends.
std::string crlfBlock() {
    std::string out;
    for (const char c : tools::hostsBlockText()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- The block ----

TEST(HostsBlock, FourteenDistinctMicrosoftHostsBetweenTheMarkers) {
    EXPECT_EQ(tools::hostsBlockSize(), 14);
    const tools::HostsBlockNames& names = tools::hostsBlockNames();
    std::set<std::string> distinct;
    for (const char* name : names) {
        const std::string host = name;
        distinct.insert(host);
        // Lower-case host names of Microsoft's telemetry domains, never a whole domain that
        // would take other Microsoft services down with it.
        EXPECT_TRUE(host.ends_with(".microsoft.com")) << host;
        EXPECT_GE(std::count(host.begin(), host.end(), '.'), 2) << host;
        EXPECT_TRUE(std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        })) << host;
    }
    EXPECT_EQ(distinct.size(), 14u);

    std::string expected = "# >>> Varnhold telemetry block\n";
    for (const char* name : names) expected += std::string("0.0.0.0 ") + name + "\n";
    expected += "# <<< Varnhold telemetry block\n";
    EXPECT_EQ(tools::hostsBlockText(), expected);
}

TEST(HostsBlock, PresentWhenTheBeginMarkerIsAnywhere) {
    EXPECT_TRUE(tools::hostsTextHasBlock(kBegin));
    EXPECT_TRUE(tools::hostsTextHasBlock("127.0.0.1 x\r\n  " + kBegin + " (edited)\r\n"));
    EXPECT_FALSE(tools::hostsTextHasBlock("127.0.0.1 x\r\n" + kEnd + "\r\n"));
    EXPECT_FALSE(tools::hostsTextHasBlock("# >>> Varnhold telemetry"));
    EXPECT_FALSE(tools::hostsTextHasBlock(""));
}

// ---- stripHostsBlock ----

struct StripCase {
    const char* what;
    std::string text;
    std::string expected;
};

TEST(HostsStrip, DropsTheBlockAndKeepsEveryOtherLineAsItWas) {
    const std::vector<StripCase> cases = {
        {"empty", "", ""},
        {"a last line without a line end gets one", "a\r\nb", "a\r\nb\n"},
        {"carriage returns kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"block in the middle, CR LF", "a\r\n" + kBegin + "\r\n0.0.0.0 x\r\n" + kEnd + "\r\nb\r\n",
         "a\r\nb\r\n"},
        {"block with LF only", "a\n" + kBegin + "\n0.0.0.0 x\n" + kEnd + "\nb\n", "a\nb\n"},
        {"block first", kBegin + "\n" + kEnd + "\nb", "b\n"},
        {"two blocks", kBegin + "\n" + kEnd + "\na\n" + kBegin + "\r\nx\r\n" + kEnd + "\r\nb\n", "a\nb\n"},
        {"unterminated block takes the rest", "a\n" + kBegin + "\nb\nc\n", "a\n"},
        {"a stray end marker is an ordinary line", "a\n" + kEnd + "\nb\n", "a\n" + kEnd + "\nb\n"},
        {"a marker with more on its line is an ordinary line", kBegin + " x\nb\n", kBegin + " x\nb\n"},
        {"empty lines at the end go", "a\n\n\n\n", "a\n"},
        {"empty CR LF lines at the end go", "a\r\n\r\n\r\n", "a\r\n"},
        {"the empty line before the block goes with it at the end",
         "a\r\n\r\n" + kBegin + "\r\n" + kEnd + "\r\n", "a\r\n"},
        {"empty lines inside stay", "a\n\n\nb\n", "a\n\n\nb\n"},
        {"only empty lines", "\n\n\n", "\n"},
    };
    for (const StripCase& c : cases) {
        EXPECT_EQ(stripHostsBlock(c.text), c.expected) << c.what;
        EXPECT_EQ(stripHostsBlock(c.expected), c.expected) << c.what << " (stripping again)";
    }
}

// ---- hostsFileText ----

struct FileCase {
    const char* what;
    std::string text;
    bool enable;
    std::string expected;
};

TEST(HostsFileText, LineEndRulesWhenAddingAndRemoving) {
    const std::string block = crlfBlock();
    const std::vector<FileCase> cases = {
        {"a last line without a line end gets one before the empty line and the block", "127.0.0.1 localhost",
         true, "127.0.0.1 localhost\r\n\r\n" + block},
        {"a terminated last line", "127.0.0.1 localhost\r\n", true, "127.0.0.1 localhost\r\n\r\n" + block},
        {"an empty file gets the empty line and the block", "", true, "\r\n" + block},
        {"an LF-only block in the middle moves to the end, once",
         "a\n" + kBegin + "\n0.0.0.0 old.example\n" + kEnd + "\nb\n", true, "a\r\nb\r\n\r\n" + block},
        {"a block at the start moves to the end", kBegin + "\r\n" + kEnd + "\r\na\r\nb", true,
         "a\r\nb\r\n\r\n" + block},
        {"an unterminated block goes with everything after it", "a\r\n" + kBegin + "\r\nb\r\nc\r\n", true,
         "a\r\n\r\n" + block},
        {"disabling removes the block and the empty line before it", "a\r\n\r\n" + block, false, "a\r\n"},
        {"disabling an unterminated block", "a\r\n" + kBegin + "\r\nb\r\nc", false, "a\r\n"},
        {"disabling without a block: CR LF everywhere", "a\nb\r\nc", false, "a\r\nb\r\nc\r\n"},
        {"disabling without a block: at most one line end at the end", "a\nb\n\n\n", false, "a\r\nb\r\n"},
        {"CR LF empty lines at the end", "a\r\n\r\n\r\n", false, "a\r\n"},
        {"lines holding only carriage returns count as empty at the end", "a\r\n\r\r\n\r", false, "a\r\n"},
        {"carriage returns inside lines go", "a\rb\r\r\n", false, "ab\r\n"},
        {"empty lines inside are kept", "a\n\nb\n", false, "a\r\n\r\nb\r\n"},
        {"an empty file stays empty", "", false, ""},
    };
    for (const FileCase& c : cases) {
        const std::string out = hostsFileText(c.text, c.enable);
        EXPECT_EQ(out, c.expected) << c.what;
        // The rules reach a fixed point: writing again gives the same file.
        EXPECT_EQ(hostsFileText(out, c.enable), out) << c.what << " (again)";
        EXPECT_EQ(count(out, kBegin), c.enable ? 1 : 0) << c.what;
    }
}

TEST(HostsFileText, EnablingTwiceKeepsOneBlockAndDisablingGivesTheOtherLinesBack) {
    const std::string original =
        "# hosts\r\n127.0.0.1 localhost\r\n::1 localhost\r\n\r\n10.0.0.5 nas # home\r\n";
    const std::string once = hostsFileText(original, true);
    const std::string twice = hostsFileText(once, true);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(count(twice, kBegin), 1);
    EXPECT_EQ(count(twice, kEnd), 1);
    EXPECT_TRUE(twice.starts_with(original));
    EXPECT_EQ(hostsFileText(twice, false), original);
}

TEST(HostsFileText, OnlyUtf16FilesAreNotEditable) {
    EXPECT_TRUE(tools::hostsTextEditable(""));
    EXPECT_TRUE(tools::hostsTextEditable("127.0.0.1 localhost"));
    EXPECT_TRUE(tools::hostsTextEditable("\xEF\xBB\xBF# UTF-8 with a byte order mark"));
    EXPECT_FALSE(tools::hostsTextEditable(std::string("\xFF\xFE#\0 \0", 6)));
    EXPECT_FALSE(tools::hostsTextEditable(std::string("\xFE\xFF\0#\0 ", 6)));
}

// ---- The algorithm over a fake file ----

// A hosts file in memory that records what was asked of it, in order; a hold keeps a call
// waiting so a test can look at the model while a job runs. The model's jobs call it from their
// own threads, so everything takes the lock.
class FakeHostsSystem final : public tools::HostsSystem {
public:
    explicit FakeHostsSystem(std::optional<std::string> file = std::string()) : file_(std::move(file)) {}

    void setFile(std::optional<std::string> file) {
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = std::move(file);
    }
    std::optional<std::string> file() {
        std::lock_guard<std::mutex> lock(mutex_);
        return file_;
    }
    void failWrites(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        failWrites_ = fail;
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    bool readHostsFile(std::string& text) noexcept override {
        auto lock = enter("read");
        if (!file_) return false;
        text = *file_;
        return true;
    }
    void backUpOnce() noexcept override { auto lock = enter("backup"); }
    bool replaceHostsFile(const std::string& text) noexcept override {
        auto lock = enter("replace");
        if (failWrites_) return false;
        file_ = text;
        return true;
    }
    void flushDnsCache() noexcept override { auto lock = enter("flush"); }
    void openHostsFile() noexcept override { auto lock = enter("open"); }

private:
    std::unique_lock<std::mutex> enter(const char* what) {
        std::unique_lock<std::mutex> lock(mutex_);
        log_.push_back(what);
        released_.wait(lock, [this] { return !held_; });
        return lock;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool failWrites_ = false;
    std::optional<std::string> file_;
    std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

TEST(HostsSwitching, BackupBeforeTheWriteAndAFlushAfterIt) {
    FakeHostsSystem system("127.0.0.1 localhost");
    ASSERT_TRUE(tools::setHostsBlock(system, true));
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n\r\n" + crlfBlock());
    EXPECT_EQ(system.log(), (Log{"read", "backup", "replace", "flush"}));
    EXPECT_TRUE(tools::hostsBlockPresent(system));

    ASSERT_TRUE(tools::setHostsBlock(system, false));
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n");
}

TEST(HostsSwitching, AFileAlreadyAsWantedIsNotWritten) {
    const std::string blocked = "a\r\n\r\n" + crlfBlock();
    FakeHostsSystem system(blocked);
    EXPECT_TRUE(tools::setHostsBlock(system, true));
    EXPECT_EQ(system.log(), (Log{"read", "backup"}));
    EXPECT_EQ(system.file(), blocked);
}

TEST(HostsSwitching, FailuresWriteNothingOrLeaveTheFileAsItWas) {
    // A file that cannot be read: no backup, no write.
    FakeHostsSystem unreadable(std::nullopt);
    EXPECT_FALSE(tools::setHostsBlock(unreadable, true));
    EXPECT_FALSE(tools::hostsBlockPresent(unreadable));
    EXPECT_EQ(unreadable.log(), (Log{"read", "read"}));

    // A UTF-16 file is not rewritten byte by byte.
    const std::string wide("\xFF\xFE"
                           "1\0"
                           "2\0"
                           "\r\0\n\0",
                           10);
    FakeHostsSystem utf16(wide);
    EXPECT_FALSE(tools::setHostsBlock(utf16, true));
    EXPECT_EQ(utf16.log(), (Log{"read"}));
    EXPECT_EQ(utf16.file(), wide);

    // A refused write: reported, and no flush.
    FakeHostsSystem refused("a\r\n");
    refused.failWrites(true);
    EXPECT_FALSE(tools::setHostsBlock(refused, true));
    EXPECT_EQ(refused.log(), (Log{"read", "backup", "replace"}));
    EXPECT_EQ(refused.file(), "a\r\n");
}

// ---- The model ----

// Ticks until the model's jobs are folded in (a wall-clock guard of about 10 s); the events.
std::vector<tools::HostsEvent> settle(tools::HostsModel& model) {
    std::vector<tools::HostsEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (const tools::HostsEvent& e : model.tick()) events.push_back(e);
        if (!model.reading() && !model.writing()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

class HostsModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        system.release();
        jobs.shutdown(std::chrono::milliseconds(10000));
    }
    FakeHostsSystem system{"127.0.0.1 localhost\r\n"};
    jobs::JobService jobs;
    tools::HostsModel model{system, jobs};
};

TEST_F(HostsModelTest, TheStateIsReadOnceAndTheSwitchWaitsForIt) {
    system.setFile("a\r\n\r\n" + crlfBlock());
    system.hold();
    model.loadOnce();
    model.loadOnce();
    EXPECT_TRUE(model.reading());
    model.tick();
    EXPECT_FALSE(model.stateKnown());
    EXPECT_FALSE(model.blocked());
    EXPECT_FALSE(model.requestSwitch(false));
    EXPECT_FALSE(model.requestSwitch(true));
    system.release();
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(model.stateKnown());
    EXPECT_TRUE(model.blocked());
    model.loadOnce();
    settle(model);
    EXPECT_EQ(system.log(), Log{"read"});
}

TEST_F(HostsModelTest, ASwitchShowsAtOnceAndIsWrittenOnAJob) {
    model.loadOnce();
    settle(model);
    ASSERT_FALSE(model.blocked());
    EXPECT_FALSE(model.requestSwitch(false)); // unchanged

    system.hold();
    ASSERT_TRUE(model.requestSwitch(true));
    EXPECT_TRUE(model.blocked());
    EXPECT_TRUE(model.writing());
    EXPECT_FALSE(model.requestSwitch(false)); // busy
    system.release();
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(model.blocked());
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n\r\n" + crlfBlock());

    ASSERT_TRUE(model.requestSwitch(false));
    EXPECT_TRUE(settle(model).empty());
    EXPECT_FALSE(model.blocked());
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n");
}

TEST_F(HostsModelTest, AFailedWriteFlipsTheSwitchBackAndIsReported) {
    model.loadOnce();
    settle(model);
    system.failWrites(true);
    ASSERT_TRUE(model.requestSwitch(true));
    EXPECT_EQ(settle(model), (std::vector<tools::HostsEvent>{{tools::HostsEvent::Kind::WriteFailed, true}}));
    EXPECT_FALSE(model.blocked());
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n");

    // The file went away: switching fails the same way, and can be tried again.
    system.failWrites(false);
    system.setFile(std::nullopt);
    ASSERT_TRUE(model.requestSwitch(true));
    EXPECT_EQ(settle(model).size(), 1u);
    EXPECT_FALSE(model.blocked());
    system.setFile("x");
    ASSERT_TRUE(model.requestSwitch(true));
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(model.blocked());
}

TEST_F(HostsModelTest, OpeningTheFileRunsOnAJob) {
    // Held: were the click to wait for Notepad, it would never come back.
    system.hold();
    model.openHostsFile();
    EXPECT_FALSE(model.writing());
    system.release();
    for (int i = 0; i < 10000 && system.log().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(system.log(), Log{"open"});
}

} // namespace
