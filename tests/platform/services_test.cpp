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

bool serviceInPrefix(const std::wstring& name) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    const SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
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

// What `sc create NAME binPath= EXE start= START` makes, through the service control manager.
// The system error of the manager's refusal, 0 when it made the service.
DWORD createThroughManager(const std::wstring& name, const std::wstring& start) {
    const DWORD type = start == L"auto"       ? SERVICE_AUTO_START
                       : start == L"disabled" ? SERVICE_DISABLED
                                              : SERVICE_DEMAND_START;
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return GetLastError();
    DWORD error = 0;
    const std::wstring binary = L"\"" + testsupport::exePath() + L"\"";
    if (const SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                 SERVICE_WIN32_OWN_PROCESS, type, SERVICE_ERROR_NORMAL,
                                                 binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr))
        CloseServiceHandle(service);
    else
        error = GetLastError();
    CloseServiceHandle(manager);
    return error;
}

class ServicesPlatformTest : public ::testing::Test {
protected:
    ~ServicesPlatformTest() override {
        for (const std::wstring& name : created_) deleteService(name);
    }

    // Creates `name` with sc.exe and the given start ("auto", "demand", "disabled"). Skips the
    // test (through the caller's ASSERT_NO_FATAL_FAILURE / IsSkipped) when the name already exists.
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
        // Under load Wine's sc.exe sometimes ends without the service in the database and without
        // a word; the service control manager's own call then makes the same service.
        for (int i = 0; i < 20 && !serviceInPrefix(name); ++i) Sleep(100);
        DWORD refused = 0;
        if (!serviceInPrefix(name)) refused = createThroughManager(name, start);
        // In a freshly made prefix Wine's service manager can refuse new services for a while;
        // the test then cannot run here and says why.
        if (!serviceInPrefix(name))
            GTEST_SKIP() << "the prefix's service manager did not create " << testsupport::narrow(name)
                         << " (error " << refused << "); sc.exe said: " << output;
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

TEST_F(ServicesPlatformTest, AServiceThatDoesNotExistCannotBeSwitched) {
    ASSERT_FALSE(serviceInPrefix(L"Fax")) << "this test needs a prefix without Fax";
    EXPECT_FALSE(tools::setServiceDisabled(*system, rowFax, true));
    EXPECT_FALSE(tools::setServiceDisabled(*system, rowFax, false));
    EXPECT_FALSE(testsupport::fileExists(ini));
    EXPECT_EQ(system->queryStartType(L"Fax"), std::nullopt);
}

} // namespace
