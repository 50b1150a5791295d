#include "app/command_line.h"

#include "support/json.h"
#include "tweaks/catalogue.h"
#include "tweaks/profile.h"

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

std::string categoryAppliedLine(const std::string& stamp, int category) {
    return "[" + stamp + "] CLI category " + std::to_string(category) + " applied\n";
}

std::string doneLine(const std::string& stamp, int failures) {
    return "[" + stamp + "] CLI done, " + std::to_string(failures) + " failed\n";
}

int applyProfileText(const std::string& text, const System& system) noexcept {
    try {
        JsonValue root;
        if (!parseJson(text, root)) return exitBadProfile;
        const JsonValue* tweaks = profile::profileTweaks(root);
        if (!tweaks) return exitBadProfile;

        if (system.isElevated()) system.createRestorePoint(restorePointDescription);
        const std::string stamp = system.timeStamp();

        int failures = 0;
        std::string log;
        for (int c = 0; c < tweakCategoryCount; ++c) {
            const profile::CategoryStates states = profile::categoryStates(*tweaks, c);
            if (states.count == 0) continue;
            if (isRegFileCategory(c)) {
                if (!system.applyRegBatch(c, states.on.data(), states.count)) failures += states.count;
            } else {
                for (int i = 0; i < states.count; ++i)
                    if (!system.applyTweak(c, i, states.on[static_cast<std::size_t>(i)])) ++failures;
            }
            log += categoryAppliedLine(stamp, c);
        }
        log += doneLine(stamp, failures);
        system.appendHistory(log); // a log that cannot be written is not reported
        return failures == 0 ? exitSuccess : exitTweaksFailed;
    } catch (...) {
        // Only memory exhaustion gets here: the log could not be composed. Whatever was written
        // before is in the backup store; the job counts as failed.
        return exitTweaksFailed;
    }
}

bool runRequest(const Request& request, const System& system, int& exitCode) noexcept {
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
