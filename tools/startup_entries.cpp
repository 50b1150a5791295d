#include "tools/startup_entries.h"

#include <algorithm>
#include <utility>

namespace tools {

const char* startupScope(bool machineWide) noexcept {
    return machineWide ? "HKLM" : "HKCU";
}

bool isStartupValueType(std::uint32_t type) noexcept {
    return type == regTypeSz || type == regTypeExpandSz;
}

bool isApprovedEnabled(const ApprovedRead& read) noexcept {
    const bool off =
        read.found && read.type == regTypeBinary && !read.data.empty() && (read.data[0] & 0x01) != 0;
    return !off;
}

ApprovedValue approvedValue(bool enable) noexcept {
    ApprovedValue value{};
    value[0] = enable ? approvedOnByte : approvedOffByte;
    return value;
}

RunValueStep runValueStep(const RunValueAnswer& answer) noexcept {
    if (answer.status == regSuccess)
        return isStartupValueType(answer.type) ? RunValueStep::List : RunValueStep::Skip;
    if (answer.status == regMoreData) return RunValueStep::Skip;
    return RunValueStep::Stop;
}

std::uint32_t walkRunValues(const std::function<RunValueAnswer(std::uint32_t index)>& enumerate,
                            const std::function<void(std::uint32_t index)>& list) {
    for (std::uint32_t index = 0;; ++index) {
        const RunValueStep step = runValueStep(enumerate(index));
        if (step == RunValueStep::Stop) return index + 1;
        if (step == RunValueStep::List) list(index);
    }
}

StartupCounts countStartupEntries(std::span<const StartupEntry> entries) noexcept {
    StartupCounts counts;
    counts.total = static_cast<int>(entries.size());
    counts.enabled = static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [](const StartupEntry& e) { return e.enabled; }));
    return counts;
}

StartupModel::StartupModel(StartupSystem& system, jobs::JobService& jobs) noexcept
    : system_(system), jobs_(jobs) {}

bool StartupModel::startUp() noexcept {
    if (scanJob_.valid() || !switches_.empty()) return false;
    try {
        StartupSystem* system = &system_;
        scanJob_ = jobs_.start<std::vector<StartupEntry>>(
            [system](const jobs::StopToken&) { return system->listStartupEntries(); });
    } catch (...) {
        return false;
    }
    startUpListing_ = true;
    return true;
}

void StartupModel::loadOnce() noexcept {
    // A listing refused now (another listing or a switch runs) is tried again on the next draw.
    if (!loadStarted_) rescan();
}

bool StartupModel::rescan() noexcept {
    if (scanJob_.valid() || !switches_.empty()) return false;
    try {
        StartupSystem* system = &system_;
        scanJob_ = jobs_.start<std::vector<StartupEntry>>(
            [system](const jobs::StopToken&) { return system->listStartupEntries(); });
    } catch (...) {
        return false;
    }
    loadStarted_ = true;
    return true;
}

bool StartupModel::switchRunning(int index) const noexcept {
    return std::any_of(switches_.begin(), switches_.end(),
                       [index](const PendingSwitch& p) { return p.index == index; });
}

bool StartupModel::requestSwitch(int index, bool enable) noexcept {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
    if (scanJob_.valid() || switchRunning(index)) return false;
    StartupEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.enabled == enable) return false;
    try {
        PendingSwitch pending;
        pending.index = index;
        pending.name = entry.name;
        pending.machineWide = entry.machineWide;
        pending.wanted = enable;
        StartupSystem* system = &system_;
        pending.job = jobs_.start<bool>([system, entry, enable](const jobs::StopToken&) {
            return system->setStartupEnabled(entry, enable);
        });
        switches_.push_back(std::move(pending));
    } catch (...) {
        return false;
    }
    entry.enabled = enable;
    return true;
}

std::vector<StartupEvent> StartupModel::tick() {
    std::vector<StartupEvent> events;
    if (scanJob_.ready()) {
        if (std::optional<std::vector<StartupEntry>> listed = scanJob_.take()) {
            entries_ = std::move(*listed);
            listKnown_ = true;
        }
        if (startUpListing_) {
            startUpListing_ = false;
            StartupEvent counted;
            counted.kind = StartupEvent::Kind::StartUpCounted;
            counted.disabled = counts().disabled();
            events.push_back(std::move(counted));
        }
    }
    for (auto it = switches_.begin(); it != switches_.end();) {
        if (!it->job.ready()) {
            ++it;
            continue;
        }
        const bool ok = it->job.take().value_or(false);
        if (!ok) {
            // Listings wait for running switches, so the row still holds the same entry.
            if (it->index < static_cast<int>(entries_.size())) {
                StartupEntry& entry = entries_[static_cast<std::size_t>(it->index)];
                if (entry.name == it->name && entry.machineWide == it->machineWide)
                    entry.enabled = !it->wanted;
            }
            events.push_back({StartupEvent::Kind::SwitchFailed, it->name, it->machineWide, it->wanted});
        }
        it = switches_.erase(it);
    }
    return events;
}

} // namespace tools
