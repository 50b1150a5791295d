// The services manager against the prefix's real service control manager: services of the
// table's names are created with sc.exe (their program is this test executable, never started),
// switched through the real system side with services.ini in a temporary folder, and read back
// with the manager's own calls. Every service a test creates is deleted at its end; a name that
// already exists in the prefix is never touched (the test is skipped).
#include "tools/services.h"

#include "platform_test_support.h"
#include "support/command_runner.h"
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

using tools::ListedService;

constexpr int rowDiagTrack = 0;
constexpr int rowFax = 5;
constexpr int rowWSearch = 12;

// The start type as the manager reports it, read without the code under test; nothing when the
// service cannot be opened.
std::optional<int> configuredStartType(const std::wstring& name) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return std::nullopt;
    std::optional<int> result;
    if (const SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_CONFIG)) {
        DWORD needed = 0;
        QueryServiceConfigW(service, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed ? needed : 1);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed))
            result = static_cast<int>(config->dwStartType);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
}

// 0 when the service control manager opens `name`, else the system error of the refusal
// (ERROR_SERVICE_DOES_NOT_EXIST when there is no such service).
DWORD openError(const std::wstring& name) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return GetLastError();
    DWORD error = 0;
    if (const SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS))
        CloseServiceHandle(service);
    else
        error = GetLastError();
    CloseServiceHandle(manager);
    return error;
}

bool serviceInPrefix(const std::wstring& name) {
    return openError(name) == 0;
}

void deleteService(const std::wstring& name) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    if (const SC_HANDLE service = OpenServiceW(manager, name.c_str(), DELETE)) {
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

class ServicesPlatformTest : public ::testing::Test {
protected:
    ~ServicesPlatformTest() override {
        for (const std::wstring& name : created_) deleteService(name);
    }

    // Creates `name` with sc.exe and the given start ("auto", "demand", "disabled"). Skips the
    // test when the name already exists and fails it when sc.exe leaves no service the manager
    // opens (the caller checks ready()).
    void create(const std::wstring& name, const std::wstring& start) {
        if (serviceInPrefix(name))
            GTEST_SKIP() << "the prefix already has a service named " << testsupport::narrow(name);
        const std::wstring command =
            L"sc create " + name + L" binPath= \"" + testsupport::exePath() + L"\" start= " + start;
        // Not there before: whatever the command leaves under this name is the test's to delete.
        created_.push_back(name);
        std::string output;
        const bool ended = runCommandCapture(command, output, 30000);
        ASSERT_TRUE(ended) << testsupport::narrow(command) << "\n" << output;
        // The manager has the service in its database before sc.exe ends. Were there a second
        // services.exe in the prefix (wineboot --init run again on a booted session), each with a
        // database of its own behind the same pipe, the service would be created in one and
        // looked for in the other.
        const DWORD error = openError(name);
        ASSERT_EQ(error, 0u) << "after " << testsupport::narrow(command)
                             << " the service control manager cannot open the service; sc.exe said: "
                             << output;
    }
    // Fails (or skips) the test when one of the creations did.
    bool ready() const { return !HasFatalFailure() && !IsSkipped(); }

    std::wstring remembered(const std::wstring& name) const {
        wchar_t text[64] = {};
        const DWORD n = GetPrivateProfileStringW(L"start", name.c_str(), L"", text, 64, ini.c_str());
        return std::wstring(text, n);
    }

    testsupport::TempFolder folder{L"VarnholdServicesTest"};
    const std::wstring ini = folder.file(L"services.ini");
    const std::unique_ptr<tools::ServicesSystem> system = tools::makeServicesSystem(ini);

private:
    std::vector<std::wstring> created_;
};

TEST_F(ServicesPlatformTest, ExistingServicesAreListedUnderTheirTableRows) {
    ASSERT_FALSE(serviceInPrefix(L"Fax")) << "this test needs a prefix without Fax";
    create(L"DiagTrack", L"auto");
    create(L"WSearch", L"disabled");
    if (!ready()) return;

    EXPECT_TRUE(tools::serviceExists(*system, rowDiagTrack));
    EXPECT_TRUE(tools::serviceExists(*system, rowWSearch));
    EXPECT_FALSE(tools::serviceExists(*system, rowFax));
    EXPECT_FALSE(tools::serviceExists(*system, 18));
    EXPECT_FALSE(tools::isServiceDisabled(*system, rowDiagTrack));
    EXPECT_TRUE(tools::isServiceDisabled(*system, rowWSearch));
    EXPECT_FALSE(tools::isServiceDisabled(*system, rowFax));

    // Through the model, as the tab lists them: table rows kept, Fax missing.
    jobs::JobService service;
    tools::ServicesModel model(*system, service);
    model.loadOnce();
    for (int i = 0; i < 30000 && !model.listKnown(); ++i) {
        model.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(model.listKnown());
    EXPECT_TRUE(model.elevated()); // Wine's token is elevated
    const std::vector<ListedService>& listed = model.services();
    auto has = [&](const ListedService& wanted) {
        for (const ListedService& s : listed)
            if (s == wanted) return true;
        return false;
    };
    EXPECT_TRUE(has({rowDiagTrack, false}));
    EXPECT_TRUE(has({rowWSearch, true}));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_NE(listed[i].row, rowFax);
        EXPECT_TRUE(serviceInPrefix(tools::serviceRow(listed[i].row).name)) << listed[i].row;
        if (i > 0) {
            EXPECT_LT(listed[i - 1].row, listed[i].row);
        }
    }
    // Listing changes nothing.
    EXPECT_EQ(configuredStartType(L"DiagTrack"), 2);
    EXPECT_FALSE(testsupport::fileExists(ini));
    service.shutdown(std::chrono::milliseconds(10000));
}

TEST_F(ServicesPlatformTest, SwitchingOffRemembersTheOriginalAndSwitchingBackRestoresIt) {
    create(L"DiagTrack", L"auto");
    if (!ready()) return;
    ASSERT_EQ(configuredStartType(L"DiagTrack"), 2);

    ASSERT_TRUE(tools::setServiceDisabled(*system, rowDiagTrack, true));
    EXPECT_EQ(configuredStartType(L"DiagTrack"), 4);
    EXPECT_EQ(remembered(L"DiagTrack"), L"2");
    EXPECT_NE(testsupport::readFile(ini).find("[start]"), std::string::npos);

    ASSERT_TRUE(tools::setServiceDisabled(*system, rowDiagTrack, false));
    EXPECT_EQ(configuredStartType(L"DiagTrack"), 2);
    // The remembered value stays for a later switch.
    EXPECT_EQ(remembered(L"DiagTrack"), L"2");
}

TEST_F(ServicesPlatformTest, AServiceAlreadyDisabledWritesNothing) {
    create(L"WSearch", L"disabled");
    if (!ready()) return;
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, true));
    EXPECT_EQ(configuredStartType(L"WSearch"), 4);
    EXPECT_FALSE(testsupport::fileExists(ini));

    // An earlier remembered value is kept, and switching back restores it.
    ASSERT_TRUE(WritePrivateProfileStringW(L"start", L"WSearch", L"2", ini.c_str()));
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, true));
    EXPECT_EQ(remembered(L"WSearch"), L"2");
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, false));
    EXPECT_EQ(configuredStartType(L"WSearch"), 2);
}

TEST_F(ServicesPlatformTest, SwitchingOnWithNothingRememberedSetsManualStart) {
    create(L"WSearch", L"disabled");
    if (!ready()) return;
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, false));
    EXPECT_EQ(configuredStartType(L"WSearch"), 3);
    EXPECT_FALSE(testsupport::fileExists(ini));

    // A remembered "disabled" also gives manual start.
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, true));
    ASSERT_TRUE(WritePrivateProfileStringW(L"start", L"WSearch", L"4", ini.c_str()));
    ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, false));
    EXPECT_EQ(configuredStartType(L"WSearch"), 3);
}

// services.ini is a file anyone can edit: only automatic, manual and disabled start come back as
// remembered originals, anything else switches the service back on to manual start.
TEST_F(ServicesPlatformTest, ARememberedValueOtherThanAutomaticManualOrDisabledIsNotAnOriginal) {
    const struct {
        const char* text;
        int remembered;
        int restored;
    } cases[] = {{"0", -1, 3}, {"1", -1, 3}, {"5", -1, 3}, {"auto", -1, 3}, {" 2 ", 2, 2}, {"4", 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(
            testsupport::writeFile(ini, std::string("[start]\r\nWSearch=") + c.text + "\r\n"));
        EXPECT_EQ(system->rememberedStartType(L"WSearch"), c.remembered);
    }

    create(L"WSearch", L"disabled");
    if (!ready()) return;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(
            testsupport::writeFile(ini, std::string("[start]\r\nWSearch=") + c.text + "\r\n"));
        ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, false));
        EXPECT_EQ(configuredStartType(L"WSearch"), c.restored);
        // Off again for the next case.
        ASSERT_TRUE(tools::setServiceDisabled(*system, rowWSearch, true));
        ASSERT_EQ(configuredStartType(L"WSearch"), 4);
    }
}

TEST_F(ServicesPlatformTest, AServiceThatDoesNotExistCannotBeSwitched) {
    ASSERT_FALSE(serviceInPrefix(L"Fax")) << "this test needs a prefix without Fax";
    EXPECT_FALSE(tools::setServiceDisabled(*system, rowFax, true));
    EXPECT_FALSE(tools::setServiceDisabled(*system, rowFax, false));
    EXPECT_FALSE(testsupport::fileExists(ini));
    EXPECT_EQ(system->queryStartType(L"Fax"), std::nullopt);
}

} // namespace
