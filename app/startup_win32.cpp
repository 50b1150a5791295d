#include "app/startup.h"

#include "cleaner/cleaner.h"
#include "monitor/monitor_model.h"
#include "monitor/monitor_system.h"
#include "network/network_model.h"
#include "network/network_system.h"
#include "storage/settings.h"
#include "support/jobs.h"
#include "tools/benchmark.h"
#include "tools/debloat.h"
#include "tools/disk_analyzer.h"
#include "tools/game_mode.h"
#include "tools/hosts_block.h"
#include "tools/processes.h"
#include "tools/repair.h"
#include "tools/services.h"
#include "tools/startup_entries.h"
#include "tweaks/preview_changes.h"
#include "tweaks/profile.h"
#include "tweaks/tweaks_model.h"
#include "tweaks/tweaks_system.h"
#include "tweaks/value_reader.h"
#include "ui/animation.h"
#include "ui/backup_records.h"
#include "ui/first_run_wizard.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/modal_layer.h"
#include "ui/models.h"
#include "ui/monitor_texts.h"
#include "ui/pages/bench_tab.h"
#include "ui/pages/cleaner_page.h"
#include "ui/pages/dashboard_page.h"
#include "ui/pages/debloat_tab.h"
#include "ui/pages/disk_tab.h"
#include "ui/pages/hosts_tab.h"
#include "ui/pages/network_page.h"
#include "ui/pages/processes_tab.h"
#include "ui/pages/repair_tab.h"
#include "ui/pages/services_tab.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/startup_page.h"
#include "ui/pages/system_info_page.h"
#include "ui/pages/tools_page.h"
#include "ui/pages/tweaks_page.h"
#include "ui/settings_system.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"
#include "ui/update_ui.h"
#include "updater/updater_model.h"
#include "updater/updater_system.h"

#include <windows.h>
#include <imgui.h>

#include <algorithm>

namespace {
// Never destroyed: a job that shutdown left behind (a probe waiting for its echo) may still report
// to it while the process ends, and its destructor would wait for such jobs.
jobs::JobService& processJobs = *new jobs::JobService;
} // namespace

jobs::JobService& jobService() noexcept {
    return processJobs;
}

bool shutdownJobs(unsigned boundMs) noexcept {
    return processJobs.shutdown(std::chrono::milliseconds(boundMs));
}

// The back end loads XInput in its Init and frees it in its Shutdown, while the window is already
// gone and the process runs on. Wine's XInput starts a device thread at the first query (the back
// end's first frame asks for a gamepad); the unload stops that thread by waiting for an event that
// the thread sets just before it returns through the library's own code, so the unload can finish
// first and the thread then runs into unmapped memory: an access violation on that thread, cut
// short by the process's exit (a 0-byte crash dump, exit code 0). Pinned, the library stays
// mapped, its thread is simply ended with the process and the back end's FreeLibrary does nothing.
bool keepGamepadLibraryLoaded() noexcept {
    // The back end's own order of names.
    static const wchar_t* const names[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll",
                                           L"xinput1_2.dll", L"xinput1_1.dll"};
    for (const wchar_t* name : names) {
        HMODULE loaded = LoadLibraryW(name);
        if (!loaded) continue;
        HMODULE pinned = nullptr;
        const bool ok = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned) != FALSE;
        FreeLibrary(loaded); // the pin holds it from here
        return ok;
    }
    return false;
}

namespace {
// The cleaner's model and its system side, whose jobs run on the process's job service.
cleaner::Model& cleanerModel() {
    static const std::unique_ptr<cleaner::System> system = cleaner::makeSystem(processJobs);
    static cleaner::Model model(*system);
    return model;
}

// The tweak engine's model and its system side; its jobs run on the process's job service.
tweaks::WindowsSystem& tweakSystem() {
    static tweaks::WindowsSystem system;
    return system;
}
tweaks::Model& tweaksModel() {
    static tweaks::Model model(tweakSystem(), tweakSystem(), processJobs);
    return model;
}
// What the next Apply would change, shown on the tweaks page in preview mode; its registry reads
// run on the process's job service.
tweaks::PreviewModel& tweaksPreview() {
    static tweaks::WindowsValueReader reader;
    static tweaks::PreviewModel preview(reader, processJobs);
    return preview;
}

// The monitoring model and its system side: the live metrics, the health score, the inventory,
// quick optimize and the support text.
monitor::Model& monitorModel() {
    static monitor::WindowsSystem system;
    static monitor::Model model(system, processJobs);
    return model;
}

// What the support text takes from the tweak engine, copied when it is asked for; the backup
// count is read again on the text's own job.
monitor::SupportFacts supportFacts() {
    return monitor::SupportFacts{profile::programVersion, tweaksModel().elevated(),
                                 static_cast<std::size_t>(std::max(0, tweaksModel().backupEntryCount())),
                                 tweaksModel().backupCountReader()};
}

// The network model and its system side; its probes, DNS changes and switch writes run on the
// process's job service.
network::Model& networkModel() {
    static network::WindowsSystem system;
    static network::Model model(system, processJobs);
    return model;
}

// The startup entries' model; its listings and switches run on the process's job service.
tools::StartupModel& startupModel() {
    static const std::unique_ptr<tools::StartupSystem> system = tools::makeStartupSystem();
    static tools::StartupModel model(*system, processJobs);
    return model;
}

// The services manager's model; it lists the services on the tab's first draw.
tools::ServicesModel& servicesModel() {
    static const std::unique_ptr<tools::ServicesSystem> system = tools::makeServicesSystem();
    static tools::ServicesModel model(*system, processJobs);
    return model;
}

// The benchmark's model; a run starts from the tab's button.
tools::BenchModel& benchModel() {
    static const std::unique_ptr<tools::BenchSystem> system = tools::makeBenchSystem();
    static tools::BenchModel model(*system, processJobs);
    return model;
}

// The Store-app removal's and the repair tools' models.
tools::DebloatModel& debloatModel() {
    static const std::unique_ptr<tools::DebloatSystem> system = tools::makeDebloatSystem();
    static tools::DebloatModel model(*system, processJobs);
    return model;
}
tools::RepairModel& repairModel() {
    static const std::unique_ptr<tools::RepairSystem> system = tools::makeRepairSystem();
    static tools::RepairModel model(*system, processJobs);
    return model;
}

// The processes tab's model and game mode, over one system side (tools.ini in the data folder).
tools::ProcessesSystem& processesSystem() {
    static const std::unique_ptr<tools::ProcessesSystem> system = tools::makeProcessesSystem();
    return *system;
}
tools::ProcessesModel& processesModel() {
    static tools::ProcessesModel model(processesSystem(), processJobs);
    return model;
}
tools::GameMode& gameMode() {
    static tools::GameMode game(processesSystem(), processJobs);
    return game;
}

// The disk analyzer's model; its scans run on the process's job service.
tools::DiskModel& diskModel() {
    static const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
    static tools::DiskModel model(*system, processJobs);
    return model;
}

// The hosts block's model; it reads the hosts file on the tab's first draw.
tools::HostsModel& hostsModel() {
    static const std::unique_ptr<tools::HostsSystem> system = tools::makeHostsSystem();
    static tools::HostsModel model(*system, processJobs);
    return model;
}

// The updater's model over its Windows side; the check and the install run on the process's job
// service.
updater::WindowsSystem& updaterSystem() {
    static updater::WindowsSystem system;
    return system;
}
updater::Model& updaterModel() {
    static updater::Model model(updaterSystem(), processJobs);
    return model;
}

// The settings watch's and the settings page's system side.
settingsui::WindowsSystem& settingsSystem() {
    static settingsui::WindowsSystem system;
    return system;
}

// What the main frame hands to what it draws.
ui::Models gFrameModels;
} // namespace

const ui::Models& frameModels() noexcept {
    return gFrameModels;
}

bool updateSwapStarted() noexcept {
    return updaterSystem().swapStarted();
}

void startupInitialisation(void* window, float scaledCornerRadius) {
    appWindow = window;
    cornerRadius = scaledCornerRadius;
    const SettingsFile loaded = loadSettings();
    setLanguage(loaded.language);
    setAccentIndex(loaded.accent);

    // Every toggle starts as the system's real state, which is also the drift baseline; the RAM
    // profile, the elevation and the saved-values count are read once here.
    tweakSystem().setOwnerWindow(window);
    tweaksModel().startUp();
    // The first sample (the baseline of the first step's loads), the first health score and the
    // inventory's job.
    monitorModel().startUp(cleanerModel().junkSelectedMB());
    // The current DNS provider, the latency history and the first probe.
    networkModel().startUp();
    // Game mode's switch and watched list from tools.ini.
    gameMode().loadSettingsOnce();
    // The first listing of the start-up entries runs as a job; the startup step of the frame
    // driver takes it and sets the dashboard's count of the entries switched off.
    startupModel().startUp();

    FrameServices& services = frameServices();
    services.jobs = &processJobs;
    services.cleanerTick = [](double now) { tickCleanerPage(cleanerModel(), now); };
    // The tweaks model's tick runs the drift check and collects its jobs (runs, restore, RAM).
    services.tweaksTick = [](double now) { tweakui::tick(tweaksModel(), now); };

    setPageDrawer(page::Cleaner, [](float width) { drawCleanerPage(cleanerModel(), width); });
    services.monitorSample = [](double now) { monitorModel().sample(now, cleanerModel().junkSelectedMB()); };
    services.monitorTick = [](double now) { monui::tickMonitor(monitorModel(), now); };
    setPageDrawer(page::Dashboard,
                  [](float width) { drawDashboardPage(monitorModel(), cleanerModel(), width); });
    setPageDrawer(page::SystemInfo,
                  [](float width) { drawSystemInfoPage(monitorModel(), tweaksModel(), width); });
    setDashboardDiskToolHook([] { selectToolsTab(toolstab::Disk); });
    // The restore card's list of saved originals and the restore of one of them, on jobs.
    settingsSystem().setBackupRecords(processJobs, backuprecords::readStoreRows,
                                      backuprecords::restoreStoreRow);
    settingsSystem().setDiagnostics(
        [] {
            return monui::requestSupportText(monitorModel(), supportFacts(), monui::SupportOrigin::Settings);
        },
        [] { return monitorModel().supportTextRunning(); });
    services.networkSample = [](double now) { networkModel().sample(now); };
    services.networkTick = [](double now) { tickNetworkPage(networkModel(), now); };
    setPageDrawer(page::Network, [](float width) { drawNetworkPage(networkModel(), tweaksModel(), width); });
    services.toolsTick = pollTools;
    setPageDrawer(page::Tools, drawToolsPage);
    setToolsTabDrawer(toolstab::Services, [](float width) { drawServicesTab(servicesModel(), width); });
    addToolsTick([](double now) { tickServicesTab(servicesModel(), now); });
    setToolsTabDrawer(toolstab::Debloat, [](float width) { drawDebloatTab(debloatModel(), width); });
    addToolsTick([](double now) { tickDebloatTab(debloatModel(), now); });
    setToolsTabDrawer(toolstab::Disk, [](float width) { drawDiskTab(diskModel(), width); });
    addToolsTick([](double now) { tickDiskTab(diskModel(), now); });
    setToolsTabDrawer(toolstab::Processes, [](float width) {
        drawProcessesTab(processesModel(), gameMode(), width, ImGui::GetTime());
    });
    addToolsTick([](double now) { tickProcessesTab(processesModel(), gameMode(), now); });
    setToolsTabDrawer(toolstab::Bench, [](float width) { drawBenchTab(benchModel(), width); });
    addToolsTick([](double now) { tickBenchTab(benchModel(), now); });
    setToolsTabDrawer(toolstab::Repair, [](float width) { drawRepairTab(repairModel(), width); });
    addToolsTick([](double now) { tickRepairTab(repairModel(), now); });
    setToolsTabDrawer(toolstab::Hosts, [](float width) { drawHostsTab(hostsModel(), width); });
    addToolsTick([](double now) { tickHostsTab(hostsModel(), now); });
    services.startupTick = [](double now) { tickStartupPage(startupModel(), now); };
    setPageDrawer(page::Startup, [](float width) { drawStartupPage(startupModel(), width); });
    setPageDrawer(page::Tweaks, [](float width) { drawTweaksPage(tweaksModel(), &tweaksPreview(), width); });
    settingsui::setSystem(&settingsSystem());
    settingsui::readSystemHighContrast();
    // The first-run wizard's usage buttons load their preset into the tweaks model.
    gFrameModels.tweaks = &tweaksModel();
    setPageDrawer(page::Settings, [](float width) {
        drawSettingsPage({&tweaksModel(), &networkModel()}, width);
    });
    // The updater: the header's pill, the forced-update dialog ahead of the wizard, the frame
    // driver's update step and the settings page's card.
    gFrameModels.updater = &updaterModel();
    services.updaterTick = [](double now) { updui::tickUpdater(updaterModel(), now); };
    setForcedUpdateDrawer([] { return updui::drawForcedUpdateModal(&updaterModel()); });
    setUpdateRequiredQuery([] { return updui::updateRequired(&updaterModel()); });
    settingsSystem().setUpdates([] { return updui::settingsSnapshot(&updaterModel()); },
                                [](const char* channel) { updui::settingsCheck(&updaterModel(), channel); });
    // Started again by update.cmd because the new version could not take this one's place: the
    // user learns it, and no download is left beside the program.
    if (updater::startedAfterFailedSwap()) {
        updater::removeLeftoverDownload();
        pushToast(toastError, updui::notInstalledTitle(), updui::notInstalledBody(), 8.0f);
    }

    // The first frames fade the interface in.
    setAnimValue("##winalpha", 0.0f);
}
