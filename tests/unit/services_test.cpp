#include "fake_services_system.h"
#include "support/jobs.h"
#include "tools/services.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using testfake::settle;
using tools::ListedService;
using tools::ServicesEvent;
using tools::ServicesListing;
using Log = std::vector<std::string>;

constexpr int rowDiagTrack = 0;
constexpr int rowLfsvc = 3;
constexpr int rowFax = 5;
constexpr int rowWSearch = 12;
constexpr int rowSpooler = 14;

// ---------------------------------------------------------------------------------------------
// The table and the start-type rules

TEST(ServicesTable, EighteenRowsInOrderWithTheirTextsAndCautionMarks) {
    const struct {
        const wchar_t* name;
        const char* displayName;
        const char* english;
        const char* french;
        bool caution;
    } rows[] = {
        {L"DiagTrack", "Connected User Experiences and Telemetry", "Sends diagnostic data to Microsoft",
         "Envoie des données de diagnostic à Microsoft", false},
        {L"dmwappushservice", "WAP Push Message Routing", "Telemetry helper service",
         "Service auxiliaire de télémétrie", false},
        {L"MapsBroker", "Downloaded Maps Manager", "Offline maps updates",
         "Mises à jour des cartes hors ligne", false},
        {L"lfsvc", "Geolocation Service", "System-wide location", "Localisation du système", true},
        {L"RetailDemo", "Retail Demo Service", "Store demo mode", "Mode démonstration magasin", false},
        {L"Fax", "Fax", "Fax sending and receiving", "Envoi et réception de fax", false},
        {L"WerSvc", "Windows Error Reporting", "Crash report upload", "Envoi des rapports de plantage", true},
        {L"XblAuthManager", "Xbox Live Auth Manager", "Xbox sign-in (breaks Xbox apps)",
         "Connexion Xbox (casse les applis Xbox)", true},
        {L"XblGameSave", "Xbox Live Game Save", "Xbox cloud saves", "Sauvegardes cloud Xbox", true},
        {L"XboxNetApiSvc", "Xbox Live Networking", "Xbox multiplayer networking", "Réseau multijoueur Xbox",
         true},
        {L"XboxGipSvc", "Xbox Accessory Management", "Xbox controllers management",
         "Gestion des manettes Xbox", true},
        {L"RemoteRegistry", "Remote Registry", "Remote registry editing",
         "Modification du registre à distance", false},
        {L"WSearch", "Windows Search", "File indexing (slower search)",
         "Indexation des fichiers (recherche plus lente)", true},
        {L"TabletInputService", "Touch Keyboard and Handwriting", "Touch keyboard panel",
         "Clavier tactile et écriture manuscrite", true},
        {L"Spooler", "Print Spooler", "Printing (do not disable if you print)",
         "Impression (ne pas désactiver si vous imprimez)", true},
        {L"WMPNetworkSvc", "Windows Media Player Network Sharing", "Media sharing over the network",
         "Partage multimédia sur le réseau", false},
        {L"PhoneSvc", "Phone Service", "Telephony features", "Fonctions de téléphonie", false},
        {L"icssvc", "Mobile Hotspot Service", "Share the connection as a hotspot",
         "Partage de connexion en point d'accès", true},
    };
    const tools::ServiceTable& table = tools::serviceTable();
    ASSERT_EQ(table.size(), std::size(rows));
    ASSERT_EQ(tools::serviceRowCount, 18);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const tools::ServiceRow& row = table[i];
        EXPECT_EQ(std::wstring(row.name), rows[i].name);
        EXPECT_EQ(std::string(row.displayName), rows[i].displayName);
        EXPECT_EQ(std::string(row.descriptionEn), rows[i].english);
        EXPECT_EQ(std::string(row.descriptionFr), rows[i].french);
        EXPECT_EQ(row.caution, rows[i].caution);
    }
}

TEST(ServicesTable, LookupsClampTheIndex) {
    const struct {
        int index;
        int row;
    } cases[] = {{-7, 0}, {-1, 0}, {0, 0}, {9, 9}, {17, 17}, {18, 17}, {1000, 17}};
    for (const auto& c : cases)
        EXPECT_EQ(&tools::serviceRow(c.index), &tools::serviceTable()[static_cast<std::size_t>(c.row)])
            << c.index;
}

TEST(ServicesRules, WhatIsRememberedAndWhatIsRestored) {
    const struct {
        int current;
        std::optional<int> remembered;
    } remember[] = {{-1, std::nullopt}, {0, std::nullopt}, {1, std::nullopt}, {2, 2}, {3, 3},
                    {4, std::nullopt},  {5, std::nullopt}};
    for (const auto& c : remember)
        EXPECT_EQ(tools::startTypeToRemember(c.current), c.remembered) << c.current;

    const struct {
        int remembered;
        int restored;
    } restore[] = {{-1, 3}, {-9, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {1000, 3}};
    for (const auto& c : restore)
        EXPECT_EQ(tools::startTypeToRestore(c.remembered), c.restored) << c.remembered;
}

TEST(ServicesRules, RememberedValuesAreDecimalIntegers) {
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {{L"2", 2},
                 {L"0", 0},
                 {L" 3\t", 3},
                 {L"004", 4},
                 {L"", -1},
                 {L"  ", -1},
                 {L"-", -1},
                 {L"-1", -1},
                 {L"-3", -1},
                 {L"2x", -1},
                 {L"x2", -1},
                 {L"2 3", -1},
                 {L"+2", -1},
                 {L"0x2", -1},
                 {L"2147483647", 2147483647},
                 {L"2147483648", -1},
                 {L"99999999999999999999", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tools::parseRememberedStartType(c.text), c.value)
            << std::string(c.text, c.text + wcslen(c.text));
}

TEST(ServicesRules, OnlyAutomaticManualAndDisabledAreTakenAsRememberedOriginals) {
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {{L"2", 2},   {L" 3 ", 3}, {L"004", 4}, {L"0", -1},    {L"1", -1},  {L"5", -1},
                 {L"16", -1}, {L"-1", -1}, {L"", -1},   {L"auto", -1}, {L"2x", -1}, {L"2147483647", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tools::rememberedStartTypeOf(c.text), c.value)
            << std::string(c.text, c.text + wcslen(c.text));
}

// ---------------------------------------------------------------------------------------------
// The operations over a recording system

class ServicesOperationsTest : public ::testing::Test {
protected:
    testfake::ServicesSystem system;
    static std::wstring nameOf(int row) { return tools::serviceRow(row).name; }
};

TEST_F(ServicesOperationsTest, SwitchingOffRemembersTheStartTypeThenDisablesAndStops) {
    system.addService(L"WSearch", tools::startTypeAutomatic);
    ASSERT_TRUE(tools::setServiceDisabled(system, rowWSearch, true));
    EXPECT_EQ(system.log(), (Log{"open WSearch", "startType WSearch", "remember WSearch 2", "set WSearch 4",
                                 "stop WSearch"}));
    EXPECT_EQ(system.ini(), (std::map<std::wstring, int>{{L"WSearch", 2}}));
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeDisabled);
    EXPECT_EQ(system.service(L"WSearch")->stopRequests, 1);
    EXPECT_EQ(system.openCount(), 0);

    // Back on: the remembered start type, and the service is not started.
    system.clearLog();
    ASSERT_TRUE(tools::setServiceDisabled(system, rowWSearch, false));
    EXPECT_EQ(system.log(), (Log{"open WSearch", "recall WSearch", "set WSearch 2"}));
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeAutomatic);
    EXPECT_EQ(system.service(L"WSearch")->stopRequests, 1);
    EXPECT_EQ(system.openCount(), 0);
}

TEST_F(ServicesOperationsTest, SwitchingOffAServiceAlreadyDisabledKeepsWhatWasRemembered) {
    system.addService(L"Fax", tools::startTypeDisabled);
    system.setRemembered(L"Fax", tools::startTypeAutomatic);
    ASSERT_TRUE(tools::setServiceDisabled(system, rowFax, true));
    EXPECT_EQ(system.ini(), (std::map<std::wstring, int>{{L"Fax", 2}}));
    EXPECT_EQ(system.service(L"Fax")->startType, tools::startTypeDisabled);
    ASSERT_TRUE(tools::setServiceDisabled(system, rowFax, false));
    EXPECT_EQ(system.service(L"Fax")->startType, tools::startTypeAutomatic);

    // Unknown start type: nothing is remembered either, and the switch still goes off.
    system.addService(L"DiagTrack", tools::startTypeManual);
    system.editService(L"DiagTrack", [](auto& s) { s.queryFails = true; });
    ASSERT_TRUE(tools::setServiceDisabled(system, rowDiagTrack, true));
    EXPECT_EQ(system.ini().count(L"DiagTrack"), 0u);
    EXPECT_EQ(system.service(L"DiagTrack")->startType, tools::startTypeDisabled);
}

TEST_F(ServicesOperationsTest, SwitchingOnWithoutAUsableRememberedValueSetsManualStart) {
    const struct {
        const char* what;
        std::optional<int> remembered;
        int restored;
    } cases[] = {{"nothing remembered", std::nullopt, 3},
                 {"disabled remembered", 4, 3},
                 {"negative remembered", -1, 3},
                 {"automatic remembered", 2, 2},
                 {"manual remembered", 3, 3},
                 {"boot start remembered", 0, 3},
                 {"system start remembered", 1, 3},
                 {"no start type remembered", 5, 3}};
    for (const auto& c : cases) {
        testfake::ServicesSystem fresh;
        fresh.addService(L"Spooler", tools::startTypeDisabled);
        if (c.remembered) fresh.setRemembered(L"Spooler", *c.remembered);
        EXPECT_TRUE(tools::setServiceDisabled(fresh, rowSpooler, false)) << c.what;
        EXPECT_EQ(fresh.service(L"Spooler")->startType, c.restored) << c.what;
        EXPECT_EQ(fresh.service(L"Spooler")->stopRequests, 0) << c.what;
    }
}

TEST_F(ServicesOperationsTest, RefusalsReturnFalseAndCloseWhatWasOpened) {
    // Opening for a change is refused (no administrator rights): nothing is remembered or set.
    system.addService(L"WSearch", tools::startTypeAutomatic);
    system.editService(L"WSearch", [](auto& s) { s.refuseOpen = true; });
    EXPECT_FALSE(tools::setServiceDisabled(system, rowWSearch, true));
    EXPECT_FALSE(tools::setServiceDisabled(system, rowWSearch, false));
    EXPECT_EQ(system.log(), (Log{"open WSearch", "open WSearch"}));
    EXPECT_TRUE(system.ini().empty());
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeAutomatic);

    // The new start type is refused: no stop, false, the service closed.
    system.addService(L"lfsvc", tools::startTypeManual);
    system.editService(L"lfsvc", [](auto& s) { s.refuseChange = true; });
    system.clearLog();
    EXPECT_FALSE(tools::setServiceDisabled(system, rowLfsvc, true));
    EXPECT_EQ(system.service(L"lfsvc")->startType, tools::startTypeManual);
    EXPECT_EQ(system.service(L"lfsvc")->stopRequests, 0);
    EXPECT_FALSE(tools::setServiceDisabled(system, rowLfsvc, false));
    EXPECT_EQ(system.openCount(), 0);

    // A service that does not exist, and rows past the table: false.
    EXPECT_FALSE(tools::setServiceDisabled(system, rowFax, true));
    EXPECT_FALSE(tools::setServiceDisabled(system, rowFax, false));
    system.clearLog();
    EXPECT_FALSE(tools::setServiceDisabled(system, 18, true));
    EXPECT_TRUE(system.log().empty());
}

TEST_F(ServicesOperationsTest, ExistenceAndDisabledState) {
    system.addService(L"DiagTrack", tools::startTypeDisabled);
    system.addService(L"Spooler", tools::startTypeAutomatic);
    system.addService(L"lfsvc", tools::startTypeDisabled);
    system.editService(L"lfsvc", [](auto& s) { s.queryFails = true; });
    const struct {
        int row;
        bool exists;
        bool disabled;
    } cases[] = {{rowDiagTrack, true, true},
                 {rowSpooler, true, false},
                 {rowLfsvc, true, false},
                 {rowFax, false, false},
                 {-3, true, true} /* clamps to row 0 */,
                 {18, false, false},
                 {40, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(tools::serviceExists(system, c.row), c.exists) << c.row;
        EXPECT_EQ(tools::isServiceDisabled(system, c.row), c.disabled) << c.row;
    }
}

TEST_F(ServicesOperationsTest, TheListingKeepsTableIndicesOfExistingServices) {
    system.addService(L"DiagTrack", tools::startTypeAutomatic);
    system.addService(L"lfsvc", tools::startTypeDisabled);
    system.editService(L"lfsvc", [](auto& s) { s.queryFails = true; });
    system.addService(L"WSearch", tools::startTypeDisabled);
    system.addService(L"Spooler", tools::startTypeManual);
    system.addService(L"icssvc", tools::startTypeBoot);
    system.addService(L"SomethingElse", tools::startTypeDisabled);
    system.setElevated(false);
    const ServicesListing listing = tools::listServices(system);
    EXPECT_EQ(
        listing.services,
        (std::vector<ListedService>{
            {rowDiagTrack, false}, {rowLfsvc, false}, {rowWSearch, true}, {rowSpooler, false}, {17, false}}));
    EXPECT_FALSE(listing.elevated);
    system.setElevated(true);
    EXPECT_TRUE(tools::listServices(system).elevated);
    // Listing writes nothing.
    EXPECT_TRUE(system.ini().empty());
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeDisabled);
}

// ---------------------------------------------------------------------------------------------
// The model

class ServicesModelTest : public ::testing::Test {
protected:
    ServicesModelTest() {
        system.addService(L"DiagTrack", tools::startTypeAutomatic);
        system.addService(L"WSearch", tools::startTypeAutomatic);
        system.addService(L"Spooler", tools::startTypeDisabled);
    }
    ~ServicesModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    void load() {
        model.loadOnce();
        settle(model);
    }
    bool shownOff(int row) const {
        for (const ListedService& s : model.services())
            if (s.row == row) return s.disabled;
        ADD_FAILURE() << "row " << row << " not listed";
        return false;
    }

    testfake::ServicesSystem system;
    jobs::JobService service;
    tools::ServicesModel model{system, service};
};

TEST_F(ServicesModelTest, TheFirstDrawListsOnceOnAJob) {
    system.setElevated(false);
    system.hold();
    model.loadOnce();
    EXPECT_TRUE(model.listing());
    EXPECT_FALSE(model.listKnown());
    EXPECT_TRUE(model.tick().empty());
    EXPECT_TRUE(model.services().empty());
    // No switch before the list is back.
    EXPECT_FALSE(model.requestSwitch(rowDiagTrack, true));
    system.release();
    settle(model);
    EXPECT_TRUE(model.listKnown());
    EXPECT_FALSE(model.elevated());
    EXPECT_EQ(model.services(),
              (std::vector<ListedService>{{rowDiagTrack, false}, {rowWSearch, false}, {rowSpooler, true}}));
    // The list is read once per process.
    system.removeService(L"WSearch");
    model.loadOnce();
    EXPECT_FALSE(model.listing());
    settle(model);
    EXPECT_EQ(model.services().size(), 3u);
    int queries = 0;
    for (const std::string& line : system.log()) queries += line.rfind("query ", 0) == 0;
    EXPECT_EQ(queries, 18);
}

TEST_F(ServicesModelTest, ASwitchShowsAtOnceAndChangesTheServiceOnAJob) {
    load();
    EXPECT_TRUE(model.elevated());
    system.hold();
    ASSERT_TRUE(model.requestSwitch(rowWSearch, true));
    EXPECT_TRUE(shownOff(rowWSearch));
    EXPECT_TRUE(model.switchRunning(rowWSearch));
    EXPECT_FALSE(model.switchRunning(rowDiagTrack));
    // The same row again while its change runs: refused. Another row may switch.
    EXPECT_FALSE(model.requestSwitch(rowWSearch, false));
    EXPECT_TRUE(model.requestSwitch(rowSpooler, false));
    EXPECT_EQ(model.switchesRunning(), 2);
    system.release();
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(shownOff(rowWSearch));
    EXPECT_FALSE(shownOff(rowSpooler));
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeDisabled);
    EXPECT_EQ(system.service(L"Spooler")->startType, tools::startTypeManual);
    EXPECT_EQ(system.ini(), (std::map<std::wstring, int>{{L"WSearch", 2}}));

    // And back on: automatic again.
    ASSERT_TRUE(model.requestSwitch(rowWSearch, false));
    EXPECT_TRUE(settle(model).empty());
    EXPECT_EQ(system.service(L"WSearch")->startType, tools::startTypeAutomatic);
    EXPECT_EQ(system.openCount(), 0);
}

TEST_F(ServicesModelTest, ARefusedChangePutsTheSwitchBackAndIsReported) {
    load();
    system.editService(L"DiagTrack", [](auto& s) { s.refuseOpen = true; });
    system.editService(L"Spooler", [](auto& s) { s.refuseChange = true; });
    ASSERT_TRUE(model.requestSwitch(rowDiagTrack, true));
    ASSERT_TRUE(model.requestSwitch(rowSpooler, false));
    // A service removed after the list was built fails the same way.
    system.removeService(L"WSearch");
    ASSERT_TRUE(model.requestSwitch(rowWSearch, true));
    const std::vector<ServicesEvent> events = settle(model);
    ASSERT_EQ(events.size(), 3u);
    const std::set<std::pair<int, bool>> reported = {{events[0].row, events[0].wanted},
                                                     {events[1].row, events[1].wanted},
                                                     {events[2].row, events[2].wanted}};
    EXPECT_EQ(reported, (std::set<std::pair<int, bool>>{
                            {rowDiagTrack, true}, {rowSpooler, false}, {rowWSearch, true}}));
    for (const ServicesEvent& e : events) EXPECT_EQ(e.kind, ServicesEvent::Kind::SwitchFailed);
    EXPECT_FALSE(shownOff(rowDiagTrack));
    EXPECT_TRUE(shownOff(rowSpooler));
    EXPECT_FALSE(shownOff(rowWSearch));
    EXPECT_TRUE(system.ini().empty());
    EXPECT_TRUE(model.tick().empty());

    // Once the manager accepts it, the same switch goes through.
    system.editService(L"DiagTrack", [](auto& s) { s.refuseOpen = false; });
    ASSERT_TRUE(model.requestSwitch(rowDiagTrack, true));
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(shownOff(rowDiagTrack));
}

TEST_F(ServicesModelTest, RefusedRequestsChangeNothing) {
    load();
    system.clearLog();
    EXPECT_FALSE(model.requestSwitch(rowFax, true));        // not listed
    EXPECT_FALSE(model.requestSwitch(-1, true));            // not a row
    EXPECT_FALSE(model.requestSwitch(18, true));            // not a row
    EXPECT_FALSE(model.requestSwitch(rowDiagTrack, false)); // already on
    EXPECT_FALSE(model.requestSwitch(rowSpooler, true));    // already off
    EXPECT_EQ(model.switchesRunning(), 0);
    settle(model);
    EXPECT_TRUE(system.log().empty());
    EXPECT_EQ(model.services(),
              (std::vector<ListedService>{{rowDiagTrack, false}, {rowWSearch, false}, {rowSpooler, true}}));
}

} // namespace
