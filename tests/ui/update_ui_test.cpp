// The updater's interface in headless frames of the whole main frame, over the real updater model
// and a recording updater system: the header's update pill (its three labels, its spinner, when it
// is hidden, what its clicks start), the forced-update dialog of the modal layer (it cannot be
// dismissed, its buttons update or quit, the wizard waits behind it), the toasts of the frame
// driver's update step, and the settings page's "Updates & links" card through the hooks start-up
// registers.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_updater_system.h"
#include "headless.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "tools/tool_gate.h"
#include "ui/animation.h"
#include "ui/first_run_wizard.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/modal_layer.h"
#include "ui/pages/settings_page.h"
#include "ui/settings_system.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/update_ui.h"
#include "ui_test_support.h"
#include "updater/updater_model.h"

#include "fake_settings_system.h"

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

using updater::Info;

// Snapshots as the check task makes them.
Info upToDate() {
    Info info;
    info.checked = true;
    info.version = "2.6.8";
    return info;
}
Info offer(const std::string& version, const std::string& announcement = "", const std::string& notes = "") {
    Info info;
    info.checked = true;
    info.available = true;
    info.version = version;
    info.url = "https://u.test/Varnhold-" + version + ".exe";
    info.sha256 = std::string(64, 'a');
    info.announcement = announcement;
    info.notes = notes;
    return info;
}
Info requiredOffer() {
    Info info = offer("3.0");
    info.required = true;
    return info;
}
Info failedCheck() {
    Info info;
    info.checked = info.failed = true;
    return info;
}

constexpr const char* kScript = "C:\\Users\\me\\AppData\\Roaming\\Varnhold\\update.cmd";

// Where the pill stands in the 980-wide window at scale 1: 190 + 12 + 2 x 34 + 4 + 14 left of the
// right edge, 13 down, 190 x 30.
const ImRect kPill(ImVec2(980 - 288, 13), ImVec2(980 - 288 + 190, 13 + 30));

// The text sizes read back (headless, the three fonts are one).
constexpr float kSizes[] = {18, 15, 14, 13, 12.5f, 12};

struct Capture {
    std::vector<uitest::GlyphRun> rootRuns;   // the root window's texts (header and pill)
    std::vector<ImDrawVert> rootVertices;     // the root window's vertices
    bool forcedOpen = false;                  // the forced-update dialog's window was drawn
    std::vector<uitest::GlyphRun> forcedRuns; // its texts

    // The texts drawn on the pill, joined: centred on it, a long label (the French "ready" one)
    // may start a little left of it.
    std::string pillText() const {
        std::string text;
        for (const uitest::GlyphRun& r : rootRuns)
            if (r.pen.y > kPill.Min.y && r.pen.y < kPill.Max.y && r.pen.x > kPill.Min.x - 60 &&
                r.pen.x < kPill.Max.x)
                text += r.text;
        return text;
    }
    // Vertices drawn inside the pill's rectangle (its background, label or spinner).
    int pillVertices() const {
        int n = 0;
        for (const ImDrawVert& v : rootVertices)
            if (kPill.Contains(v.pos) && uitest::alphaOf(v.col) > 0) ++n;
        return n;
    }
    std::optional<ImVec2> forcedPointOf(const std::string& text) const {
        for (const uitest::GlyphRun& r : forcedRuns)
            if (r.text.find(text) != std::string::npos) return r.pen + ImVec2(4, 6);
        return std::nullopt;
    }
    bool forcedShows(const std::string& text) const { return forcedPointOf(text).has_value(); }
};

std::vector<uitest::Face> faces() {
    std::vector<uitest::Face> out;
    for (float size : kSizes) out.push_back({fontRegular, size});
    return out;
}

// The updater model the test's start-up hands to the frame and the hooks (null: none).
updater::Model* gRegistered = nullptr;

// The settings side as start-up registers it: the update parts forwarded to updui's hooks.
struct ForwardingSettings : testfake::SettingsSystem {
    std::optional<SettingsUpdateStatus> updateSnapshot() noexcept override {
        return updui::settingsSnapshot(gRegistered);
    }
    void startUpdateCheck(const char* channel) noexcept override {
        testfake::SettingsSystem::startUpdateCheck(channel);
        updui::settingsCheck(gRegistered, channel);
    }
};

class UpdateUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        resetFirstRunWizard();
        resetModalLayer();
        resetSettingsPage();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
        settings().firstRun = false;
        setLanguage(0);
        closeRequested = quitRequested = false;
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
        setAnimValue("##winalpha", 1.0f);
        fake.emplace();
        model.emplace(*fake, jobs, "https://u.test/api/update.json");
        settingsSide = ForwardingSettings{};
        // What start-up registers.
        gRegistered = &*model;
        setForcedUpdateDrawer([] { return updui::drawForcedUpdateModal(gRegistered); });
        setUpdateRequiredQuery([] { return updui::updateRequired(gRegistered); });
        settingsui::setSystem(&settingsSide);
    }
    void TearDown() override {
        fake->holdInstalls(false);
        fake->holdChecks(false);
        settle();
        gRegistered = nullptr;
        settingsui::setSystem(nullptr);
        setPageDrawer(page::Settings, nullptr);
        resetModalLayer();
        resetFirstRunWizard();
        resetSettingsPage();
        resetFrameState();
        tools::setDisabledTools({});
        model.reset();
        fake.reset();
        settings() = Settings{};
        setLanguage(0);
        closeRequested = quitRequested = false;
        clearToasts();
        clearAnimations();
    }

    // Waits (bounded) for the model's running jobs to end; the next tick or frame folds them in.
    void settle() {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (jobs.runningCount() != 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(jobs.runningCount(), 0);
    }
    // One finished check answering `info`, folded into the snapshot.
    void check(const Info& info) {
        fake->answer(info);
        ASSERT_TRUE(model->startUpdateCheck(0));
        settle();
        ASSERT_TRUE(model->pollUpdateCheck());
    }
    // One install ended with `outcome` and folded in.
    void install(updater::InstallOutcome outcome) {
        fake->installAnswer(std::move(outcome));
        model->startUpdateInstall();
        settle();
        model->installState();
    }
    void installReady() { install({true, "", kScript}); }
    void installFailed(const std::string& error) { install({false, error, ""}); }

    Capture frame() {
        ui.beginFrame();
        ui::Models models;
        models.updater = gRegistered;
        drawFrame(models);
        ui.endFrame();
        Capture c;
        if (ImGuiWindow* root = ImGui::FindWindowByName("##root")) {
            const std::vector<uitest::Face> f = faces();
            c.rootRuns = uitest::readGlyphRuns(root->DrawList, f, false);
            c.rootVertices = uitest::copyVertices(root->DrawList);
        }
        if (ImGuiWindow* forced = ImGui::FindWindowByName("##forced"); forced && forced->Active) {
            c.forcedOpen = true;
            const std::vector<uitest::Face> f = faces();
            c.forcedRuns = uitest::readGlyphRuns(forced->DrawList, f, false);
        }
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(3);
    }
    Capture clickForced(const std::string& text) {
        const Capture now = frames(2);
        const std::optional<ImVec2> p = now.forcedPointOf(text);
        EXPECT_TRUE(p) << "the dialog shows no \"" << text << "\"";
        return p ? click(*p) : now;
    }

    HeadlessUi ui;
    jobs::JobService jobs;
    // Made afresh by SetUp (tests with a table of cases run it once per case).
    std::optional<testfake::UpdaterSystem> fake;
    std::optional<updater::Model> model;
    ForwardingSettings settingsSide;
};

// ---------------------------------------------------------------------------------------------
// The pill

TEST_F(UpdateUiTest, PillLabelsFollowTheInstallerInBothLanguages) {
    struct Case {
        int language;
        const char* idle;
        const char* failed;
        const char* ready;
    };
    const Case cases[] = {
        {0, "Update to 2.7.1", "Update failed - retry", "Restart to update"},
        {2, "Mettre à jour 2.7.1", "Échec - réessayer", "Redémarrer pour mettre à jour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TearDown();
        SetUp();
        setLanguage(c.language);
        check(offer("2.7.1"));
        EXPECT_EQ(frames(2).pillText(), c.idle);
        installFailed("Download failed");
        EXPECT_EQ(frames(2).pillText(), c.failed);
        installReady();
        EXPECT_EQ(frames(2).pillText(), c.ready);
    }
}

TEST_F(UpdateUiTest, PillShowsASpinnerAndIgnoresClicksWhileDownloading) {
    check(offer("2.7.1"));
    fake->installAnswer({true, "", kScript});
    fake->holdInstalls(true);
    click(kPill.GetCenter());
    ASSERT_EQ(model->installState(), updater::InstallDownloading);
    const Capture downloading = frames(2);
    EXPECT_EQ(downloading.pillText(), "");    // no label
    EXPECT_GT(downloading.pillVertices(), 0); // but the pill and its spinner
    // The install job has reached the machine (it runs on a worker thread) before the second click.
    for (int i = 0; i < 5000 && fake->installed().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    click(kPill.GetCenter());
    EXPECT_EQ(fake->installed().size(), 1u); // the click was ignored
    fake->holdInstalls(false);
    settle();
    EXPECT_EQ(model->installState(), updater::InstallReady);
}

TEST_F(UpdateUiTest, PillIsHiddenWithoutAnUpdateAndAfterAFailedCheck) {
    // Before the first check ("Checking...") and when up to date: nothing in the header's corner.
    EXPECT_EQ(frames(2).pillVertices(), 0);
    check(upToDate());
    EXPECT_EQ(frames(2).pillVertices(), 0);
    check(offer("2.7.1"));
    const Capture shown = frames(2);
    ASSERT_EQ(shown.pillText(), "Update to 2.7.1");
    EXPECT_GT(shown.pillVertices(), 0);
    // A failed check replaces the snapshot: the pill goes.
    check(failedCheck());
    const Capture gone = frames(2);
    EXPECT_EQ(gone.pillText(), "");
    EXPECT_EQ(gone.pillVertices(), 0);
    // Without a registered model there is no pill at all.
    check(offer("2.7.1"));
    gRegistered = nullptr;
    EXPECT_EQ(frames(2).pillVertices(), 0);
}

TEST_F(UpdateUiTest, PillClicksDownloadRetryThenRestart) {
    check(offer("2.7.1"));
    fake->installAnswer({false, "The downloaded file does not match its SHA-256", ""});
    click(kPill.GetCenter());
    settle();
    ASSERT_EQ(fake->installed().size(), 1u);
    EXPECT_EQ(fake->installed()[0].url, "https://u.test/Varnhold-2.7.1.exe"); // the snapshot's copy
    ASSERT_EQ(frames(2).pillText(), "Update failed - retry");
    // "retry" starts the whole download again.
    fake->installAnswer({true, "", kScript});
    click(kPill.GetCenter());
    settle();
    EXPECT_EQ(fake->installed().size(), 2u);
    ASSERT_EQ(frames(2).pillText(), "Restart to update");
    EXPECT_TRUE(fake->launched().empty());
    EXPECT_FALSE(closeRequested);
    // Ready: the script starts and the program quits.
    click(kPill.GetCenter());
    EXPECT_EQ(fake->launched(), std::vector<std::string>{kScript});
    EXPECT_EQ(fake->installed().size(), 2u);
    EXPECT_TRUE(closeRequested);
}

TEST_F(UpdateUiTest, ScriptThatDoesNotStartKeepsTheProgramRunning) {
    check(offer("2.7.1"));
    installReady();
    fake->launchAnswer(false);
    click(kPill.GetCenter());
    EXPECT_EQ(fake->launched().size(), 1u);
    EXPECT_FALSE(closeRequested);
    EXPECT_EQ(model->installState(), updater::InstallReady);
    EXPECT_EQ(frames(2).pillText(), "Restart to update"); // a later click tries again
}

// A machine whose administrator installs updates: the policy is read once when the model is
// made; the pill still announces the version, in each language, but neither a click nor the
// model's own calls download or start anything.
TEST_F(UpdateUiTest, ManagedMachineShowsTheVersionAndNeverDownloads) {
    struct Case {
        int language;
        const char* pill;
    };
    const Case cases[] = {
        {0, "Admin installs 2.7.1"},
        {1, "Yönetici kurar: 2.7.1"},
        {2, "L'admin installe 2.7.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TearDown();
        SetUp();
        gRegistered = nullptr;
        model.reset();
        fake->managed = true;
        fake->policyReads = 0;
        model.emplace(*fake, jobs, "https://u.test/api/update.json");
        gRegistered = &*model;
        EXPECT_EQ(fake->policyReads, 1);
        EXPECT_TRUE(model->selfUpdateManaged());
        setLanguage(c.language);
        check(offer("2.7.1"));
        fake->installAnswer({true, "", kScript});
        EXPECT_EQ(frames(2).pillText(), c.pill);
        click(kPill.GetCenter());
        model->startUpdateInstall();
        settle();
        EXPECT_TRUE(fake->installed().empty()) << "nothing is downloaded";
        EXPECT_EQ(model->installState(), updater::InstallIdle);
        EXPECT_FALSE(model->launchUpdateScript());
        EXPECT_TRUE(fake->launched().empty());
        EXPECT_FALSE(closeRequested);
        // Checks still run.
        EXPECT_EQ(fake->urls().size(), 1u);
    }
}

TEST_F(UpdateUiTest, PolicyOffLeavesTheInstallerAlone) {
    EXPECT_EQ(fake->policyReads, 1);
    EXPECT_FALSE(model->selfUpdateManaged());
    check(offer("2.7.1"));
    EXPECT_EQ(frames(2).pillText(), "Update to 2.7.1");
    installReady();
    EXPECT_EQ(fake->installed().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The forced-update dialog

TEST_F(UpdateUiTest, ForcedDialogOpensWhenRequiredAndCannotBeDismissed) {
    check(offer("2.7.1")); // available, not required
    EXPECT_FALSE(frames(3).forcedOpen);
    check(requiredOffer());
    const Capture up = frames(2);
    ASSERT_TRUE(up.forcedOpen);
    for (const char* text : {"Update required", "This version is no longer supported.", "Update now", "Quit"})
        EXPECT_TRUE(up.forcedShows(text)) << text;
    // Escape, and clicks outside it (on the sidebar and the page), leave it up.
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 3; ++i) {
        io.AddKeyEvent(ImGuiKey_Escape, true);
        frame();
        io.AddKeyEvent(ImGuiKey_Escape, false);
        frame();
    }
    click(ImVec2(100, 300));
    click(ImVec2(900, 600));
    EXPECT_TRUE(frames(10).forcedOpen);
    EXPECT_FALSE(closeRequested);
    EXPECT_TRUE(fake->installed().empty());
}

TEST_F(UpdateUiTest, ForcedDialogQuitQuitsTheProgram) {
    check(requiredOffer());
    clickForced("Quit");
    EXPECT_TRUE(closeRequested);
    EXPECT_TRUE(fake->installed().empty());
    // The window fades out and the main loop is told to end.
    for (int i = 0; i < 240 && !quitRequested; ++i) frame();
    EXPECT_TRUE(quitRequested);
}

TEST_F(UpdateUiTest, ForcedDialogUpdatesLikeThePillInFrench) {
    setLanguage(2);
    check(requiredOffer());
    const Capture up = frames(2);
    ASSERT_TRUE(up.forcedShows("Mise à jour requise"));
    EXPECT_TRUE(up.forcedShows("Cette version n'est plus prise en charge."));
    EXPECT_TRUE(up.forcedShows("Quitter"));
    fake->installAnswer({true, "", kScript});
    clickForced("Mettre à jour");
    settle();
    ASSERT_EQ(fake->installed().size(), 1u);
    const Capture ready = frames(2);
    ASSERT_TRUE(ready.forcedShows("Redémarrer pour mettre à jour"));
    clickForced("Redémarrer pour mettre à jour");
    EXPECT_EQ(fake->launched(), std::vector<std::string>{kScript});
    EXPECT_TRUE(closeRequested);
}

TEST_F(UpdateUiTest, ForcedDialogOnAManagedMachineOffersOnlyQuit) {
    gRegistered = nullptr;
    model.reset();
    fake->managed = true;
    model.emplace(*fake, jobs, "https://u.test/api/update.json");
    gRegistered = &*model;
    check(requiredOffer());
    const Capture up = frames(2);
    ASSERT_TRUE(up.forcedOpen);
    EXPECT_TRUE(up.forcedShows("Update required"));
    EXPECT_TRUE(up.forcedShows("3.0 is available. Your administrator"));
    EXPECT_FALSE(up.forcedShows("Update now"));
    EXPECT_FALSE(up.forcedShows("Restart to update"));
    clickForced("Quit");
    EXPECT_TRUE(closeRequested);
    EXPECT_TRUE(fake->installed().empty());
}

TEST_F(UpdateUiTest, ForcedDialogGoesWhenNoLongerRequiredAndHoldsTheWizardBack) {
    settings().firstRun = true;
    check(requiredOffer());
    const Capture up = frames(5);
    ASSERT_TRUE(up.forcedOpen);
    EXPECT_FALSE(firstRunWizardOpened());
    // A later check without the minimum version closes it; the wizard then opens.
    check(offer("3.0"));
    EXPECT_FALSE(frames(3).forcedOpen);
    EXPECT_TRUE(firstRunWizardOpened());
}

// ---------------------------------------------------------------------------------------------
// The frame driver's toasts

TEST_F(UpdateUiTest, TickTurnsTheModelsEventsIntoToasts) {
    struct Expected {
        int kind;
        std::string title, body;
        bool operator==(const Expected&) const = default;
    };
    const auto queue = [] {
        std::vector<Expected> out;
        for (const Toast& t : toastQueue()) {
            EXPECT_FLOAT_EQ(t.duration, 3.6f) << t.title;
            out.push_back({t.kind, t.title, t.body});
        }
        return out;
    };
    struct Case {
        int language;
        const char* available;
        const char* failed;
    };
    for (const Case& c : {Case{0, "Update available", "Update failed"},
                          Case{2, "Mise à jour disponible", "Échec de la mise à jour"}}) {
        SCOPED_TRACE(c.language);
        TearDown();
        SetUp();
        setLanguage(c.language);
        settings().channel = 1;
        ui.beginFrame(); // pushToast reads the GUI time
        fake->answer(offer("2.7.1", "Maintenance tonight"));
        updui::tickUpdater(*model, 1.0); // the first frame starts the check on the beta channel
        settle();
        ASSERT_EQ(fake->urls().size(), 1u);
        EXPECT_NE(fake->urls()[0].find("channel=beta&v=2.6.8"), std::string::npos) << fake->urls()[0];
        updui::tickUpdater(*model, 1.1);
        EXPECT_EQ(queue(), (std::vector<Expected>{{toastInformation, "Varnhold", "Maintenance tonight"},
                                                  {toastInformation, c.available, "2.7.1"}}));
        // An up-to-date check with no announcement posts nothing (the button's check).
        clearToasts();
        fake->answer(upToDate());
        model->startUpdateCheck(1);
        settle();
        updui::tickUpdater(*model, 2.0);
        EXPECT_TRUE(queue().empty());
        // The installer failing: one error toast with its text, also with notifications off.
        settings().notifications = false;
        fake->installAnswer({false, "The update URL must be HTTPS", ""});
        model->startUpdateInstall();
        settle();
        updui::tickUpdater(*model, 3.0);
        updui::tickUpdater(*model, 3.1);
        EXPECT_EQ(queue(), (std::vector<Expected>{{toastError, c.failed, "The update URL must be HTTPS"}}));
        ui.endFrame();
    }
}

TEST_F(UpdateUiTest, TickStartsTheNextCheckOnlyAfterSixHours) {
    ui.beginFrame();
    fake->answer(upToDate());
    updui::tickUpdater(*model, 0.5);
    settle();
    updui::tickUpdater(*model, 0.6);
    updui::tickUpdater(*model, 0.5 + 21599.0);
    settle();
    EXPECT_EQ(fake->urls().size(), 1u);
    updui::tickUpdater(*model, 0.5 + 21600.5);
    settle();
    EXPECT_EQ(fake->urls().size(), 2u);
    ui.endFrame();
}

// ---------------------------------------------------------------------------------------------
// The settings page's card through the registered hooks

class UpdateCardTest : public UpdateUiTest {
protected:
    // The texts of the settings page drawn in the page area.
    std::vector<std::string> pageTexts() {
        const Capture unused = frames(2);
        (void)unused;
        std::vector<std::string> out;
        std::vector<uitest::Face> f = faces();
        for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
            for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, f, false)) out.push_back(r.text);
        return out;
    }
    bool pageShows(const std::string& text) {
        for (const std::string& t : pageTexts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(UpdateCardTest, StatusLineFollowsTheSnapshotInBothLanguages) {
    setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
    switchPage(page::Settings);
    struct Case {
        int language;
        std::optional<Info> info; // nothing: no check finished yet
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    const std::string notes = "Faster scans and a new disk view.";
    const Case cases[] = {
        {0, std::nullopt, {"Checking..."}, {"up to date"}},
        {0, upToDate(), {"You are up to date (v2.6.8)"}, {"Checking..."}},
        {0,
         offer("2.7.1", "Server maintenance on Sunday", notes),
         {"2.7.1 is available.", notes, "Server maintenance on Sunday"},
         {}},
        {0, failedCheck(), {"Could not check for updates."}, {"2.7.1"}},
        {2, std::nullopt, {"Vérification..."}, {}},
        {2, upToDate(), {"Vous êtes à jour (v2.6.8)"}, {}},
        {2, offer("2.7.1"), {"2.7.1 est disponible."}, {}},
        {2, failedCheck(), {"Impossible de vérifier les mises à jour."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.front());
        TearDown();
        SetUp();
        setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
        switchPage(page::Settings);
        setLanguage(c.language);
        if (c.info) check(*c.info);
        const std::vector<std::string> texts = pageTexts();
        const auto has = [&](const std::string& text) {
            for (const std::string& t : texts)
                if (t.find(text) != std::string::npos) return true;
            return false;
        };
        for (const std::string& text : c.shown) EXPECT_TRUE(has(text)) << text;
        for (const std::string& text : c.notShown) EXPECT_FALSE(has(text)) << text;
    }
}

TEST_F(UpdateCardTest, ManagedMachineSaysTheAdministratorInstalls) {
    struct Case {
        int language;
        const char* line;
    };
    const Case cases[] = {
        {0, "2.7.1 is available. Your administrator installs updates."},
        {1, "2.7.1 mevcut. Güncellemeleri yöneticiniz kurar."},
        {2, "2.7.1 est disponible. Votre administrateur installe les mises à jour."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TearDown();
        SetUp();
        gRegistered = nullptr;
        model.reset();
        fake->managed = true;
        model.emplace(*fake, jobs, "https://u.test/api/update.json");
        gRegistered = &*model;
        setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
        switchPage(page::Settings);
        setLanguage(c.language);
        check(upToDate());
        EXPECT_FALSE(pageShows("administrat")); // nothing to say while up to date
        check(offer("2.7.1"));
        // The card wraps the line at its edge: its pieces are read back joined by spaces.
        std::string all;
        for (const std::string& t : pageTexts()) all += t + " ";
        EXPECT_NE(all.find(c.line), std::string::npos) << all;
        EXPECT_EQ(all.find(" is available. "), all.rfind(" is available. "))
            << "the plain line is not shown too";
    }
}

TEST_F(UpdateCardTest, CheckButtonStartsACheckOnTheChannel) {
    setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
    switchPage(page::Settings);
    settings().channel = 1;
    frames(3);
    // The button: found by its text in the page's child window.
    std::optional<ImVec2> button;
    std::vector<uitest::Face> f = faces();
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, f, false))
            if (r.text.find("Check for updates") != std::string::npos) button = r.pen + ImVec2(4, 6);
    ASSERT_TRUE(button);
    fake->installAnswer({});
    fake->answer(offer("2.7.1"));
    click(*button);
    ASSERT_EQ(settingsSide.updateChecks, std::vector<std::string>{"beta"});
    settle();
    ASSERT_EQ(fake->urls().size(), 1u);
    EXPECT_NE(fake->urls()[0].find("channel=beta"), std::string::npos);
    // The result is folded in by the frame driver's step (here by hand); the card shows it.
    ASSERT_TRUE(model->pollUpdateCheck());
    EXPECT_TRUE(pageShows("2.7.1 is available."));
    // The periodic timer was not moved by the button.
    EXPECT_EQ(model->nextUpdateCheckTime(), 0.0);
}

TEST_F(UpdateCardTest, CheckButtonIsBusyAndTheLastOutcomeClearedWhileACheckRuns) {
    setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
    switchPage(page::Settings);
    struct Case {
        const char* name;
        Info before;             // the snapshot the check starts from
        std::string lastOutcome; // its status line, gone while the next check runs
        std::string extra;       // another line of it that goes too ("" for none)
    };
    const Case cases[] = {
        {"failed again", failedCheck(), "Could not check for updates.", ""},
        {"up to date", upToDate(), "You are up to date (v2.6.8)", ""},
        {"offer", offer("2.7.1", "", "Faster scans."), "2.7.1 is available.", "Faster scans."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
        switchPage(page::Settings);
        check(c.before);
        ASSERT_TRUE(pageShows(c.lastOutcome));
        std::optional<ImVec2> button;
        std::vector<uitest::Face> f = faces();
        for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
            for (const uitest::GlyphRun& r : uitest::readGlyphRuns(list, f, false))
                if (r.text.find("Check for updates") != std::string::npos) button = r.pen + ImVec2(4, 6);
        ASSERT_TRUE(button);

        // A second attempt that fails like the first: held inside the check while the page is drawn.
        fake->holdChecks(true);
        fake->answer(failedCheck());
        click(*button);
        ASSERT_EQ(settingsSide.updateChecks.size(), 1u);
        EXPECT_TRUE(model->checkInFlight());
        EXPECT_TRUE(pageShows("Checking..."));
        EXPECT_FALSE(pageShows(c.lastOutcome));
        if (!c.extra.empty()) {
            EXPECT_FALSE(pageShows(c.extra));
        }
        // The busy button shows its spinner in place of the label and takes no click.
        EXPECT_FALSE(pageShows("Check for updates"));
        click(*button);
        EXPECT_EQ(settingsSide.updateChecks.size(), 1u);
        EXPECT_TRUE(pageShows("Updates & links"));

        fake->holdChecks(false);
        settle();
        ASSERT_TRUE(model->pollUpdateCheck());
        EXPECT_TRUE(pageShows("Could not check for updates."));
        EXPECT_FALSE(pageShows("Checking..."));
        EXPECT_TRUE(pageShows("Check for updates"));
        EXPECT_EQ(fake->urls().size(), 2u);
    }
}

TEST_F(UpdateCardTest, NoModelNoCard) {
    setPageDrawer(page::Settings, [](float w) { drawSettingsPage({}, w); });
    switchPage(page::Settings);
    gRegistered = nullptr;
    EXPECT_FALSE(pageShows("Updates & links"));
    gRegistered = &*model;
    EXPECT_TRUE(pageShows("Updates & links"));
}

} // namespace
