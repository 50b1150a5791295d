// The services manager: a fixed table of eighteen Windows services that many people do not need,
// each with a switch that sets its start type to disabled (and asks it to stop), and back. The
// start type a service had before it was switched off is remembered in services.ini (data
// folder, section "start", one key per service name) and restored when it is switched back on;
// with nothing remembered it comes back as manual start.
//
// The table, the start-type rules, the switching algorithm and the model are portable. The
// algorithm talks to the service control manager and to services.ini only through
// `ServicesSystem`; the model runs on the UI thread, lists the services once and writes every
// switch as a job of the job service, and `tick` folds the results in without waiting. The
// Windows side (services_win32.cpp) holds the SCM calls and the profile file; tests hand the
// model a recording fake instead.
#pragma once

#include "support/jobs.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// ---- The table ----

struct ServiceRow {
    const wchar_t* name;       // the key used with the service control manager and in services.ini
    const char* displayName;   // English only
    const char* descriptionEn; // UTF-8
    const char* descriptionFr; // UTF-8
    bool caution;              // switching it off can break something the user may want
};

inline constexpr int serviceRowCount = 18;
using ServiceTable = std::array<ServiceRow, serviceRowCount>;
const ServiceTable& serviceTable() noexcept;
// Row `index` clamped into 0..17 (a negative index gives row 0).
const ServiceRow& serviceRow(int index) noexcept;

// ---- Start types (the Windows numbers) ----

inline constexpr int startTypeBoot = 0;
inline constexpr int startTypeSystem = 1;
inline constexpr int startTypeAutomatic = 2;
inline constexpr int startTypeManual = 3;
inline constexpr int startTypeDisabled = 4;
inline constexpr int startTypeUnknown = -1; // the configuration could not be read

// Before switching off: the start type to remember, which is the current one when it is
// automatic or manual start (so an earlier remembered value is never overwritten by "disabled",
// an unknown start type, or one that would not be taken back).
std::optional<int> startTypeToRemember(int current) noexcept;
// Switching back on: the remembered start type when it is automatic or manual start; manual start
// when nothing usable is remembered (negative), what is remembered is "disabled", or it is any
// other number (boot, system or no start type at all).
int startTypeToRestore(int remembered) noexcept;

// services.ini: section "start", key = service name, value = a decimal start type.
inline constexpr const wchar_t* servicesIniSection = L"start";
// A value read from services.ini: the decimal integer it holds (blanks around it allowed, one
// leading minus), or -1 when it holds anything else or is out of range.
int parseRememberedStartType(std::wstring_view text) noexcept;
// What a services.ini value remembers as an original: automatic (2), manual (3) or disabled (4)
// start as parseRememberedStartType reads it; -1 for anything else (0, 1, 5, text...).
int rememberedStartTypeOf(std::wstring_view text) noexcept;

// ---- The system side ----

// One service opened for a change (stop, query status, change and query configuration). Its
// handles are closed when it is destroyed, on every path.
class ServiceChange {
public:
    virtual ~ServiceChange() = default;
    // The configured start type, or startTypeUnknown when the query fails.
    virtual int startType() noexcept = 0;
    // Changes only the start type; true when the manager accepted it.
    virtual bool setStartType(int startType) noexcept = 0;
    // Asks the service to stop; whether it does is not reported.
    virtual void stop() noexcept = 0;
};

// Everything the services manager asks of the machine. Every call may block (they run on jobs);
// none throws.
class ServicesSystem {
public:
    virtual ~ServicesSystem() = default;
    // Opens the manager (connect) and the service (query configuration): nothing when either
    // fails (the service does not exist), otherwise its start type or startTypeUnknown when the
    // configuration cannot be read.
    virtual std::optional<int> queryStartType(const std::wstring& name) noexcept = 0;
    // Opens the manager and the service for a change; null when either fails (no such service,
    // or the manager refuses the access, as it does without administrator rights).
    virtual std::unique_ptr<ServiceChange> openForChange(const std::wstring& name) noexcept = 0;
    // services.ini: the remembered start type of `name`, -1 when nothing (usable) is there.
    virtual int rememberedStartType(const std::wstring& name) noexcept = 0;
    virtual void rememberStartType(const std::wstring& name, int startType) noexcept = 0;
    // Whether the process runs with administrator rights.
    virtual bool isElevated() noexcept = 0;
};

// ---- The operations over a system (any thread; the model runs them on jobs) ----

// The service of `row` exists. Rows above 17 give false.
bool serviceExists(ServicesSystem& system, int row) noexcept;
// The service of `row` has start type "disabled"; false when it cannot be opened or queried.
bool isServiceDisabled(ServicesSystem& system, int row) noexcept;
// Switching off: the current start type is remembered (unless unknown or already disabled), the
// start type becomes disabled and the service is asked to stop; true when the change was
// accepted, whether or not the service stopped. Switching on: the remembered start type (manual
// when nothing is remembered) is set and the service is not started; true when it was accepted.
// False, with nothing written, when the service cannot be opened for the change.
bool setServiceDisabled(ServicesSystem& system, int row, bool disable) noexcept;

// One row of the table whose service exists, with its switch.
struct ListedService {
    int row = 0;           // the table index
    bool disabled = false; // the switch: the start type is "disabled"
    bool operator==(const ListedService&) const = default;
};
struct ServicesListing {
    std::vector<ListedService> services; // in table order
    bool elevated = false;
    bool operator==(const ServicesListing&) const = default;
};
// Every row whose service exists, with its switch, and the process's elevation.
ServicesListing listServices(ServicesSystem& system) noexcept;

// ---- The model (UI thread only) ----

struct ServicesEvent {
    enum class Kind { SwitchFailed }; // a switch was refused; its row went back
    Kind kind = Kind::SwitchFailed;
    int row = 0;         // the table index
    bool wanted = false; // the value the user asked for (true: switch off)
    bool operator==(const ServicesEvent&) const = default;
};

class ServicesModel {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    ServicesModel(ServicesSystem& system, jobs::JobService& jobs) noexcept;
    ServicesModel(const ServicesModel&) = delete;
    ServicesModel& operator=(const ServicesModel&) = delete;

    // The tab's first draw: starts the one listing of the process; later calls do nothing.
    void loadOnce() noexcept;
    bool listing() const noexcept { return listJob_.valid(); }
    // The listing has come back.
    bool listKnown() const noexcept { return listKnown_; }
    // Known once the listing is back (false before).
    bool elevated() const noexcept { return elevated_; }

    // The existing services in table order; a switch being written already shows its new value.
    const std::vector<ListedService>& services() const noexcept { return services_; }

    // The user flipped the switch of table row `row` to `disable`: the switch shows it at once and
    // the change starts as a job. Refused (false, nothing changes) before the listing is back, for
    // a row that is not listed, an unchanged value, or while this row's previous change runs.
    bool requestSwitch(int row, bool disable) noexcept;
    bool switchRunning(int row) const noexcept;
    int switchesRunning() const noexcept { return static_cast<int>(switches_.size()); }

    // Once per frame: folds in the listing and finished changes. A refused change puts its switch
    // back where it was and is reported, in the order the changes finished.
    std::vector<ServicesEvent> tick();

private:
    struct PendingSwitch {
        int row = 0;
        bool wanted = false;
        jobs::Job<bool> job;
    };
    ListedService* find(int row) noexcept;

    ServicesSystem& system_;
    jobs::JobService& jobs_;
    std::vector<ListedService> services_;
    bool listKnown_ = false;
    bool loadStarted_ = false;
    bool elevated_ = false;
    jobs::Job<ServicesListing> listJob_;
    std::vector<PendingSwitch> switches_;
};

// ---- Windows only ----

// The data folder + "\services.ini".
std::wstring servicesIniPath();
// The system side over the local service control manager, remembering in `iniPath`.
std::unique_ptr<ServicesSystem> makeServicesSystem(std::wstring iniPath = servicesIniPath());

} // namespace tools
