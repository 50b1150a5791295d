// The value and command tables of categories 0..3.
#include "tweaks/tweak_table.h"

#include <array>
#include <cstdio>

namespace tweaktable {
namespace {

constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;

constexpr ValueWrite dword(RegRoot root, const char16_t* subKey, const char16_t* name, std::uint32_t on,
                           std::uint32_t off, bool decides = true) {
    return {root, subKey, name, ValueType::Dword, on, off, nullptr, nullptr, decides, false};
}

constexpr ValueWrite text(RegRoot root, const char16_t* subKey, const char16_t* name, const char16_t* on,
                          const char16_t* off, bool decides = true) {
    return {root, subKey, name, ValueType::String, 0, 0, on, off, decides, false};
}

template <std::size_t N> constexpr TweakAction values(const std::array<ValueWrite, N>& list) {
    TweakAction action{ActionKind::Values};
    action.values = list.data();
    action.valueCount = static_cast<int>(N);
    return action;
}

template <std::size_t N, std::size_t M>
constexpr TweakAction commands(const std::array<CommandStep, N>& on, const std::array<CommandStep, M>& off) {
    TweakAction action{ActionKind::Commands};
    action.onCommands = on.data();
    action.onCommandCount = static_cast<int>(N);
    action.offCommands = off.data();
    action.offCommandCount = static_cast<int>(M);
    return action;
}

constexpr TweakAction network(int index) {
    TweakAction action{ActionKind::NetworkTweak};
    action.networkIndex = index;
    return action;
}

// ---- Category 0, Performance ----------------------------------------------------------------

constexpr std::array<CommandStep, 2> powerPlanOn{{
    {u"powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 e9a42b02-d5df-448d-aa00-03f14749eb61",
     false},
    {u"powercfg /setactive e9a42b02-d5df-448d-aa00-03f14749eb61", true},
}};
constexpr std::array<CommandStep, 1> powerPlanOff{
    {{u"powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e", true}}};
constexpr std::array<CommandStep, 2> sysMainOn{{
    {u"sc config SysMain start= disabled", true},
    {u"sc stop SysMain", true},
}};
constexpr std::array<CommandStep, 1> sysMainOff{{{u"sc config SysMain start= auto", true}}};
constexpr std::array<CommandStep, 1> hibernateOn{{{u"powercfg /hibernate off", true}}};
constexpr std::array<CommandStep, 1> hibernateOff{{{u"powercfg /hibernate on", true}}};

constexpr std::array<ValueWrite, 1> backgroundApps{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
           u"GlobalUserDisabled", 1, 0)}};
constexpr std::array<ValueWrite, 1> visualEffects{{dword(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", u"VisualFXSetting", 2, 0)}};
constexpr std::array<ValueWrite, 1> responsiveness{
    {dword(LM, systemProfileKey, u"SystemResponsiveness", 0, 20)}};
constexpr std::array<ValueWrite, 1> powerThrottling{
    {dword(LM, u"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", u"PowerThrottlingOff", 1, 0)}};
constexpr std::array<ValueWrite, 1> pagingExecutive{
    {dword(LM, memoryManagementKey, u"DisablePagingExecutive", 1, 0)}};

// ---- Category 1, Gaming ---------------------------------------------------------------------

constexpr std::array<ValueWrite, 1> gameMode{
    {dword(CU, u"Software\\Microsoft\\GameBar", u"AutoGameModeEnabled", 1, 0)}};
constexpr std::array<ValueWrite, 1> fullscreen{
    {dword(CU, gameConfigStoreKey, u"GameDVR_FSEBehaviorMode", 2, 0)}};
constexpr std::array<ValueWrite, 1> gpuScheduling{{dword(LM, graphicsDriversKey, u"HwSchMode", 2, 1)}};
constexpr std::array<ValueWrite, 2> gameBar{{
    dword(CU, gameConfigStoreKey, u"GameDVR_Enabled", 0, 1),
    dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", u"AppCaptureEnabled", 0, 1),
}};
constexpr const char16_t* mouseKey = u"Control Panel\\Mouse";
constexpr std::array<ValueWrite, 3> rawMouse{{
    dword(CU, mouseKey, u"MouseSpeed", 0, 1, false),
    text(CU, mouseKey, u"MouseThreshold1", u"0", u"6", false),
    text(CU, mouseKey, u"MouseThreshold2", u"0", u"10"),
}};
constexpr std::array<ValueWrite, 1> timerResolution{
    {dword(LM, kernelKey, u"GlobalTimerResolutionRequests", 1, 0)}};
constexpr std::array<ValueWrite, 1> cpuPriority{{dword(LM, gamesTaskKey, u"Priority", 6, 2)}};

// ---- Category 2, Privacy --------------------------------------------------------------------

constexpr const char16_t* systemPolicyKey = u"SOFTWARE\\Policies\\Microsoft\\Windows\\System";
constexpr std::array<ValueWrite, 1> telemetry{
    {dword(LM, u"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", u"AllowTelemetry", 0, 3)}};
constexpr std::array<ValueWrite, 2> activityHistory{{
    dword(LM, systemPolicyKey, u"EnableActivityFeed", 0, 1),
    dword(LM, systemPolicyKey, u"PublishUserActivities", 0, 1),
}};
constexpr std::array<ValueWrite, 1> advertisingId{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", u"Enabled", 0, 1)}};
constexpr std::array<ValueWrite, 1> location{{text(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location",
    u"Value", u"Deny", u"Allow")}};
constexpr std::array<ValueWrite, 1> cortana{
    {dword(LM, u"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", u"AllowCortana", 0, 1)}};
constexpr std::array<ValueWrite, 1> feedback{
    {dword(CU, u"Software\\Microsoft\\Siuf\\Rules", u"NumberOfSIUFInPeriod", 0, 1)}};
constexpr std::array<ValueWrite, 1> tailored{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Privacy",
           u"TailoredExperiencesWithDiagnosticDataEnabled", 0, 1)}};
constexpr std::array<ValueWrite, 1> errorReporting{
    {dword(LM, u"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", u"Disabled", 1, 0)}};

// ---- Category 3, Visual ---------------------------------------------------------------------

// "UserPreferencesMask" is written as a text of these five code units (plus its zero).
constexpr char16_t preferencesMaskOn[] = {0x0090, 0x0012, 0x0003, 0x0080, 0x0010, 0};
constexpr char16_t preferencesMaskOff[] = {0x009E, 0x001E, 0x0007, 0x0080, 0x0012, 0};
constexpr std::array<ValueWrite, 2> animations{{
    dword(CU, u"Control Panel\\Desktop\\WindowMetrics", u"MinAnimate", 0, 1, false),
    text(CU, desktopKey, u"UserPreferencesMask", preferencesMaskOn, preferencesMaskOff),
}};
constexpr std::array<ValueWrite, 1> transparency{{dword(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", u"EnableTransparency", 0, 1)}};
constexpr std::array<ValueWrite, 1> classicMenu{
    {{CU, classicMenuKey, u"", ValueType::String, 0, 0, u"", nullptr, true, true}}};
constexpr const char16_t* explorerAdvancedKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr std::array<ValueWrite, 1> fileExtensions{{dword(CU, explorerAdvancedKey, u"HideFileExt", 0, 1)}};
constexpr std::array<ValueWrite, 1> hiddenFiles{{dword(CU, explorerAdvancedKey, u"Hidden", 1, 2)}};
constexpr std::array<ValueWrite, 1> taskbarSearch{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Search", u"SearchboxTaskbarMode", 0, 1)}};
constexpr std::array<ValueWrite, 1> lockScreenTips{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
           u"RotatingLockScreenOverlayEnabled", 0, 1)}};
constexpr std::array<ValueWrite, 1> startupDelay{{dword(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", u"StartupDelayInMSec", 0, 1)}};

constexpr TweakAction registryFile{ActionKind::RegistryFile};

constexpr std::array<std::array<TweakAction, 8>, 7> actions{{
    {commands(powerPlanOn, powerPlanOff), values(backgroundApps), values(visualEffects),
     commands(sysMainOn, sysMainOff), commands(hibernateOn, hibernateOff), values(responsiveness),
     values(powerThrottling), values(pagingExecutive)},
    {values(gameMode), values(fullscreen), values(gpuScheduling), values(gameBar), values(rawMouse),
     values(timerResolution), values(cpuPriority), network(1)},
    {values(telemetry), values(activityHistory), values(advertisingId), values(location), values(cortana),
     values(feedback), values(tailored), values(errorReporting)},
    {values(animations), values(transparency), values(classicMenu), values(fileExtensions),
     values(hiddenFiles), values(taskbarSearch), values(lockScreenTips), values(startupDelay)},
    {registryFile, registryFile, registryFile, registryFile, registryFile, registryFile, registryFile,
     registryFile},
    {registryFile, registryFile, registryFile, registryFile, registryFile, registryFile, registryFile,
     registryFile},
    {registryFile, registryFile, registryFile, registryFile, registryFile, registryFile, registryFile,
     registryFile},
}};

} // namespace

const TweakAction* tweakAction(int category, int index) noexcept {
    if (category < 0 || category >= static_cast<int>(actions.size()) || index < 0 || index >= 8)
        return nullptr;
    return &actions[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)];
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

std::u16string regTempFileName(std::u16string_view tempFolder, unsigned long processId,
                               unsigned long tickCount) {
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "varnhold_%lu_%lu.reg", processId, tickCount);
    std::u16string name(tempFolder);
    for (const char* p = numbers; *p != '\0'; ++p) name.push_back(static_cast<char16_t>(*p));
    if (name.size() >= 260) return {};
    return name;
}

} // namespace tweaktable
