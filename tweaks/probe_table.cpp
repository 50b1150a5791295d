#include "tweaks/probe_table.h"

#include "tweaks/probes.h"
#include "ui/strings.h"
#include "ui/toasts.h"

#include <algorithm>

namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;

constexpr ProbeCondition dword(RegRoot root, const wchar_t* subKey, const wchar_t* name,
                               std::uint32_t fallback, std::uint32_t expected) {
    return {ProbeTest::DwordEquals, root, subKey, name, fallback, expected, L""};
}

constexpr ProbeCondition text(RegRoot root, const wchar_t* subKey, const wchar_t* name,
                              const wchar_t* expected) {
    return {ProbeTest::TextEquals, root, subKey, name, 0, 0, expected};
}

constexpr ProbeCondition contains(RegRoot root, const wchar_t* subKey, const wchar_t* name,
                                  const wchar_t* part) {
    return {ProbeTest::TextContains, root, subKey, name, 0, 0, part};
}

constexpr ProbeCondition keyOpens(RegRoot root, const wchar_t* subKey) {
    return {ProbeTest::KeyOpens, root, subKey, L"", 0, 0, L""};
}

constexpr ProbeCondition networkTweak(int index) {
    return {ProbeTest::NetworkTweak, HKLM, L"", L"", 0, static_cast<std::uint32_t>(index), L""};
}

constexpr TweakProbe one(ProbeCondition a) {
    return {{a, ProbeCondition{}}, 1};
}

constexpr TweakProbe both(ProbeCondition a, ProbeCondition b) {
    return {{a, b}, 2};
}

// Keys read by more than one probe.
constexpr const wchar_t* kSystemProfile =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
constexpr const wchar_t* kGamesTask =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
constexpr const wchar_t* kMemory = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
constexpr const wchar_t* kKernel = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
constexpr const wchar_t* kGraphics = L"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
constexpr const wchar_t* kGameConfig = L"System\\GameConfigStore";
constexpr const wchar_t* kAdvanced = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr const wchar_t* kDesktop = L"Control Panel\\Desktop";

// "Background Only" is "False" and "Clock Rate" is 10000: the games task runs unthrottled.
constexpr TweakProbe kGamesClockRate = both(text(HKLM, kGamesTask, L"Background Only", L"False"),
                                            dword(HKLM, kGamesTask, L"Clock Rate", 0, 10000));

constexpr TweakProbe probes[tweakCategoryCount][maxTweaksPerCategory] = {
    {
        // Performance
        one(contains(HKLM, L"SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes",
                     L"ActivePowerScheme", L"e9a42b02")),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
                  L"GlobalUserDisabled", 0, 1)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects",
                  L"VisualFXSetting", 0, 2)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\Services\\SysMain", L"Start", 2, 4)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\Control\\Power", L"HibernateEnabled", 1, 0)),
        one(dword(HKLM, kSystemProfile, L"SystemResponsiveness", 20, 0)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", L"PowerThrottlingOff",
                  0, 1)),
        one(dword(HKLM, kMemory, L"DisablePagingExecutive", 0, 1)),
    },
    {
        // Gaming
        one(dword(HKCU, L"Software\\Microsoft\\GameBar", L"AutoGameModeEnabled", 1, 1)),
        one(dword(HKCU, kGameConfig, L"GameDVR_FSEBehaviorMode", 0, 2)),
        one(dword(HKLM, kGraphics, L"HwSchMode", 1, 2)),
        one(dword(HKCU, kGameConfig, L"GameDVR_Enabled", 1, 0)),
        one(dword(HKCU, L"Control Panel\\Mouse", L"MouseSpeed", 1, 0)),
        one(dword(HKLM, kKernel, L"GlobalTimerResolutionRequests", 0, 1)),
        one(dword(HKLM, kGamesTask, L"Priority", 2, 6)),
        one(networkTweak(1)),
    },
    {
        // Privacy
        one(dword(HKLM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", L"AllowTelemetry", 3, 0)),
        one(dword(HKLM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"EnableActivityFeed", 1, 0)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", L"Enabled", 1, 0)),
        one(text(
            HKCU,
            L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location",
            L"Value", L"Deny")),
        one(dword(HKLM, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", L"AllowCortana", 1, 0)),
        one(dword(HKCU, L"Software\\Microsoft\\Siuf\\Rules", L"NumberOfSIUFInPeriod", 1, 0)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Privacy",
                  L"TailoredExperiencesWithDiagnosticDataEnabled", 1, 0)),
        one(dword(HKLM, L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", L"Disabled", 0, 1)),
    },
    {
        // Visual
        one(dword(HKCU, L"Control Panel\\Desktop\\WindowMetrics", L"MinAnimate", 1, 0)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                  L"EnableTransparency", 1, 0)),
        one(keyOpens(HKCU,
                     L"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32")),
        one(dword(HKCU, kAdvanced, L"HideFileExt", 1, 0)),
        one(dword(HKCU, kAdvanced, L"Hidden", 2, 1)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Search", L"SearchboxTaskbarMode", 1,
                  0)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
                  L"RotatingLockScreenOverlayEnabled", 1, 0)),
        one(dword(HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
                  L"StartupDelayInMSec", 1, 0)),
    },
    {
        // Games
        both(dword(HKLM, kGamesTask, L"GPU Priority", 0, 8), dword(HKLM, kGamesTask, L"Priority", 0, 6)),
        one(dword(HKCU, kGameConfig, L"GameDVR_FSEBehaviorMode", 0, 2)),
        kGamesClockRate,
        one(dword(HKLM, kGraphics, L"RmGpsPsEnablePerCpuCoreDpc", 0, 1)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters", L"ThreadPriority", 0,
                  31)),
        one(dword(HKLM, kMemory, L"DisablePagingExecutive", 0, 1)),
        one(dword(HKLM, kMemory, L"LargeSystemCache", 0, 1)),
        one(dword(HKLM, kMemory, L"IoPageLockLimit", 0, 0x100000)),
    },
    {
        // FiveM
        kGamesClockRate,
        one(dword(HKLM, kSystemProfile, L"SystemResponsiveness", 20, 0)),
        one(dword(HKLM, kSystemProfile, L"NetworkThrottlingIndex", 10, 0xFFFFFFFFu)),
        one(text(HKCU, kDesktop, L"MenuShowDelay", L"0")),
        one(text(HKCU, kDesktop, L"AutoEndTasks", L"1")),
        one(text(HKCU, kDesktop, L"LowLevelHooksTimeout", L"1000")),
        one(text(HKCU, kDesktop, L"WaitToKillServiceTimeout", L"1000")),
        one(text(HKCU, kDesktop, L"DragFullWindows", L"0")),
    },
    {
        // Delay
        one(dword(HKLM, kKernel, L"GlobalTimerResolutionRequests", 0, 1)),
        one(dword(HKLM, kKernel, L"DpcWatchdogProfileOffset", 1, 0)),
        one(dword(HKLM, kKernel, L"DisableExceptionChainValidation", 0, 1)),
        one(dword(HKLM, kKernel, L"InterruptSteeringDisabled", 0, 1)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl", L"Win32PrioritySeparation", 2,
                  40)),
        one(dword(HKLM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability", L"TimeStampInterval", 1,
                  0)),
        one(dword(HKLM, L"SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters",
                  L"SharingViolationDelay", 1, 0)),
        one(dword(HKLM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad", L"AAPThreshold",
                  0, 10)),
    },
};

int slotsOf(int category) {
    return std::min(tweakCount(category), maxTweaksPerCategory);
}

TweakStateGrid gLastProbed{};
double gNextDriftCheckTime = firstDriftCheckTime;

} // namespace

const TweakProbe* tweakProbe(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount || index < 0 || index >= maxTweaksPerCategory)
        return nullptr;
    return &probes[category][index];
}

int countPending(const TweakStateGrid& baseline, const TweakStateGrid& on) noexcept {
    int count = 0;
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < slotsOf(c); ++i) count += on[c][i] != baseline[c][i] ? 1 : 0;
    return count;
}

int mergeDrift(const TweakStateGrid& probed, TweakStateGrid& baseline, TweakStateGrid& on) noexcept {
    int changed = 0;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < slotsOf(c); ++i) {
            const bool r = probed[c][i];
            if (r == baseline[c][i]) continue;
            if (on[c][i] == baseline[c][i]) {
                on[c][i] = r;
                ++changed;
            }
            baseline[c][i] = r;
        }
    }
    return changed;
}

bool driftCheckDue(double now, bool applyRunning, double& nextCheckTime) noexcept {
    if (applyRunning || !(now > nextCheckTime)) return false;
    nextCheckTime = now + driftCheckInterval;
    return true;
}

const char* driftToastTitle() noexcept {
    return uiTextPair("Settings changed outside Varnhold", "Réglages modifiés hors d'Varnhold");
}

std::string driftToastBody(int count) {
    return std::to_string(count) + " " +
           uiTextPair("tweak(s) were changed by another program.",
                      "réglage(s) modifié(s) par un autre programme.");
}

TweakStateGrid& probeBaseline() noexcept {
    return gLastProbed;
}

double nextDriftCheckTime() noexcept {
    return gNextDriftCheckTime;
}

void resetProbeState() noexcept {
    gLastProbed = {};
    gNextDriftCheckTime = firstDriftCheckTime;
}

TweakStateGrid catalogueToggles() noexcept {
    TweakStateGrid on{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < slotsOf(c); ++i) on[c][i] = tweak(c, i).on;
    return on;
}

void setCatalogueToggles(const TweakStateGrid& on) noexcept {
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < slotsOf(c); ++i) tweak(c, i).on = on[c][i];
}

int runDriftCheck(double now, bool applyRunning, bool (*probe)(int category, int index)) {
    if (!probe || !driftCheckDue(now, applyRunning, gNextDriftCheckTime)) return -1;
    TweakStateGrid probed{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < slotsOf(c); ++i) probed[c][i] = probe(c, i);
    TweakStateGrid on = catalogueToggles();
    const int changed = mergeDrift(probed, gLastProbed, on);
    setCatalogueToggles(on);
    if (changed > 0) pushToast(toastWarning, driftToastTitle(), driftToastBody(changed), driftToastSeconds);
    return changed;
}

bool lastProbed(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount || index < 0 || index >= maxTweaksPerCategory)
        return false;
    return gLastProbed[category][index];
}

int pendingCount() noexcept {
    return countPending(gLastProbed, catalogueToggles());
}
