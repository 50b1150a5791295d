// The Hosts tab in headless frames over a hosts file in memory: the texts in both languages, the
// switch read from the file on the first draw and waiting while a change is written, the file's
// new text, a refused write going back with the warning toast, and the open button.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/hosts_block.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/hosts_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 900;

// Kept as one line with single spaces, the form that paragraph() rebuilds from the wrapped lines.
const std::string kIntro =
    "Adds a clearly marked block of Microsoft telemetry hosts to the hosts file (0.0.0.0). "
    "The original file is backed up once as hosts.varnhold.bak.";
const std::string kIntroFr =
    "Ajoute au fichier hosts un bloc balis\xC3\xA9 de domaines de t\xC3\xA9l\xC3\xA9m\xC3\xA9"
    "trie Microsoft (0.0.0.0). Le fichier d'origine est sauvegard\xC3\xA9 une fois "
    "(hosts.varnhold.bak).";
const std::string kSwitch = "Block Windows telemetry hosts";
const std::string kSwitchFr = "Bloquer les domaines de t\xC3\xA9l\xC3\xA9m\xC3\xA9trie Windows";
const std::string kOpen = "Open hosts file";
const std::string kOpenFr = "Ouvrir le fichier hosts";
const std::string kRefused = "Could not write the hosts file (administrator rights?)";
// The literal is split after the accented letter because a hex escape takes in every hex digit
// that follows it, and the next letter, c, is one.
const std::string kRefusedFr = "Impossible d'\xC3\xA9"
                               "crire le fichier hosts (droits administrateur ?)";

// A hosts file in memory; a hold keeps every call waiting. Jobs call it from their threads.
class MemoryHostsSystem final : public tools::HostsSystem {
public:
    // Takes the mutex but does not wait for the hold, so a test can look at the file while a job
    // is stopped in enter().
    std::optional<std::string> file() {
        std::lock_guard<std::mutex> lock(mutex_);
        return file_;
    }
    void setFile(std::optional<std::string> text) {
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = std::move(text);
    }
    // There is no way back: writes are refused for the rest of the test, and the next test gets a
    // new fixture with a new system.
    void refuseWrites() {
        std::lock_guard<std::mutex> lock(mutex_);
        refuse_ = true;
    }
    int opens() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opens_;
    }
    // Stops reading, replacing and opening, which go through enter(). The backup and the cache
    // flush are empty here and return at once.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        // Wakes every waiting job, not just one, and does so after the lock is gone so that they
        // can take it straight away.
        released_.notify_all();
    }

    // An empty optional plays the file that cannot be read: the call fails and leaves `text` as it
    // was.
    bool readHostsFile(std::string& text) noexcept override {
        auto lock = enter();
        if (!file_) return false;
        text = *file_;
        return true;
    }
    void backUpOnce() noexcept override {}
    bool replaceHostsFile(const std::string& text) noexcept override {
        auto lock = enter();
        // Checked after the wait, so a refusal set during a hold still counts. The old text stays
        // in place.
        if (refuse_) return false;
        file_ = text;
        return true;
    }
    void flushDnsCache() noexcept override {}
    void openHostsFile() noexcept override {
        auto lock = enter();
        ++opens_;
    }

private:
    // Waits until nothing is held and hands the locked mutex to the caller, whose whole body then
    // runs under it. The wait gives the mutex up meanwhile; otherwise release() could never get in
    // to end the hold.
    std::unique_lock<std::mutex> enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        return lock;
    }
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool refuse_ = false;
    int opens_ = 0;
    std::optional<std::string> file_ = std::string("127.0.0.1 localhost\r\n");
};

// Faces: 0 regular 13, 1 semibold 14, 2 regular 12.5.
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    // The 13-point lines joined: the explanation wraps at the tab's width.
    std::string paragraph() const {
        std::string out;
        for (const std::string& line : texts(0)) out += (out.empty() ? "" : " ") + line;
        return out;
    }
    // This one-argument find hides the base's find, so the base call has to be qualified.
    const TextRun* find(const std::string& text) const { return TabFrame::find(-1, text); }
};

class HostsTabTest : public uitest::TabTest {
public:
    void TearDown() override {
        // The hold must end before the shutdown, or a job still waiting in enter() would use up
        // the ten seconds given to it.
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's hosts step, then the tab in a child window at kOrigin with the page
    // area's item spacing.
    Capture frame() {
        // Steps by the same sixtieth of a second that the headless context uses as its frame time.
        now += 1.0 / 60;
        tickHostsTab(model, now);
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 600, [&] {
            drawHostsTab(model, kWidth);
            ImGuiContext& g = *ImGui::GetCurrentContext();
            // The last item is the open button only as long as the tab draws nothing after it.
            // Both values have to be read inside the callback, while the tab's window is still the
            // current one.
            openRect = g.LastItemData.Rect;
            switchId = ImGui::GetID("###hostsblock");
        });
        // The position in this array is the face number that texts() takes.
        const uitest::Face faces[] = {{fontRegular, 13}, {fontSemibold, 14}, {fontRegular, 12.5f}};
        Capture c;
        c.read(list, faces);
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Frames until the model's jobs are folded in; the first frame's draw starts the reading.
    Capture settle() {
        // Without this frame reading() would still be false before the first draw, and the loop
        // would end before any job had started.
        frame();
        // Bounded at 10000 turns of at least a millisecond each, so a job that never ends fails
        // the test's checks after ten seconds or more and does not hang the run.
        for (int i = 0; i < 10000 && (model.reading() || model.writing()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(2);
    }
    static ImVec2 below(const Capture& c, const std::string& text) {
        if (const TextRun* r = c.find(text)) return r->pen + ImVec2(100, 10);
        // A text that was not drawn gives a point outside the window: the click hits nothing and
        // the checks after it fail.
        return ImVec2(-100, -100);
    }

    HeadlessUi ui{ImVec2(1100, 700)};
    double now = 0;
    ImRect openRect;
    ImGuiID switchId = 0;
    // The order matters: the model is built from the system and the service, so both come before
    // it, and destruction runs the other way round.
    MemoryHostsSystem system;
    jobs::JobService service;
    tools::HostsModel model{system, service};
};

TEST_F(HostsTabTest, TextsSwitchAndButtonInEnglishAndFrench) {
    Capture shot = settle();
    EXPECT_EQ(shot.paragraph(), kIntro);
    EXPECT_EQ(shot.texts(0).size(), 2u); // wrapped at 900 pixels
    EXPECT_EQ(shot.texts(1), (std::vector<std::string>{kSwitch, kOpen}));
    EXPECT_EQ(shot.texts(2), std::vector<std::string>{"14 domains"});
    // The button is 200 x 38 below the switch.
    EXPECT_NEAR(openRect.GetWidth(), 200, 0.5f);
    EXPECT_NEAR(openRect.GetHeight(), 38, 0.5f);
    ASSERT_TRUE(shot.find(kSwitch));
    EXPECT_GT(openRect.Min.y, shot.find(kSwitch)->pen.y + 40);

    // Two plain frames are enough here, since a new language changes only the texts and starts no
    // job.
    setLanguage(2);
    shot = frames(2);
    EXPECT_EQ(shot.paragraph(), kIntroFr);
    EXPECT_EQ(shot.texts(1), (std::vector<std::string>{kSwitchFr, kOpenFr}));
    EXPECT_EQ(shot.texts(2), std::vector<std::string>{"14 domaines"});
}

TEST_F(HostsTabTest, TheFirstDrawReadsTheFileAndTheSwitchWaitsForIt) {
    // The block follows a line of other text and a blank one, with each \n turned into \r\n as in
    // a Windows file. It is set before the first draw because that draw starts the reading.
    system.setFile("a\r\n\r\n" + [] {
        std::string crlf;
        for (char c : tools::hostsBlockText()) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }());
    // Held before the first frame, so the reading cannot finish before the checks on the unknown
    // state.
    system.hold();
    Capture shot = frames(3);
    EXPECT_TRUE(model.reading());
    // A click while the state is unknown does nothing.
    click(below(shot, kSwitch));
    EXPECT_FALSE(model.writing());
    EXPECT_FALSE(model.blocked());
    system.release();
    settle();
    EXPECT_TRUE(model.stateKnown());
    EXPECT_TRUE(model.blocked());
}

TEST_F(HostsTabTest, FlippingTheSwitchWritesTheFileAndWaitsMeanwhile) {
    Capture shot = settle();
    // The first reading is over by now, so the hold catches only the write that the click starts.
    system.hold();
    click(below(shot, kSwitch));
    // Shows that the click landed on the switch itself, so the checks below cannot pass or fail
    // because of a missed target.
    EXPECT_EQ(ImGui::GetCurrentContext()->LastActiveId, switchId);
    EXPECT_TRUE(model.writing());
    // The new state shows at once, while the write is still waiting in enter().
    EXPECT_TRUE(model.blocked());
    // Disabled while written: a second click does not turn it back.
    click(below(shot, kSwitch));
    EXPECT_TRUE(model.blocked());
    system.release();
    settle();
    EXPECT_TRUE(model.blocked());
    const std::optional<std::string> file = system.file();
    ASSERT_TRUE(file);
    // The old text stays in front, then a blank line, then the block, all with Windows line ends.
    EXPECT_TRUE(file->starts_with("127.0.0.1 localhost\r\n\r\n# >>> Varnhold telemetry block\r\n"));
    EXPECT_EQ(toastCount(), 0);

    // Turning the switch off must also take out the blank line put in with the block, so the file
    // ends up exactly as it began.
    click(below(shot, kSwitch));
    settle();
    EXPECT_FALSE(model.blocked());
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n");
}

TEST_F(HostsTabTest, ARefusedWriteFlipsBackWithTheWarningToast) {
    Capture shot = settle();
    system.refuseWrites();
    click(below(shot, kSwitch));
    settle();
    EXPECT_FALSE(model.blocked());
    EXPECT_EQ(system.file(), "127.0.0.1 localhost\r\n");
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "hosts");
    EXPECT_EQ(toast.body, kRefused);
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);

    setLanguage(2);
    // The English capture still serves for the position: only the place of the switch is taken
    // from it, and its English text would not be found in a French frame.
    click(below(shot, kSwitch));
    settle();
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().body, kRefusedFr);
}

TEST_F(HostsTabTest, TheOpenButtonOpensTheFileWithoutWaiting) {
    settle();
    system.hold();
    click(openRect.GetCenter());
    // The click has returned although the call is held, so the opening runs on another thread.
    // Called directly from the tab, it would block the very thread that has to release it.
    EXPECT_EQ(system.opens(), 0);
    system.release();
    // Polls the counter because settle() watches only reading and writing.
    for (int i = 0; i < 10000 && system.opens() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(system.opens(), 1);
}

} // namespace
