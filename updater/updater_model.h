// The updater model: the manifest check and its schedule, the shared snapshot, the install task
// and the update script. The frame driver calls tick once per frame and turns its events into
// toasts; the update pill, the forced-update modal, the settings page, the tools page and the
// wizard read the snapshot and the installer's state through the accessors below.
//
// The check and the install run as jobs of the job service with copies of their inputs and hand
// back one record each (an Info, an InstallOutcome); the model takes them on the UI thread without
// waiting. Everything that touches the machine goes through one updater::System. UI thread only,
// apart from updateInfoSnapshot and isToolDisabled, which copy or compare under the snapshot's
// mutex and may be called from any thread. Portable.
#pragma once

#include "support/jobs.h"
#include "updater/update_check.h"
#include "updater/update_install.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Everything the updater asks of the machine. The Windows build implements it in
// updater_win32.cpp (updater/updater_system.h); tests pass recording fakes. The first two block
// and run on jobs; none of them throws.
class System {
public:
    virtual ~System() = default;
    // One whole check of the manifest at the request address (runUpdateCheck).
    virtual Info checkForUpdate(const std::string& requestUrl) noexcept = 0;
    // The install task for a copied snapshot (runInstall).
    virtual InstallOutcome installUpdate(const Info& info) noexcept = 0;
    // Checks the downloaded file once more, makes update.cmd beside `scriptPath` (the install's
    // outcome) and starts it hidden through cmd.exe from the system folder without waiting; true
    // when the process started.
    virtual bool launchScript(const std::string& scriptPath) noexcept = 0;
    // After a launchScript that returned false: why, when the install cannot go on as it is (the
    // download no longer matches its digest and has been removed, or the script could not be
    // written); empty when only the start failed and a later click may still work.
    virtual std::string launchRefusal() noexcept { return {}; }
    // The machine's policy keeps the program from downloading or replacing itself (an
    // administrator installs updates). Read once, when the model is made.
    virtual bool selfUpdateDisabled() noexcept { return false; }
};

// What a tick hands to the interface to announce.
enum class EventKind {
    Announcement,    // a finished check carried an announcement: `text` is it ("Varnhold" toast)
    UpdateAvailable, // a finished check found a newer version: `text` is the version
    UpdateFailed,    // the installer has just failed: `text` is its error text
};
struct Event {
    EventKind kind = EventKind::Announcement;
    std::string text;
    bool operator==(const Event&) const = default;
};

class Model {
public:
    // `manifestAddress` is the build's (update_config.h) unless a test gives another. The system
    // and the job service must outlive the model's jobs.
    Model(System& system, jobs::JobService& jobs, std::string manifestAddress);
    Model(System& system, jobs::JobService& jobs);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // ---- The check ----
    // Starts a check for channel 0 ("stable") or 1 ("beta") unless one is in flight; true when it
    // started. The frame driver's timer and the settings page's button call it.
    bool startUpdateCheck(int channel);
    // Takes a finished check's result (never waits): the snapshot is replaced whole and the tools
    // page's disabled list (tools/tool_gate.h) follows it. True when a result was taken.
    bool pollUpdateCheck();
    bool checkInFlight() const noexcept { return checkJob_.valid(); }
    // A copy of the snapshot (a default Info until the first check is back).
    Info updateInfoSnapshot() const;
    // `key` in lower case is one of the snapshot's disabled tools.
    bool isToolDisabled(std::string_view key) const;

    // ---- The installer ----
    // The policy read at start-up: checks still run and report a newer version, but nothing is
    // ever downloaded or started (startUpdateInstall and launchUpdateScript do nothing).
    bool selfUpdateManaged() const noexcept { return managed_; }
    // Ignored while downloading or when managed; otherwise clears the error text and starts the install task
    // with a copy of the snapshot.
    void startUpdateInstall();
    // InstallIdle, InstallDownloading, InstallReady or InstallFailed (a finished task is folded in
    // first, without waiting).
    int installState();
    // The last attempt's error text; meaningful in InstallFailed.
    std::string installError();
    // In InstallReady with a script: starts it and returns whether it started (the caller then
    // quits the program); false in every other case, and the state stays as it was, except when
    // the system refused the download itself: the state is then InstallFailed with its reason
    // (the next tick announces it, and a click downloads again).
    bool launchUpdateScript();

    // ---- The frame driver's step ----
    // At GUI time `now` with the channel setting: a check started when `now` passes the next
    // periodic time (then 6 hours later; the first frame starts one), the finished check folded in
    // with its announcement and "Update available" events, and the installer's watch: an
    // UpdateFailed event when its state has just become failed.
    std::vector<Event> tick(double now, int channel);
    double nextUpdateCheckTime() const noexcept { return nextCheck_; }

private:
    void collectInstall();

    System& system_;
    jobs::JobService& jobs_;
    std::string address_;
    bool managed_ = false;

    mutable std::mutex snapshotMutex_;
    Info snapshot_; // under snapshotMutex_
    jobs::Job<Info> checkJob_;
    double nextCheck_ = 0.0;

    int installState_ = InstallIdle;
    int watchedState_ = InstallIdle;
    int attempts_ = 0; // installs started
    int watchedAttempts_ = 0;
    std::string installError_;
    std::string scriptPath_;
    jobs::Job<InstallOutcome> installJob_;
};

} // namespace updater
