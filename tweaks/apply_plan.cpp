#include "tweaks/apply_plan.h"

#include "tweaks/catalogue.h"
#include "ui/strings.h"

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

constexpr float resultToastSeconds = 3.6f;

// printf into a std::string of any length.
template <typename... Args> std::string formatText(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

ApplyItem catalogueItem(int category) {
    ApplyItem item;
    item.category = category;
    const int count = std::min(tweakCount(category), maxTweaksPerCategory);
    for (int i = 0; i < count; ++i) {
        const TweakEntry& entry = tweak(category, i);
        item.states.push_back(entry.on ? 1 : 0);
        item.names.emplace_back(entry.name ? entry.name : "");
    }
    return item;
}

ApplyResult runApplyJobWith(const ApplyJob& job, const ApplySystem& system,
                            std::atomic<bool>& restorePointMade) noexcept {
    ApplyResult result;
    result.dryRun = job.dryRun;
    try {
        // Only a real run with administrator rights uses up the one attempt of the process.
        if (!job.dryRun && system.isElevated() && !restorePointMade.exchange(true))
            (void)system.createRestorePoint(restorePointDescription);

        const std::string stamp = system.timeStamp();
        std::string log;
        for (const ApplyItem& item : job.items) {
            const int n = static_cast<int>(item.states.size());
            std::vector<bool> failed(item.states.size(), false);
            for (unsigned char state : item.states) result.onCount += state ? 1 : 0;

            if (!job.dryRun) {
                if (isRegFileCategory(item.category)) {
                    const int count = std::min(n, maxRegBatchStates);
                    bool states[maxRegBatchStates] = {};
                    for (int i = 0; i < count; ++i) states[i] = item.states[static_cast<std::size_t>(i)] != 0;
                    if (!system.applyRegBatch(item.category, states, count))
                        failed.assign(failed.size(), true);
                } else {
                    for (int i = 0; i < n; ++i) {
                        const bool on = item.states[static_cast<std::size_t>(i)] != 0;
                        if (!system.applyTweak(item.category, i, on))
                            failed[static_cast<std::size_t>(i)] = true;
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
                log += historyLine(stamp, job.dryRun, item.category, name, item.states[i] != 0, failed[i]);
            }
        }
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

std::string cutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes so the first byte left out starts a sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

std::string applyToastBody(int onCount, int failures) {
    const std::string body = failures < 1 ? formatText("%d %s - %s", onCount, uiText(99), uiText(101))
                                          : formatText("%d %s (%d %s) - %s", onCount, uiText(99), failures,
                                                       uiText(100), uiText(101));
    return cutUtf8(body, maxToastBodyBytes);
}

ApplyToast applyResultToast(const ApplyResult& result) {
    ApplyToast toast;
    toast.seconds = resultToastSeconds;
    if (result.dryRun) {
        toast.kind = 1;
        toast.title = uiTextPair("Preview mode", "Mode aperçu");
        toast.body =
            uiTextPair("Nothing was written. See the history log.", "Rien n'a été écrit. Voir le journal.");
    } else {
        toast.kind = result.failed < 1 ? 0 : 2;
        toast.title = uiText(98);
        toast.body = applyToastBody(result.onCount, result.failed);
    }
    return toast;
}

} // namespace app
