/*
 * Ranks running processes by memory and lets a user change their priority or end them without
 * blocking the caller. The free functions hold the rules for filtering, sorting, priority steps
 * and identity checks; the model applies them to the rows it shows. Listings, priority changes and
 * ends run as jobs that work through the system object on their own copies of the data, and their
 * results reach the model's rows only when tick collects them. A finished action makes any listing
 * started before it stale, which a shared count of completed actions detects. While rows are held,
 * a new listing updates them in place instead of reordering them; holdRows supplies the time for
 * this, so it should run before tick.
 */
#include "tools/processes.h"
#include "support/ascii.h"

#include <algorithm>
#include <utility>

namespace tools {

// On Windows, 0 is the idle process and 4 is the System process.
bool isSkippedProcessId(std::uint32_t pid) noexcept {
    return pid == 0 || pid == 4;
}

double workingSetMb(std::uint64_t bytes) noexcept {
    return static_cast<double>(bytes) / 1048576.0;
}

std::vector<ProcessRow> heaviestProcesses(std::vector<ProcessRow> rows, int count) {
    std::erase_if(rows, [](const ProcessRow& r) { return isSkippedProcessId(r.pid); });
    // A stable sort keeps rows with equal memory in their incoming order, so ties don't swap
    // places.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ProcessRow& a, const ProcessRow& b) { return a.memoryMb > b.memoryMb; });
    // A negative count must become 0 before the cast below, or it would turn into a huge size and
    // let every row through.
    if (count < 0) count = 0;
    if (rows.size() > static_cast<std::size_t>(count)) rows.resize(static_cast<std::size_t>(count));
    return rows;
}

// Realtime reads as high and priorityClassOfLevel has no way back to it, so a round trip through
// both functions lowers realtime to high.
int priorityLevelOfClass(std::uint32_t priorityClass) noexcept {
    switch (priorityClass) {
    case idlePriorityClass:
        return priorityIdle;
    case belowNormalPriorityClass:
        return priorityLow;
    case aboveNormalPriorityClass:
        return priorityAbove;
    case highPriorityClass:
    case realtimePriorityClass:
        return priorityHigh;
    default:
        return priorityNormal;
    }
}

std::uint32_t priorityClassOfLevel(int level) noexcept {
    switch (level) {
    case priorityIdle:
        return idlePriorityClass;
    case priorityLow:
        return belowNormalPriorityClass;
    case priorityAbove:
        return aboveNormalPriorityClass;
    case priorityHigh:
        return highPriorityClass;
    default:
        return normalPriorityClass;
    }
}

// Normal goes to high, high to low and low back to normal. Idle and above normal are only ways in:
// idle steps to normal and above normal to low, and no step leads back to either.
int nextPriorityLevel(int level) noexcept {
    switch (level) {
    case priorityIdle:
    case priorityLow:
        return priorityNormal;
    case priorityAbove:
    case priorityHigh:
        return priorityLow;
    default:
        return priorityHigh;
    }
}

bool isProtectedProcessName(std::string_view lowerName) noexcept {
    return std::any_of(std::begin(protectedProcessNames), std::end(protectedProcessNames),
                       [lowerName](const char* name) { return lowerName == name; });
}

// Only a backslash separates folders here. A path ending in one gives an empty name, which
// endRefusalForImage answers with NameUnknown.
std::string imageFileName(std::string_view imagePath) {
    const std::size_t slash = imagePath.find_last_of('\\');
    return ascii::lowered(slash == std::string_view::npos ? imagePath : imagePath.substr(slash + 1));
}

ProcessIdentity identityOf(const ProcessRow& row) {
    return {row.pid, row.name, row.creationTime};
}

// A process id can be reused, so the creation time and name must match too. A creation time of 0
// counts as unknown and matches nothing, not even another 0. Running out of memory while lowering
// the names also counts as a mismatch.
bool isSameProcess(const ProcessIdentity& listed, const ProcessIdentity& live) noexcept {
    if (listed.pid != live.pid || listed.creationTime == 0 || listed.creationTime != live.creationTime)
        return false;
    try {
        return ascii::lowered(listed.name) == ascii::lowered(live.name);
    } catch (...) {
        return false;
    }
}

// Expects a name already in lower case, as imageFileName returns it. An empty result means that
// neither check here refuses the end.
std::optional<EndOutcome> endRefusalForImage(std::string_view lowerImageName) noexcept {
    if (lowerImageName.empty()) return EndOutcome::NameUnknown;
    if (isProtectedProcessName(lowerImageName)) return EndOutcome::Protected;
    return std::nullopt;
}

// ---- The model ----

ProcessesModel::ProcessesModel(ProcessesSystem& system, jobs::JobService& jobs) noexcept
    : system_(system), jobs_(jobs) {}

// The pointer goes into rows_, so it must not be kept across a call that replaces or extends the
// rows, such as tick or holdRows.
const ProcessRow* ProcessesModel::row(std::uint32_t pid) const noexcept {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pid == pid && !rowGone(i)) return &rows_[i];
    return nullptr;
}

void ProcessesModel::takeListedOrder() noexcept {
    try {
        rows_ = listed_;
        gone_.assign(rows_.size(), false);
    } catch (...) {
        // Out of memory: the rows stay as they were.
    }
    // -1 marks rows that are not waiting to be put back in listed order.
    outOfOrderSince_ = -1;
}

void ProcessesModel::holdRows(bool held, double now) noexcept {
    holdNow_ = now;
    held_ = held;
    if (outOfOrderSince_ < 0) return;
    // The wait counts from when the rows first fell out of order, so holding them longer does not
    // extend it past holdSeconds.
    if (!held || now - outOfOrderSince_ >= holdSeconds) takeListedOrder();
}

// With A, B, C shown and held, a listing of C, A, D leaves A, an empty place, C, D. The listed
// order is kept in listed_ until takeListedOrder applies it.
void ProcessesModel::foldListing(std::vector<ProcessRow> listed) {
    listed_ = std::move(listed);
    if (!held_ || !listKnown_) {
        takeListedOrder();
        return;
    }
    // Each shown process keeps its place with its new figures; a place whose process is gone
    // stays empty; new processes come after the last place.
    const auto sameProcess = [](const ProcessRow& a, const ProcessRow& b) {
        return a.pid == b.pid && a.creationTime == b.creationTime && a.name == b.name;
    };
    // Keeps one listed row from filling two places, and afterwards marks which rows are new and
    // need appending.
    std::vector<bool> placed(listed_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (gone_[i]) continue;
        bool found = false;
        for (std::size_t j = 0; j < listed_.size() && !found; ++j) {
            if (placed[j] || !sameProcess(rows_[i], listed_[j])) continue;
            rows_[i] = listed_[j];
            placed[j] = true;
            found = true;
        }
        if (!found) gone_[i] = true;
    }
    for (std::size_t j = 0; j < listed_.size(); ++j) {
        if (placed[j]) continue;
        rows_.push_back(listed_[j]);
        gone_.push_back(false);
    }
    const bool inOrder =
        rows_ == listed_ && std::none_of(gone_.begin(), gone_.end(), [](bool g) { return g; });
    // An earlier start time is kept when the rows are still out of order; resetting it on each
    // listing would put off the reordering again and again.
    if (inOrder)
        outOfOrderSince_ = -1;
    else if (outOfOrderSince_ < 0)
        outOfOrderSince_ = holdNow_;
}

bool ProcessesModel::refreshIfDue(double now) noexcept {
    if (listJob_.valid()) return false;
    if (refreshedOnce_ && !refreshForced_ && now - lastRefresh_ <= refreshSeconds) return false;
    try {
        ProcessesSystem* system = &system_;
        listJob_ = jobs_.start<std::vector<ProcessRow>>(
            [system](const jobs::StopToken&) { return system->listTopProcesses(topProcessCount); });
    } catch (...) {
        // None of the refresh state has changed yet, so the next call tries again at once.
        return false;
    }
    refreshedOnce_ = true;
    refreshForced_ = false;
    lastRefresh_ = now;
    // Lets tick tell whether an action finished while this listing was running.
    listStartedAt_ = actionsDone_;
    return true;
}

bool ProcessesModel::actionRunning(std::uint32_t pid) const noexcept {
    return std::any_of(actions_.begin(), actions_.end(),
                       [pid](const PendingAction& a) { return a.pid == pid; });
}

bool ProcessesModel::cyclePriority(std::uint32_t pid) noexcept {
    const ProcessRow* target = row(pid);
    if (!target || actionRunning(pid)) return false;
    try {
        PendingAction action;
        action.kind = PendingAction::Kind::Priority;
        action.pid = pid;
        action.name = target->name;
        action.level = nextPriorityLevel(target->priority);
        ProcessesSystem* system = &system_;
        // The job gets copies of the level and identity because the row behind target may move or
        // change before it runs.
        const int level = action.level;
        action.priorityJob =
            jobs_.start<bool>([system, listed = identityOf(*target), level](const jobs::StopToken&) {
                return system->setListedProcessPriority(listed, level);
            });
        actions_.push_back(std::move(action));
    } catch (...) {
        return false;
    }
    return true;
}

// An empty result also covers a process that is not shown, so it is not permission to end one.
std::optional<EndOutcome> ProcessesModel::endRefusedAtOnce(std::uint32_t pid) const noexcept {
    const ProcessRow* target = row(pid);
    if (!target) return std::nullopt;
    if (pid == system_.currentProcessId()) return EndOutcome::OwnProcess;
    try {
        if (isProtectedProcessName(ascii::lowered(target->name))) return EndOutcome::Protected;
    } catch (...) {
        return EndOutcome::Failed;
    }
    return std::nullopt;
}

bool ProcessesModel::requestEnd(std::uint32_t pid) noexcept {
    const ProcessRow* target = row(pid);
    if (!target) return false;
    try {
        return startEnd(*target, identityOf(*target));
    } catch (...) {
        return false;
    }
}

// The job receives the identity the user confirmed, not the row's current one, so a process that
// has since taken over the same id is not passed off as the confirmed one.
bool ProcessesModel::requestEnd(const ProcessIdentity& confirmed) noexcept {
    const ProcessRow* target = row(confirmed.pid);
    if (!target) return false;
    return startEnd(*target, confirmed);
}

// True means an answer will come through tick, even when that answer is a refusal; false means
// nothing was started or queued.
bool ProcessesModel::startEnd(const ProcessRow& target, const ProcessIdentity& listed) noexcept {
    const std::uint32_t pid = target.pid;
    if (actionRunning(pid)) return false;
    try {
        // Refused before anything is opened; the system side checks the image name again.
        if (const std::optional<EndOutcome> refusal = endRefusedAtOnce(pid)) {
            refusals_.push_back({ProcessEvent::Kind::EndRefused, pid, target.name, *refusal});
            return true;
        }
        PendingAction action;
        action.kind = PendingAction::Kind::End;
        action.pid = pid;
        action.name = listed.name;
        ProcessesSystem* system = &system_;
        action.endJob = jobs_.start<EndOutcome>(
            [system, listed](const jobs::StopToken&) { return system->endProcess(listed); });
        actions_.push_back(std::move(action));
    } catch (...) {
        return false;
    }
    return true;
}

// Actions are handled before the listing, so one that finishes in this same call already makes the
// listing stale.
std::vector<ProcessEvent> ProcessesModel::tick() {
    std::vector<ProcessEvent> events = std::move(refusals_);
    refusals_.clear();
    for (auto it = actions_.begin(); it != actions_.end();) {
        PendingAction& action = *it;
        if (action.kind == PendingAction::Kind::Priority) {
            if (!action.priorityJob.ready()) {
                ++it;
                continue;
            }
            // A job that yields no value is reported as a failed change.
            if (action.priorityJob.take().value_or(false)) {
                // Both copies need the new level; otherwise a later takeListedOrder would bring
                // the old one back from listed_.
                for (ProcessRow& r : rows_)
                    if (r.pid == action.pid) r.priority = action.level;
                for (ProcessRow& r : listed_)
                    if (r.pid == action.pid) r.priority = action.level;
            } else {
                events.push_back(
                    {ProcessEvent::Kind::PriorityFailed, action.pid, action.name, EndOutcome::Failed});
            }
        } else {
            if (!action.endJob.ready()) {
                ++it;
                continue;
            }
            const EndOutcome outcome = action.endJob.take().value_or(EndOutcome::Failed);
            events.push_back(
                {outcome == EndOutcome::Ended ? ProcessEvent::Kind::Ended : ProcessEvent::Kind::EndRefused,
                 action.pid, action.name, outcome});
        }
        // The list shows what the action did on the next listing, which starts at once.
        ++actionsDone_;
        refreshForced_ = true;
        it = actions_.erase(it);
    }
    if (listJob_.ready()) {
        std::optional<std::vector<ProcessRow>> listed = listJob_.take();
        // A listing started at count 3 is dropped if an action has since raised the count to 4,
        // and another is forced.
        if (listStartedAt_ != actionsDone_) {
            // Taken before an action came back: it may show the old state.
            refreshForced_ = true;
        } else if (listed) {
            foldListing(std::move(*listed));
            listKnown_ = true;
        }
    }
    return events;
}

} // namespace tools
