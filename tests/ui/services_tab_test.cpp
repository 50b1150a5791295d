/*
 * Runs the services page in headless frames against a fake that stands in for the Windows
 * services, so no real service is changed. SetUp() fills the fake before the first frame, as the
 * model reads the list once and keeps showing it. A click on a row starts a job that writes the
 * new start type, and settle() steps frames until the listing and such jobs are done. The tests
 * then compare the drawn texts, the model's list, the fake's services with their remembered start
 * types, and the toasts.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_services_system.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/services.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/services_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 1100;
constexpr float kColumn = 543; // floor((1100 - 14) / 2)

const std::string kIntro = "Switch off services you do not use. The original start type is remembered and "
                           "restored when you turn the switch back off.";
const std::string kAdmin = "Administrator rights are required to change services.";
const std::string kRefused = "Could not change the service (administrator rights?)";

// Faces: 0 regular 13, 1 semibold 14, 2 regular 12.5.
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    std::vector<std::string> lines() const { return texts(0); }
    std::vector<std::string> labels() const { return texts(1); }
    std::vector<std::string> descriptions() const { return texts(2); }
    // Null when the label was not drawn; otherwise a pointer into this capture, which must outlive
    // it.
    const TextRun* label(const std::string& text) const { return find(1, text); }
};

class ServicesTabTest : public uitest::TabTest {
public:
    void SetUp() override {
        TabTest::SetUp();
        // Rows 0, 3 (caution, off), 12 (caution) and 14 (caution) exist; Fax (5) does not.
        system.addService(L"DiagTrack", tools::startTypeAutomatic);
        // The one service that starts out disabled. It covers a switch that is off from the
        // beginning and one turned on with no remembered start type.
        system.addService(L"lfsvc", tools::startTypeDisabled);
        system.addService(L"WSearch", tools::startTypeAutomatic);
        system.addService(L"Spooler", tools::startTypeManual);
    }
    void TearDown() override {
        // Lets a held listing or change go on first, since its job could not finish while held and
        // the shutdown would have to wait for it.
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's services step, then the tab in a child window at kOrigin with the
    // page area's item spacing.
    Capture frame() {
        now += 1.0 / 60;
        tickServicesTab(model, now);
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 800, [&] {
            drawServicesTab(model, kWidth);
            // ImGui hashes an id together with the id stack of the current window, so this has to
            // be computed inside the page's window to equal the id of the drawn row. The part
            // after ## is not displayed but counts in the hash.
            searchId = ImGui::GetID("Windows Search##svc12");
        });
        const uitest::Face faces[] = {{fontRegular, 13}, {fontSemibold, 14}, {fontRegular, 12.5f}};
        Capture c;
        c.read(list, faces);
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    Capture settle() {
        // Looks at the model before drawing, so the listing or change must already have been
        // started by an earlier frame or click. The model is stepped by frame() in the loop;
        // sleeping alone would not let it take in a finished job.
        for (int i = 0; i < 10000 && (model.listing() || model.switchesRunning() > 0); ++i) {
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
    static ImVec2 rowPoint(const Capture& c, const std::string& name) {
        // The point lies to the right of the label's start and 20 below it, still inside the row,
        // so the click does not have to hit the switch itself.
        if (const TextRun* r = c.label(name)) return r->pen + ImVec2(100, 20);
        // Outside the display, so a click for a row that was not drawn hits nothing and the test's
        // later checks fail.
        return ImVec2(-100, -100);
    }
    // Reads the model's list, not the drawing. A row that is not listed also gives false, so a
    // false result alone does not show that the service is there.
    bool shownOff(int row) const {
        for (const tools::ListedService& s : model.services())
            if (s.row == row) return s.disabled;
        return false;
    }

    HeadlessUi ui{ImVec2(1300, 900)};
    double now = 0;
    ImGuiID searchId = 0;
    testfake::ServicesSystem system;
    jobs::JobService service;
    // Takes the system and the service declared above, so it must come after them; it is destroyed
    // first.
    tools::ServicesModel model{system, service};
};

TEST_F(ServicesTabTest, TheExistingServicesAreListedOnceInTwoColumns) {
    // Held before the first frame, so the listing is certain to be still running when the page is
    // checked.
    system.hold();
    Capture shot = frames(2);
    EXPECT_TRUE(model.listing());
    // While the listing runs: the explanation only.
    EXPECT_EQ(shot.lines(), std::vector<std::string>{kIntro});
    EXPECT_TRUE(shot.labels().empty());
    system.release();

    shot = settle();
    EXPECT_EQ(shot.lines(), std::vector<std::string>{kIntro});
    EXPECT_EQ(shot.labels(),
              (std::vector<std::string>{"Connected User Experiences and Telemetry", "Geolocation Service",
                                        "Windows Search", "Print Spooler"}));
    // The rows marked as caution in SetUp() end in a middle dot (C2 B7 in UTF-8) and an
    // exclamation mark; the first row has neither.
    EXPECT_EQ(
        shot.descriptions(),
        (std::vector<std::string>{"Sends diagnostic data to Microsoft", "System-wide location  \xC2\xB7  !",
                                  "File indexing (slower search)  \xC2\xB7  !",
                                  "Printing (do not disable if you print)  \xC2\xB7  !"}));
    // Row i of the list in column i mod 2, a new line after every second row.
    const TextRun* first = shot.label("Connected User Experiences and Telemetry");
    const TextRun* second = shot.label("Geolocation Service");
    const TextRun* third = shot.label("Windows Search");
    ASSERT_TRUE(first && second && third);
    // A column of 543 and a gap of 14 put the second column's labels 557 to the right.
    EXPECT_NEAR(second->pen.x - first->pen.x, kColumn + 14, 0.5f);
    EXPECT_NEAR(second->pen.y, first->pen.y, 0.5f);
    EXPECT_NEAR(third->pen.x, first->pen.x, 0.5f);
    EXPECT_NEAR(third->pen.y - first->pen.y, 64 + 14, 0.5f);
    // The switches show the start types: off for the disabled one only.
    EXPECT_TRUE(shownOff(3));
    EXPECT_FALSE(shownOff(0));

    // Extra frames after the list is complete, which must not ask the system again.
    frames(5);
    int queries = 0;
    // rfind with position 0 can match only at the start of the line, so this adds 1 for a line
    // that begins with "query " and 0 for another.
    for (const std::string& line : system.log()) queries += line.rfind("query ", 0) == 0;
    EXPECT_EQ(queries, 18);
}

TEST_F(ServicesTabTest, WithoutAdministratorRightsANoteShowsAndTheSwitchesStayUsable) {
    system.setElevated(false);
    frame();
    Capture shot = settle();
    EXPECT_EQ(shot.lines(), (std::vector<std::string>{kIntro, kAdmin}));
    shot = click(rowPoint(shot, "Windows Search"));
    settle();
    // The note does not block the switch, and the fake accepts the change here; a refusal has to
    // be set up separately with refuseOpen.
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeDisabled);
}

TEST_F(ServicesTabTest, ASwitchChangesTheServiceAndWaitsWhileItIsWritten) {
    frame();
    Capture shot = settle();
    // Held after the listing is done, so what stays unfinished from here on is the change started
    // by the click.
    system.hold();
    shot = click(rowPoint(shot, "Windows Search"));
    // The label's id carries the table row, whatever rows are missing before it.
    EXPECT_EQ(ImGui::GetCurrentContext()->LastActiveId, searchId);
    EXPECT_TRUE(model.switchRunning(12));
    // The row shows the new state at once, while the write to the service is still held.
    EXPECT_TRUE(shownOff(12));
    // Busy: a second click does nothing while the change runs; another row switches meanwhile.
    click(rowPoint(shot, "Windows Search"));
    EXPECT_TRUE(shownOff(12));
    shot = click(rowPoint(shot, "Geolocation Service"));
    // Rows 12 and 3. The repeated click on Windows Search added no change of its own.
    EXPECT_EQ(model.switchesRunning(), 2);
    system.release();
    settle();
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeDisabled);
    EXPECT_EQ(system.service(L"lfsvc")->startType, tools::startTypeManual); // nothing remembered
    // Windows Search is remembered with the automatic start type it had before. Geolocation
    // Service was turned on, not off, so it leaves no entry.
    EXPECT_EQ(system.ini(), (std::map<std::wstring, int>{{L"WSearch", 2}}));
    EXPECT_EQ(toastCount(), 0);

    // Back on: the remembered start type.
    click(rowPoint(shot, "Windows Search"));
    settle();
    EXPECT_FALSE(shownOff(12));
    // Automatic, not the manual type that Geolocation Service got, so the value came from the
    // remembered entry.
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeAutomatic);
}

TEST_F(ServicesTabTest, ARefusedChangeGoesBackWithAWarningToast) {
    frame();
    Capture shot = settle();
    // Set after the list was read, so the row appears as usual and the refusal meets the change
    // alone.
    system.editService(L"WSearch", [](auto& s) { s.refuseOpen = true; });
    shot = click(rowPoint(shot, "Windows Search"));
    settle();
    // The row went off with the click and has to be back on once the change has failed.
    EXPECT_FALSE(shownOff(12));
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeAutomatic);
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().back();
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "Windows Search");
    EXPECT_EQ(toast.body, kRefused);
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);

    // In French; and the row can be tried again.
    setLanguage(2);
    // The refusal is still in force, so this attempt fails as well; its toast shows that the first
    // failure did not leave the row busy.
    click(rowPoint(shot, "Windows Search"));
    settle();
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().body, "Impossible de modifier le service (droits administrateur ?)");
}

TEST_F(ServicesTabTest, TextsFollowTheLanguage) {
    system.setElevated(false);
    frame();
    settle();
    // Changed after the list was read: the descriptions must be picked when drawing, not stored in
    // one language by the listing.
    setLanguage(2);
    const Capture shot = frames(2);
    EXPECT_EQ(shot.lines(),
              (std::vector<std::string>{
                  "D\xC3\xA9sactivez les services inutiles. Le type de d\xC3\xA9marrage d'origine "
                  "est m\xC3\xA9moris\xC3\xA9 et restaur\xC3\xA9 quand vous remettez l'interrupteur.",
                  "Les droits administrateur sont requis pour modifier les services."}));
    // Display names stay English; descriptions follow the language.
    EXPECT_EQ(shot.labels().front(), "Connected User Experiences and Telemetry");
    // The literal is split after \xA9 because the following e is a hex digit and would extend the
    // escape.
    EXPECT_EQ(shot.descriptions().front(), "Envoie des donn\xC3\xA9"
                                           "es de diagnostic \xC3\xA0 Microsoft");
}

TEST_F(ServicesTabTest, NoExistingServiceLeavesOnlyTheExplanation) {
    // Undoes what SetUp() added, before the first frame starts the listing.
    for (const wchar_t* name : {L"DiagTrack", L"lfsvc", L"WSearch", L"Spooler"}) system.removeService(name);
    frame();
    const Capture shot = settle();
    // An unfinished listing shows the explanation alone too, so this check tells a finished, empty
    // list from one still being read.
    EXPECT_TRUE(model.listKnown());
    EXPECT_EQ(shot.lines(), std::vector<std::string>{kIntro});
    EXPECT_TRUE(shot.labels().empty());
    EXPECT_TRUE(shot.descriptions().empty());
}

} // namespace
