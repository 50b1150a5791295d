#include "tweaks/apply_run.h"

#include "storage/settings.h"
#include "support/command_runner.h"
#include "tweaks/apply_plan.h"
#include "tweaks/catalogue.h"
#include "tweaks/probes.h"
#include "tweaks/tweak_actions.h"
#include "ui/toasts.h"

#include <windows.h>

#include <srrestoreptapi.h>

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr double minimumBusySeconds = 0.6;

// Engine state; UI thread except restorePointMade, which the task exchanges.
bool applyInProgress = false;
double applyStartedAt = 0.0;
std::future<app::ApplyResult> applyTask;
std::vector<unsigned char> undoSnapshots[tweakCategoryCount];
bool undoTaken[tweakCategoryCount] = {};
std::atomic<bool> restorePointMade{false};
const app::ApplySystem* systemOverride = nullptr;

bool appendToFile(const std::wstring& path, const std::string& text) noexcept {
    FILE* file = _wfopen(path.c_str(), L"ab");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_s(&local, &now) != 0) return "0000-00-00 00:00:00";
    return app::formatHistoryTime(local);
}

const app::ApplySystem realSystem = {
    &isElevated, &createRestorePoint, &applyTweak, &applyRegBatch, &appendToFile, &localTimeStamp,
};

double guiClock() {
    return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

bool taskFinished() {
    return applyTask.valid() && applyTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

const app::ApplySystem& defaultApplySystem() noexcept {
    return realSystem;
}

void setApplySystem(const app::ApplySystem* system) noexcept {
    systemOverride = system;
}

app::ApplyResult runApplyJob(const app::ApplyJob& job) noexcept {
    const app::ApplySystem& system = systemOverride ? *systemOverride : realSystem;
    return app::runApplyJobWith(job, system, restorePointMade);
}

void startApplyJob(const std::vector<int>& categories) {
    startApplyJobAt(categories, guiClock());
}

void startApplyJobAt(const std::vector<int>& categories, double now) {
    if (applyInProgress) return;
    app::ApplyJob job;
    for (int category : categories) {
        if (category < 0 || category >= tweakCategoryCount) continue;
        job.items.push_back(app::catalogueItem(category));
        std::vector<unsigned char>& snapshot = undoSnapshots[category];
        snapshot.clear();
        for (std::size_t i = 0; i < job.items.back().states.size(); ++i)
            snapshot.push_back(probeTweak(category, static_cast<int>(i)) ? 1 : 0);
        undoTaken[category] = true;
    }
    job.logPath = historyLogPath();
    job.dryRun = settings().dryRun;

    applyInProgress = true;
    applyStartedAt = now;
    applyAllPending = false;
    try {
        applyTask = std::async(std::launch::async, [job = std::move(job)] { return runApplyJob(job); });
    } catch (...) {
        // No thread could be started: nothing was written, and the page becomes usable again.
        applyInProgress = false;
    }
}

void applyOneCategory(int category) {
    startApplyJob({category});
}

void pollApplyJob(double now) {
    if (!applyInProgress || now - applyStartedAt <= minimumBusySeconds) return;
    if (!taskFinished()) return;
    applyInProgress = false;
    const app::ApplyResult result = applyTask.get();
    if (!result.dryRun) {
        probeAllTweaks();
        setActiveTweakCount(countOn());
    }
    const app::ApplyToast toast = app::applyResultToast(result);
    pushToast(toast.kind, toast.title, toast.body, toast.seconds);
}

bool applyJobRunning() noexcept {
    return applyInProgress;
}

const std::vector<unsigned char>& undoSnapshot(int category) noexcept {
    static const std::vector<unsigned char> none;
    if (category < 0 || category >= tweakCategoryCount) return none;
    return undoSnapshots[category];
}

bool undoAvailable(int category) noexcept {
    return category >= 0 && category < tweakCategoryCount && undoTaken[category];
}

double applyStartTime() noexcept {
    return applyStartedAt;
}

bool createRestorePoint(const std::wstring& description) noexcept {
    HMODULE library = LoadLibraryW(L"srclient.dll");
    if (!library) return false;
    using SetRestorePoint = BOOL(WINAPI*)(RESTOREPOINTINFOW*, STATEMGRSTATUS*);
    const auto setRestorePoint = reinterpret_cast<SetRestorePoint>(
        reinterpret_cast<void*>(GetProcAddress(library, "SRSetRestorePointW")));
    if (!setRestorePoint) {
        FreeLibrary(library);
        return false;
    }
    RESTOREPOINTINFOW info = {};
    info.dwEventType = BEGIN_SYSTEM_CHANGE;
    info.dwRestorePtType = MODIFY_SETTINGS;
    info.llSequenceNumber = 0;
    const std::size_t length = std::min<std::size_t>(description.size(), 255);
    description.copy(info.szDescription, length);
    info.szDescription[length] = L'\0';
    STATEMGRSTATUS status = {};
    bool made = false;
    if (setRestorePoint(&info, &status) && status.nStatus == 0) {
        info.llSequenceNumber = status.llSequenceNumber;
        info.dwEventType = END_SYSTEM_CHANGE;
        (void)setRestorePoint(&info, &status);
        made = true;
    }
    FreeLibrary(library);
    return made;
}

std::wstring historyLogPath() {
    const std::wstring& settingsFile = settingsPath();
    const std::size_t slash = settingsFile.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : settingsFile.substr(0, slash);
    return folder + L"\\history.log";
}
