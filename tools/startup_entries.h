// Start-up entries: the programs registered under the per-user and machine-wide Run keys, and
// their on/off switch, which is the approval flag Windows' own Task Manager writes under the
// StartupApproved key. The Run value itself is never changed or deleted.
//
// The records, the approval rules, the 12-byte value and the model are portable. The model runs
// on the UI thread and reaches the machine only through `StartupSystem`; the listing and every
// switch run as jobs of the job service with copies of their inputs, and `tick` folds the results
// in without waiting. The Windows side (startup_entries_win32.cpp) reads and writes the registry;
// tests hand the model a recording fake instead.
#pragma once

#include "support/jobs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tools {

// One program registered to start with Windows.
struct StartupEntry {
    std::string name;         // the Run value's name (UTF-8)
    std::string command;      // the Run value's data as stored (UTF-8, variables not expanded)
    std::string scope;        // "HKCU" or "HKLM"
    bool machineWide = false; // the entry comes from HKEY_LOCAL_MACHINE
    bool enabled = true;      // the entry is allowed to start
    bool operator==(const StartupEntry&) const = default;
};

// "HKLM" for machine-wide entries, "HKCU" otherwise.
const char* startupScope(bool machineWide) noexcept;

// ---- Registry rules (the value types are the registry's own numbers) ----

inline constexpr std::uint32_t regTypeSz = 1;       // REG_SZ
inline constexpr std::uint32_t regTypeExpandSz = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t regTypeBinary = 3;   // REG_BINARY

// Only string values under the Run key are entries (REG_SZ, REG_EXPAND_SZ).
bool isStartupValueType(std::uint32_t type) noexcept;

// Run values are enumerated with a name buffer of 256 characters and a data buffer of 2048
// bytes; a value that does not fit is not listed. Approval values are read into 16 bytes.
inline constexpr std::size_t runNameCapacity = 256;
inline constexpr std::size_t runDataCapacity = 2048;
inline constexpr std::size_t approvedReadCapacity = 16;

// How an approval value was read back.
struct ApprovedRead {
    bool found = false;                 // the query succeeded (the value exists and fits the buffer)
    std::uint32_t type = 0;             // its registry type
    std::span<const std::uint8_t> data; // its bytes
};
// An entry is switched off only when its approval value exists, is REG_BINARY, is not empty and
// the lowest bit of its first byte is set; in every other case it is on.
bool isApprovedEnabled(const ApprovedRead& read) noexcept;

// The values the program writes: first byte 0x02 (on) or 0x03 (off), eleven zero bytes.
inline constexpr std::size_t approvedValueSize = 12;
inline constexpr std::uint8_t approvedOnByte = 0x02;
inline constexpr std::uint8_t approvedOffByte = 0x03;
using ApprovedValue = std::array<std::uint8_t, approvedValueSize>;
ApprovedValue approvedValue(bool enable) noexcept;

// ---- Enumerating a Run key ----

// The registry's result codes the enumeration tells apart.
inline constexpr std::uint32_t regSuccess = 0;       // ERROR_SUCCESS
inline constexpr std::uint32_t regMoreData = 234;    // ERROR_MORE_DATA: the value does not fit the buffers
inline constexpr std::uint32_t regNoMoreItems = 259; // ERROR_NO_MORE_ITEMS

// What the registry answered for one index of a Run key.
struct RunValueAnswer {
    std::uint32_t status = regSuccess; // the result code
    std::uint32_t type = 0;            // the value's type (read when the status is success)
};
enum class RunValueStep {
    List, // an entry
    Skip, // not an entry (another type, or too large for the buffers): on to the next index
    Stop, // the values have ended, or the key cannot be read any more: the listing of this key ends
};
// Success lists a string value and skips any other type; ERROR_MORE_DATA skips; every other
// result stops. An index that fails for another reason fails for every later index too (a Run
// key deleted while it is listed answers ERROR_KEY_DELETED at every index from then on).
RunValueStep runValueStep(const RunValueAnswer& answer) noexcept;
// Enumerates one Run key: asks `enumerate` for index 0, 1, ... and calls `list` with each index
// whose value is an entry, until the first Stop. Returns how many indexes were asked.
std::uint32_t walkRunValues(const std::function<RunValueAnswer(std::uint32_t index)>& enumerate,
                            const std::function<void(std::uint32_t index)>& list);

// ---- Counting ----

struct StartupCounts {
    int enabled = 0;
    int total = 0;
    int disabled() const noexcept { return total - enabled; }
    bool operator==(const StartupCounts&) const = default;
};
StartupCounts countStartupEntries(std::span<const StartupEntry> entries) noexcept;

// ---- The system side ----

// Where the entries and their approval values live, under both roots.
struct StartupLocations {
    std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::wstring approvedKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
};

// Everything the start-up entries ask of the machine. Both operations may block and run on jobs
// (start-up's first listing too); neither throws.
class StartupSystem {
public:
    virtual ~StartupSystem() = default;
    // HKCU entries first, then HKLM, each in the registry's enumeration order.
    virtual std::vector<StartupEntry> listStartupEntries() noexcept = 0;
    // Writes the entry's approval value under its root; true when the write succeeded.
    virtual bool setStartupEnabled(const StartupEntry& entry, bool enable) noexcept = 0;
};

// ---- The model (UI thread only) ----

// What a tick hands to the interface to announce.
struct StartupEvent {
    enum class Kind {
        SwitchFailed,   // a switch could not be written; its row went back
        StartUpCounted, // start-up's listing is back; `disabled` of its entries are switched off
    };
    Kind kind = Kind::SwitchFailed;
    std::string name;
    bool machineWide = false;
    bool wanted = false; // the value the user asked for
    int disabled = 0;    // for StartUpCounted
};

class StartupModel {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    StartupModel(StartupSystem& system, jobs::JobService& jobs) noexcept;
    StartupModel(const StartupModel&) = delete;
    StartupModel& operator=(const StartupModel&) = delete;

    // Start-up, before the window is shown: starts the first listing as a job and returns at once
    // (false when it could not be started). The tick that takes it keeps the entries as the list
    // shown until the page's own listing is back and reports how many are switched off
    // (StartUpCounted).
    bool startUp() noexcept;

    // The page's first draw: starts the listing unless one was started before (by an earlier
    // call or by rescan). Start-up's listing does not count: while it runs the page's listing
    // waits, and starts on a draw after it is back.
    void loadOnce() noexcept;
    // "Rescan": starts a new listing. Refused (false) while a listing or a switch runs.
    bool rescan() noexcept;
    bool scanning() const noexcept { return scanJob_.valid(); }
    // A listing (start-up's or a job's) has come back at least once.
    bool listKnown() const noexcept { return listKnown_; }

    // The entries as the page shows them: a switch being written already shows its new value.
    const std::vector<StartupEntry>& entries() const noexcept { return entries_; }
    StartupCounts counts() const noexcept { return countStartupEntries(entries_); }

    // The user flipped row `index` to `enable`: the row shows it at once and the write starts as
    // a job. Refused (false, nothing changes) for an index outside the list, an unchanged value,
    // while a listing runs or while this row's previous write runs.
    bool requestSwitch(int index, bool enable) noexcept;
    bool switchRunning(int index) const noexcept;
    int switchesRunning() const noexcept { return static_cast<int>(switches_.size()); }

    // Once per frame: folds in a finished listing and finished switches. A switch that failed
    // puts its row back to the value it had and is reported, in the order the writes finished.
    std::vector<StartupEvent> tick();

private:
    struct PendingSwitch {
        int index = 0;
        std::string name;
        bool machineWide = false;
        bool wanted = false;
        jobs::Job<bool> job;
    };

    StartupSystem& system_;
    jobs::JobService& jobs_;
    std::vector<StartupEntry> entries_;
    bool listKnown_ = false;
    bool loadStarted_ = false;
    bool startUpListing_ = false; // the listing running is start-up's
    jobs::Job<std::vector<StartupEntry>> scanJob_;
    std::vector<PendingSwitch> switches_;
};

// ---- Windows only ----

// The two operations on the real registry: the Run key and the approval key of `where` under
// HKEY_CURRENT_USER ("HKCU") and HKEY_LOCAL_MACHINE ("HKLM").
std::vector<StartupEntry> listStartupEntries(const StartupLocations& where = {}) noexcept;
// The listing with a call before each index of a Run key is asked for (whether the key is the
// machine-wide one, and the index); tests change the key there, in the middle of a listing.
using RunListingHook = std::function<void(bool machineWide, std::uint32_t index)>;
std::vector<StartupEntry> listStartupEntries(const StartupLocations& where,
                                             const RunListingHook& beforeEachIndex) noexcept;
bool setStartupEnabled(const StartupEntry& entry, bool enable, const StartupLocations& where = {}) noexcept;
// The system side over those two (tests pass other locations).
std::unique_ptr<StartupSystem> makeStartupSystem(StartupLocations where = {});

} // namespace tools
