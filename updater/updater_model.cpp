#include "updater/updater_model.h"

#include "tools/tool_gate.h"
#include "updater/update_config.h"

#include <utility>

namespace updater {

Model::Model(System& system, jobs::JobService& jobs, std::string manifestAddress)
    : system_(system), jobs_(jobs), address_(std::move(manifestAddress)),
      managed_(system.selfUpdateDisabled()) {}

Model::Model(System& system, jobs::JobService& jobs) : Model(system, jobs, std::string(manifestAddress())) {}

bool Model::startUpdateCheck(int channel) {
    if (checkJob_.valid()) return false;
    std::string url = requestUrl(address_, channelName(channel));
    System* system = &system_;
    checkJob_ = jobs_.start<Info>(
        [system, url = std::move(url)](const jobs::StopToken&) { return system->checkForUpdate(url); });
    return true;
}

bool Model::pollUpdateCheck() {
    if (!checkJob_.ready()) return false;
    std::optional<Info> result = checkJob_.take();
    Info info = result ? std::move(*result) : Info{};
    if (!result) {
        info.checked = true;
        info.failed = true;
    }
    tools::setDisabledTools(info.disabled);
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_ = std::move(info);
    return true;
}

Info Model::updateInfoSnapshot() const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

bool Model::isToolDisabled(std::string_view key) const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return isToolDisabledIn(snapshot_, key);
}

void Model::startUpdateInstall() {
    collectInstall();
    if (managed_ || installState_ == InstallDownloading) return;
    installState_ = InstallDownloading;
    ++attempts_;
    installError_.clear();
    scriptPath_.clear();
    System* system = &system_;
    installJob_ = jobs_.start<InstallOutcome>([system, info = updateInfoSnapshot()](const jobs::StopToken&) {
        return system->installUpdate(info);
    });
}

void Model::collectInstall() {
    if (!installJob_.ready()) return;
    std::optional<InstallOutcome> outcome = installJob_.take();
    if (outcome && outcome->ok) {
        installState_ = InstallReady;
        scriptPath_ = outcome->scriptPath;
    } else {
        installState_ = InstallFailed;
        installError_ = outcome && !outcome->error.empty() ? outcome->error : std::string(downloadFailedText);
    }
}

int Model::installState() {
    collectInstall();
    return installState_;
}

std::string Model::installError() {
    collectInstall();
    return installError_;
}

bool Model::launchUpdateScript() {
    collectInstall();
    if (managed_ || installState_ != InstallReady || scriptPath_.empty()) return false;
    if (system_.launchScript(scriptPath_)) return true;
    std::string refusal = system_.launchRefusal();
    if (!refusal.empty()) {
        installState_ = InstallFailed;
        installError_ = std::move(refusal);
        scriptPath_.clear();
    }
    return false;
}

std::vector<Event> Model::tick(double now, int channel) {
    std::vector<Event> events;
    if (now > nextCheck_) {
        startUpdateCheck(channel);
        nextCheck_ = now + checkIntervalSeconds;
    }
    if (pollUpdateCheck()) {
        const Info info = updateInfoSnapshot();
        if (!info.announcement.empty()) events.push_back({EventKind::Announcement, info.announcement});
        if (info.available) events.push_back({EventKind::UpdateAvailable, info.version});
    }
    const int state = installState();
    // A retry that failed again between two frames is a change too.
    if (state != watchedState_ || attempts_ != watchedAttempts_) {
        watchedState_ = state;
        watchedAttempts_ = attempts_;
        if (state == InstallFailed) events.push_back({EventKind::UpdateFailed, installError_});
    }
    return events;
}

} // namespace updater
