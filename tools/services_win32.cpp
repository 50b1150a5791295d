// The services manager on the local service control manager, and services.ini, read through the
// private-profile functions and saved whole (each save replaces the file in one step).
#include "tools/services.h"

#include "support/data_folder.h"
#include "storage/ini_text.h"
#include "support/command_runner.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tools {
namespace {

// A service manager or service handle, closed at the end of its scope.
class ScHandle {
public:
    explicit ScHandle(SC_HANDLE handle = nullptr) noexcept : handle_(handle) {}
    ~ScHandle() {
        if (handle_) CloseServiceHandle(handle_);
    }
    ScHandle(ScHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ScHandle& operator=(ScHandle&&) = delete;
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

// The configuration is read into 8192 bytes (the strings after the record included).
constexpr DWORD configCapacity = 8192;

int queryStartTypeOf(SC_HANDLE service) noexcept {
    alignas(QUERY_SERVICE_CONFIGW) std::uint8_t buffer[configCapacity];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    DWORD needed = 0;
    if (!QueryServiceConfigW(service, config, configCapacity, &needed)) return startTypeUnknown;
    return static_cast<int>(config->dwStartType);
}

class WindowsServiceChange final : public ServiceChange {
public:
    WindowsServiceChange(ScHandle manager, ScHandle service) noexcept
        : manager_(std::move(manager)), service_(std::move(service)) {}
    int startType() noexcept override { return queryStartTypeOf(service_.get()); }
    bool setStartType(int startType) noexcept override {
        return ChangeServiceConfigW(service_.get(), SERVICE_NO_CHANGE, static_cast<DWORD>(startType),
                                    SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != FALSE;
    }
    void stop() noexcept override {
        SERVICE_STATUS status = {};
        ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    }

private:
    // The service is closed before the manager it came from.
    ScHandle manager_;
    ScHandle service_;
};

class WindowsServicesSystem final : public ServicesSystem {
public:
    explicit WindowsServicesSystem(std::wstring iniPath) : iniPath_(std::move(iniPath)) {}

    std::optional<int> queryStartType(const std::wstring& name) noexcept override {
        const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return std::nullopt;
        const ScHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
        if (!service) return std::nullopt;
        return queryStartTypeOf(service.get());
    }

    std::unique_ptr<ServiceChange> openForChange(const std::wstring& name) noexcept override {
        try {
            ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
            if (!manager) return nullptr;
            ScHandle service(OpenServiceW(manager.get(), name.c_str(),
                                          SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG |
                                              SERVICE_QUERY_CONFIG));
            if (!service) return nullptr;
            return std::make_unique<WindowsServiceChange>(std::move(manager), std::move(service));
        } catch (...) {
            return nullptr;
        }
    }

    int rememberedStartType(const std::wstring& name) noexcept override {
        wchar_t text[32] = {};
        const DWORD length =
            GetPrivateProfileStringW(servicesIniSection, name.c_str(), L"", text, 32, iniPath_.c_str());
        return rememberedStartTypeOf(std::wstring_view(text, length));
    }

    void rememberStartType(const std::wstring& name, int startType) noexcept override {
        try {
            ini::writeValues(iniPath_, servicesIniSection, {{name, std::to_wstring(startType)}});
        } catch (...) {
            // Nothing remembered: switching back on restores manual start.
        }
    }

    bool isElevated() noexcept override { return ::isElevated(); }

private:
    const std::wstring iniPath_;
};

} // namespace

std::wstring servicesIniPath() {
    return dataFolder() + L"\\services.ini";
}

std::unique_ptr<ServicesSystem> makeServicesSystem(std::wstring iniPath) {
    return std::make_unique<WindowsServicesSystem>(std::move(iniPath));
}

} // namespace tools
