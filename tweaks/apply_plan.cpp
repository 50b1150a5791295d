#include "tweaks/apply_plan.h"

#include "tweaks/apply_system.h"
#include "tweaks/catalogue.h"

#include <algorithm>

namespace tweaks {

ApplyItem itemFor(int category, const TweakStateGrid& on) {
    ApplyItem item;
    item.category = category;
    if (category < 0 || category >= tweakCategoryCount) return item;
    const int count = std::min(tweakCount(category), maxTweaksPerCategory);
    for (int i = 0; i < count; ++i) {
        const TweakEntry& entry = tweak(category, i);
        item.states.push_back(on[static_cast<std::size_t>(category)][static_cast<std::size_t>(i)] ? 1 : 0);
        item.names.emplace_back(entry.name ? entry.name : "");
    }
    return item;
}

ApplyResult runApplyJobWith(const ApplyJob& job, ApplySystem& system, std::atomic<bool>& restorePointMade,
                            const std::atomic<bool>* stop, WriteObserver* observer) noexcept {
    ApplyResult result;
    result.dryRun = job.dryRun;
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    try {
        // Only a real run with administrator rights uses up the one attempt of the process.
        if (!job.dryRun && system.isElevated() && !restorePointMade.exchange(true))
            (void)system.createRestorePoint(job.restorePointName);

        const std::string stamp = system.timeStamp();
        const bool perTweak = job.log == ApplyLog::PerTweak;
        std::string log;
        for (const ApplyItem& item : job.items) {
            if (stopped()) break;
            const int n = static_cast<int>(item.states.size());
            std::vector<bool> failed(item.states.size(), false);
            for (unsigned char state : item.states) result.onCount += state ? 1 : 0;

            if (!job.dryRun) {
                if (isRegFileCategory(item.category)) {
                    const int count = std::min(n, maxRegBatchStates);
                    bool states[maxRegBatchStates] = {};
                    for (int i = 0; i < count; ++i) states[i] = item.states[static_cast<std::size_t>(i)] != 0;
                    const bool ok = system.applyRegBatch(item.category, states, count);
                    if (!ok) failed.assign(failed.size(), true);
                    if (observer)
                        for (int i = 0; i < count; ++i) {
                            if (ok)
                                observer->accepted(item.category, i, states[i]);
                            else
                                observer->refused(item.category, i, states[i]);
                        }
                } else {
                    for (int i = 0; i < n; ++i) {
                        const bool on = item.states[static_cast<std::size_t>(i)] != 0;
                        const bool ok = system.applyTweak(item.category, i, on);
                        if (!ok) failed[static_cast<std::size_t>(i)] = true;
                        if (!observer) continue;
                        if (ok)
                            observer->accepted(item.category, i, on);
                        else
                            observer->refused(item.category, i, on);
                    }
                }
            }

            for (std::size_t i = 0; i < item.states.size(); ++i) {
                const std::string name = i < item.names.size() ? item.names[i] : std::string();
                if (failed[i]) {
                    ++result.failed;
                    result.failedNames.push_back(name);
                } else if (!job.dryRun) {
                    ++result.applied;
                }
                if (perTweak)
                    log +=
                        historyLine(stamp, job.dryRun, item.category, name, item.states[i] != 0, failed[i]);
            }
            if (!perTweak) log += categoryAppliedLine(stamp, item.category);
        }
        if (!perTweak) log += doneLine(stamp, result.failed);
        // A log that cannot be opened loses its lines; the run's outcome stands.
        if (!log.empty()) (void)system.appendLog(job.logPath, log);
    } catch (...) {
        // Out of memory while building lines: report what was counted so far.
    }
    return result;
}

std::string formatHistoryTime(const std::tm& time) {
    char text[32] = {};
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &time);
    return std::string(text, length);
}

std::string historyLine(const std::string& stamp, bool dryRun, int category, const std::string& name, bool on,
                        bool failed) {
    std::string line = "[" + stamp + "] ";
    if (dryRun) line += "[DRY-RUN] ";
    line += categoryLogName(category);
    line += " / ";
    line += name;
    line += on ? " -> ON" : " -> OFF";
    if (failed) line += "  FAILED";
    line += '\n';
    return line;
}

std::string categoryAppliedLine(const std::string& stamp, int category) {
    return "[" + stamp + "] CLI category " + std::to_string(category) + " applied\n";
}

std::string doneLine(const std::string& stamp, int failures) {
    return "[" + stamp + "] CLI done, " + std::to_string(failures) + " failed\n";
}

} // namespace tweaks
