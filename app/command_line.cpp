#include "app/command_line.h"

#include "support/json.h"
#include "tweaks/apply_plan.h"
#include "tweaks/apply_system.h"
#include "tweaks/catalogue.h"
#include "tweaks/profile.h"
#include "tweaks/profile_check.h"
#include "tweaks/run_report.h"
#include "tweaks/tweaks_system.h"
#include "tweaks/user_hives.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace cli {

namespace {

// What one job did, for the exit code and the report.
struct Outcome {
    int exitCode = exitSuccess;
    std::string error; // why the input was refused
    std::string time;
    int restored = -1;
    int skipped = -1; // a restore: records left alone, not a place the program writes
    std::vector<runreport::Entry> entries;
};

// The other users' hives of a run with --all-users, opened for the whole job.
struct HivePass {
    UserHives* hives = nullptr;
    std::vector<userhives::Hive> list;

    bool active() const noexcept { return hives != nullptr; }
};

std::string hiveName(const userhives::Hive& hive) {
    return runreport::utf8Of(hive.name);
}

// Entries of the tweaks that write per-user values, marked with the hive.
std::vector<runreport::Entry> perUserEntries(std::vector<runreport::Entry> entries,
                                             const userhives::Hive& hive) {
    std::erase_if(entries, [](const runreport::Entry& entry) {
        return !userhives::writesPerUser(entry.category, entry.index);
    });
    for (runreport::Entry& entry : entries) entry.hive = hiveName(hive);
    return entries;
}

void markFailed(TweakStateGrid& failed, int category, int index) {
    if (category >= 0 && category < tweakCategoryCount && index >= 0 && index < maxTweaksPerCategory)
        failed[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)] = true;
}

// The run's observer: notes which tweak writes the system refused, so that a report can say per
// tweak what the shared run engine did.
class FailureRecorder final : public tweaks::WriteObserver {
public:
    TweakStateGrid failed{};

    void accepted(int, int, bool) noexcept override {}
    void refused(int category, int index, bool) noexcept override { markFailed(failed, category, index); }
};

// The per-user writes of the job's tweaks to one loaded hive; the failed ones are marked.
int writeHive(const tweaks::ApplyJob& job, UserHives& hives, const std::wstring& hive,
              TweakStateGrid& failed) {
    int failures = 0;
    for (const tweaks::ApplyItem& item : job.items) {
        const int n = static_cast<int>(item.states.size());
        if (isRegFileCategory(item.category)) {
            const int count = std::min(n, tweaks::maxRegBatchStates);
            bool states[tweaks::maxRegBatchStates] = {};
            bool perUser = false;
            for (int i = 0; i < count; ++i) {
                states[i] = item.states[static_cast<std::size_t>(i)] != 0;
                perUser = perUser || userhives::writesPerUser(item.category, i);
            }
            if (!perUser || hives.applyRegBatch(hive, item.category, states, count)) continue;
            for (int i = 0; i < count; ++i) {
                if (!userhives::writesPerUser(item.category, i)) continue;
                markFailed(failed, item.category, i);
                ++failures;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                if (!userhives::writesPerUser(item.category, i)) continue;
                if (hives.applyTweak(hive, item.category, i, item.states[static_cast<std::size_t>(i)] != 0))
                    continue;
                markFailed(failed, item.category, i);
                ++failures;
            }
        }
    }
    return failures;
}

Outcome refused(const char* error) {
    Outcome outcome;
    outcome.exitCode = exitBadProfile;
    outcome.error = error;
    return outcome;
}

// The "tweaks" object of a profile text, or null with the reason in `error`.
const JsonValue* profileTweaks(const std::string& text, JsonValue& root, const char*& error) noexcept {
    if (!parseJson(text, root)) {
        error = "the profile is not valid JSON";
        return nullptr;
    }
    const JsonValue* tweaks = profile::profileTweaks(root);
    if (!tweaks) error = "the profile has no \"tweaks\" object";
    return tweaks;
}

constexpr const char* unreadable = "the profile file could not be read";

// The apply of a profile text through the run engine; with `report`, probes before and after the
// run give each tweak's states. With other hives, their per-user writes follow the run.
Outcome applyText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system, bool report,
                  const HivePass& pass = {}) {
    JsonValue root;
    const char* error = nullptr;
    const JsonValue* tweaks = profileTweaks(text, root, error);
    if (!tweaks) return refused(error);

    // The listed tweaks of each listed category, as one run of the apply engine.
    tweaks::ApplyJob job;
    job.log = tweaks::ApplyLog::CommandLine;
    job.restorePointName = restorePointDescription;
    job.logPath = system.historyLogPath();
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const profile::CategoryStates states = profile::categoryStates(*tweaks, c);
        if (states.count == 0) continue;
        tweaks::ApplyItem item;
        item.category = c;
        for (int i = 0; i < states.count; ++i) {
            item.states.push_back(states.on[static_cast<std::size_t>(i)] ? 1 : 0);
            item.names.emplace_back(tweak(c, i).name);
        }
        job.items.push_back(std::move(item));
    }

    Outcome outcome;
    TweakStateGrid before{};
    if (report) {
        outcome.time = apply.timeStamp();
        before = system.probeAll().tweaks;
    }
    FailureRecorder recorder;
    // A process of its own: the one restore-point attempt is this run's.
    std::atomic<bool> restorePointMade{false};
    const tweaks::ApplyResult result =
        tweaks::runApplyJobWith(job, apply, restorePointMade, nullptr, &recorder);
    outcome.exitCode = result.failed == 0 ? exitSuccess : exitTweaksFailed;
    if (report) {
        const TweakStateGrid after = system.probeAll().tweaks;
        outcome.entries = runreport::applyEntries(job.items, before, after, recorder.failed);
    }
    if (!pass.active()) return outcome;

    const std::string stamp = apply.timeStamp();
    std::string log;
    for (const userhives::Hive& hive : pass.list) {
        if (!hive.loaded) {
            log += "[" + stamp + "] CLI hive " + hiveName(hive) + " not loaded\n";
            continue;
        }
        TweakStateGrid hiveBefore{};
        if (report) hiveBefore = pass.hives->probe(hive.name);
        TweakStateGrid failed{};
        const int failures = writeHive(job, *pass.hives, hive.name, failed);
        if (failures > 0) outcome.exitCode = exitTweaksFailed;
        log +=
            "[" + stamp + "] CLI hive " + hiveName(hive) + " done, " + std::to_string(failures) + " failed\n";
        if (!report) continue;
        const TweakStateGrid hiveAfter = pass.hives->probe(hive.name);
        for (runreport::Entry& entry :
             perUserEntries(runreport::applyEntries(job.items, hiveBefore, hiveAfter, failed), hive))
            outcome.entries.push_back(std::move(entry));
    }
    (void)apply.appendLog(system.historyLogPath(), log);
    return outcome;
}

Outcome checkText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system,
                  const HivePass& pass = {}) {
    JsonValue root;
    const char* error = nullptr;
    const JsonValue* tweaks = profileTweaks(text, root, error);
    if (!tweaks) return refused(error);

    const profilecheck::Outcome check = profilecheck::compareProfile(*tweaks, system.probeAll().tweaks);
    Outcome outcome;
    outcome.time = apply.timeStamp();
    outcome.entries = runreport::checkEntries(check);
    int differ = check.differ;
    for (const userhives::Hive& hive : pass.list) {
        if (!hive.loaded || !pass.hives) continue;
        profilecheck::Outcome inHive = profilecheck::compareProfile(*tweaks, pass.hives->probe(hive.name));
        std::erase_if(inHive.items, [](const profilecheck::Item& item) {
            return !userhives::writesPerUser(item.category, item.index);
        });
        for (const profilecheck::Item& item : inHive.items) differ += item.differs() ? 1 : 0;
        for (runreport::Entry& entry : perUserEntries(runreport::checkEntries(inHive), hive))
            outcome.entries.push_back(std::move(entry));
    }
    // The one thing a check writes; a log that cannot be opened does not change its answer.
    (void)apply.appendLog(system.historyLogPath(), profilecheck::checkLine(outcome.time, differ));
    outcome.exitCode = differ == 0 ? exitSuccess : exitDiffers;
    return outcome;
}

Outcome restore(tweaks::ApplySystem& apply, tweaks::System& system, bool report, ExtraOriginals* extras) {
    Outcome outcome;
    TweakStateGrid before{};
    if (report) {
        outcome.time = apply.timeStamp();
        before = system.probeAll().tweaks;
    }
    const tweaks::RestoreCount restored = system.restoreAllOriginals();
    if (extras) extras->restore();
    if (report) {
        outcome.restored = restored.restored;
        outcome.skipped = restored.skipped;
        outcome.entries = runreport::restoreEntries(before, system.probeAll().tweaks);
    }
    return outcome;
}

} // namespace

Request parseArguments(const std::vector<std::wstring>& arguments) {
    Request request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument == L"--apply" && hasNext) {
            request.apply = true;
            request.profilePath = arguments[++i];
        } else if (argument == L"--check" && hasNext) {
            request.check = true;
            request.checkPath = arguments[++i];
        } else if (argument == L"--report" && hasNext) {
            request.reportPath = arguments[++i];
        } else if (argument == L"--restore") {
            request.restore = true;
        } else if (argument == L"--all-users") {
            request.allUsers = true;
        } else if (argument == L"--disk" && hasNext) {
            request.disk = true;
            request.diskPath = arguments[++i];
        } else if (argument == L"--depth" && hasNext) {
            const std::wstring& n = arguments[++i];
            if (!n.empty() && n.size() <= 2 &&
                std::all_of(n.begin(), n.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
                std::stoi(n) <= 64)
                request.diskDepth = std::stoi(n);
        }
    }
    return request;
}

int applyProfileText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system) noexcept {
    try {
        return applyText(text, apply, system, false).exitCode;
    } catch (...) {
        // Only memory exhaustion gets here, before anything was written.
        return exitTweaksFailed;
    }
}

int checkProfileText(const std::string& text, tweaks::ApplySystem& apply, tweaks::System& system) noexcept {
    try {
        return checkText(text, apply, system).exitCode;
    } catch (...) {
        return exitBadProfile;
    }
}

bool runRequest(const Request& request, tweaks::ApplySystem& apply, tweaks::System& system, int& exitCode,
                ReportFile* report, UserHives* hives, ExtraOriginals* extras) noexcept {
    // The restore wins over an apply, an apply over a check; the other profiles are not opened.
    runreport::Mode mode = runreport::Mode::Check;
    if (request.restore)
        mode = runreport::Mode::Restore;
    else if (request.apply)
        mode = runreport::Mode::Apply;
    else if (!request.check)
        return false;

    // The report's folder is tried before anything is read or written.
    const bool reporting = !request.reportPath.empty();
    if (reporting && (!report || !report->prepare(request.reportPath))) {
        exitCode = exitBadProfile;
        return true;
    }

    const std::wstring& path = mode == runreport::Mode::Apply ? request.profilePath : request.checkPath;
    Outcome outcome;
    HivePass pass;
    try {
        if (request.allUsers && (!hives || !apply.isElevated())) {
            // Refused before anything is read or written.
            outcome = refused(allUsersNeedsAdmin);
        } else {
            if (request.allUsers) {
                pass.hives = hives;
                pass.list = hives->open();
            }
            if (mode == runreport::Mode::Restore) {
                outcome = restore(apply, system, reporting, extras);
            } else {
                std::string bytes;
                if (!system.readFile(path, bytes))
                    outcome = refused(unreadable);
                else if (mode == runreport::Mode::Apply)
                    outcome = applyText(bytes, apply, system, reporting, pass);
                else
                    outcome = checkText(bytes, apply, system, pass);
            }
        }
    } catch (...) {
        // Memory exhaustion: an apply counts it as a failure, a check as no answer.
        outcome = Outcome{};
        outcome.exitCode = mode == runreport::Mode::Apply   ? exitTweaksFailed
                           : mode == runreport::Mode::Check ? exitBadProfile
                                                            : exitSuccess;
    }
    if (pass.active()) pass.hives->close();
    exitCode = outcome.exitCode;
    if (!reporting) return true;

    try {
        runreport::Report record;
        record.version = profile::programVersion;
        record.time = outcome.time.empty() ? apply.timeStamp() : outcome.time;
        record.mode = mode;
        if (mode != runreport::Mode::Restore) record.profile = runreport::utf8Of(path);
        record.exitCode = outcome.exitCode;
        record.error = outcome.error;
        record.restored = outcome.restored;
        record.skipped = outcome.skipped;
        record.allUsers = request.allUsers;
        for (const userhives::Hive& hive : pass.list) record.hives.push_back({hiveName(hive), hive.loaded});
        record.entries = std::move(outcome.entries);
        // A report that cannot be put in place leaves no file behind; the job's exit code stands.
        (void)report->commit(runreport::reportText(record));
    } catch (...) {
        report->discard();
    }
    return true;
}

} // namespace cli
