#include "app/command_line.h"

#include "support/json.h"
#include "tweaks/apply_plan.h"
#include "tweaks/catalogue.h"
#include "tweaks/profile.h"
#include "tweaks/tweaks_system.h"

#include <atomic>
#include <string>

namespace cli {

Request parseArguments(const std::vector<std::wstring>& arguments) {
    Request request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--apply" && i + 1 < arguments.size()) {
            request.apply = true;
            request.profilePath = arguments[++i];
        } else if (argument == L"--restore") {
            request.restore = true;
        }
    }
    return request;
}

int applyProfileText(const std::string& text, tweaks::System& system) noexcept {
    try {
        JsonValue root;
        if (!parseJson(text, root)) return exitBadProfile;
        const JsonValue* tweaks = profile::profileTweaks(root);
        if (!tweaks) return exitBadProfile;

        // The listed tweaks of each listed category, as one run of the apply engine.
        app::ApplyJob job;
        job.log = app::ApplyLog::CommandLine;
        job.restorePointName = restorePointDescription;
        job.logPath = system.historyLogPath();
        for (int c = 0; c < tweakCategoryCount; ++c) {
            const profile::CategoryStates states = profile::categoryStates(*tweaks, c);
            if (states.count == 0) continue;
            app::ApplyItem item;
            item.category = c;
            for (int i = 0; i < states.count; ++i) {
                item.states.push_back(states.on[static_cast<std::size_t>(i)] ? 1 : 0);
                item.names.emplace_back(tweak(c, i).name);
            }
            job.items.push_back(std::move(item));
        }
        // A process of its own: the one restore-point attempt is this run's.
        std::atomic<bool> restorePointMade{false};
        const app::ApplyResult result = app::runApplyJobWith(job, system, restorePointMade);
        return result.failed == 0 ? exitSuccess : exitTweaksFailed;
    } catch (...) {
        // Only memory exhaustion gets here, before anything was written.
        return exitTweaksFailed;
    }
}

bool runRequest(const Request& request, tweaks::System& system, int& exitCode) noexcept {
    if (request.restore) {
        // The restore wins over an apply; the profile is not even opened.
        system.restoreAllOriginals();
        exitCode = exitSuccess;
        return true;
    }
    if (!request.apply) return false;

    std::string bytes;
    exitCode = system.readFile(request.profilePath, bytes) ? applyProfileText(bytes, system) : exitBadProfile;
    return true;
}

} // namespace cli
