// The tweak rows: seven categories of eight and the six network tweaks, each with what it writes
// and, where the derived probe would read something else, its own probe.
#include "tweaks/tweak_rows.h"

#include "network/network_commands.h"

namespace tweakrows {
namespace {

using tweaktable::ActionKind;
using tweaktable::CommandStep;
using tweaktable::FileOff;
using tweaktable::FileValue;
using tweaktable::TweakAction;
using tweaktable::ValueType;
using tweaktable::ValueWrite;

constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;

constexpr RiskLevel S = RiskLevel::Safe;
constexpr RiskLevel M = RiskLevel::Moderate;
constexpr RiskLevel R = RiskLevel::Risky;

// Preset columns.
constexpr std::uint8_t none = 0;
constexpr std::uint8_t A = inAggressive;
constexpr std::uint8_t BA = inBalanced | inAggressive;
constexpr std::uint8_t SBA = inSafe | inBalanced | inAggressive;

// Administrator need.
constexpr bool admin = true;
constexpr bool user = false;

// ---- Write helpers ---------------------------------------------------------------------------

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

template <std::size_t N, std::size_t K>
constexpr TweakAction commands(const std::array<CommandStep, N>& on, const std::array<CommandStep, K>& off) {
    TweakAction action{ActionKind::Commands};
    action.onCommands = on.data();
    action.onCommandCount = static_cast<int>(N);
    action.offCommands = off.data();
    action.offCommandCount = static_cast<int>(K);
    return action;
}

constexpr TweakAction network(int index, const NetworkTweakDef& def) {
    TweakAction action{ActionKind::NetworkTweak};
    action.networkIndex = index;
    action.network = &def;
    return action;
}

// Registry-file values: a DWORD written in both states, one the off text deletes, one the off
// text leaves alone, and a text written in both states.
constexpr FileValue fileDword(RegRoot root, const char16_t* subKey, const char16_t* name, std::uint32_t on,
                              std::uint32_t off) {
    return {root, subKey, name, ValueType::Dword, on, off, nullptr, nullptr, FileOff::Write};
}

constexpr FileValue fileDwordDeleted(RegRoot root, const char16_t* subKey, const char16_t* name,
                                     std::uint32_t on) {
    return {root, subKey, name, ValueType::Dword, on, 0, nullptr, nullptr, FileOff::Delete};
}

constexpr FileValue fileDwordKept(RegRoot root, const char16_t* subKey, const char16_t* name,
                                  std::uint32_t on) {
    return {root, subKey, name, ValueType::Dword, on, 0, nullptr, nullptr, FileOff::Keep};
}

constexpr FileValue fileText(RegRoot root, const char16_t* subKey, const char16_t* name, const char16_t* on,
                             const char16_t* off) {
    return {root, subKey, name, ValueType::String, 0, 0, on, off, FileOff::Write};
}

template <std::size_t N> constexpr TweakAction registryFile(const std::array<FileValue, N>& list) {
    TweakAction action{ActionKind::RegistryFile};
    action.fileValues = list.data();
    action.fileValueCount = static_cast<int>(N);
    return action;
}

// ---- Probe helpers (rows whose probe is not the derived one) ----------------------------------

constexpr TweakProbe one(ProbeCondition a) {
    return {{a, ProbeCondition{}}, 1};
}

constexpr TweakProbe both(ProbeCondition a, ProbeCondition b) {
    return {{a, b}, 2};
}

constexpr ProbeCondition withFallback(ProbeCondition check, std::uint32_t fallback) {
    check.fallback = fallback;
    return check;
}

constexpr ProbeCondition dwordIs(RegRoot root, const char16_t* subKey, const char16_t* name,
                                 std::uint32_t fallback, std::uint32_t expected) {
    return {ProbeTest::DwordEquals, root, subKey, name, fallback, expected, u""};
}

constexpr ProbeCondition contains(RegRoot root, const char16_t* subKey, const char16_t* name,
                                  const char16_t* part) {
    return {ProbeTest::TextContains, root, subKey, name, 0, 0, part};
}

constexpr TweakProbe derived{};

// ---- Category 0, Performance ----------------------------------------------------------------

constexpr const char16_t* powerSchemesKey = u"SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes";
constexpr const char16_t* sysMainKey = u"SYSTEM\\CurrentControlSet\\Services\\SysMain";
constexpr const char16_t* powerKey = u"SYSTEM\\CurrentControlSet\\Control\\Power";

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
    {dword(LM, regkeys::systemProfile, u"SystemResponsiveness", 0, 20)}};
constexpr std::array<ValueWrite, 1> powerThrottling{
    {dword(LM, u"SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", u"PowerThrottlingOff", 1, 0)}};
constexpr std::array<ValueWrite, 1> pagingExecutive{
    {dword(LM, regkeys::memoryManagement, u"DisablePagingExecutive", 1, 0)}};

// ---- Category 1, Gaming ---------------------------------------------------------------------

constexpr std::array<ValueWrite, 1> gameMode{
    {dword(CU, u"Software\\Microsoft\\GameBar", u"AutoGameModeEnabled", 1, 0)}};
constexpr std::array<ValueWrite, 1> fullscreen{
    {dword(CU, regkeys::gameConfigStore, u"GameDVR_FSEBehaviorMode", 2, 0)}};
constexpr std::array<ValueWrite, 1> gpuScheduling{{dword(LM, regkeys::graphicsDrivers, u"HwSchMode", 2, 1)}};
constexpr std::array<ValueWrite, 2> gameBar{{
    dword(CU, regkeys::gameConfigStore, u"GameDVR_Enabled", 0, 1),
    dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", u"AppCaptureEnabled", 0, 1),
}};
constexpr std::array<ValueWrite, 3> rawMouse{{
    dword(CU, regkeys::mouse, u"MouseSpeed", 0, 1, false),
    text(CU, regkeys::mouse, u"MouseThreshold1", u"0", u"6", false),
    text(CU, regkeys::mouse, u"MouseThreshold2", u"0", u"10"),
}};
constexpr std::array<ValueWrite, 1> timerResolution{
    {dword(LM, regkeys::kernel, u"GlobalTimerResolutionRequests", 1, 0)}};
constexpr std::array<ValueWrite, 1> cpuPriority{{dword(LM, regkeys::gamesTask, u"Priority", 6, 2)}};

// ---- Category 2, Privacy --------------------------------------------------------------------

constexpr std::array<ValueWrite, 1> telemetry{
    {dword(LM, u"SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", u"AllowTelemetry", 0, 3)}};
constexpr std::array<ValueWrite, 2> activityHistory{{
    dword(LM, regkeys::systemPolicy, u"EnableActivityFeed", 0, 1),
    dword(LM, regkeys::systemPolicy, u"PublishUserActivities", 0, 1),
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
    text(CU, regkeys::desktop, u"UserPreferencesMask", preferencesMaskOn, preferencesMaskOff),
}};
constexpr std::array<ValueWrite, 1> transparency{{dword(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", u"EnableTransparency", 0, 1)}};
// On creates the key with an empty default value; off deletes the key again.
constexpr std::array<ValueWrite, 1> classicMenu{
    {{CU, regkeys::classicMenu, u"", ValueType::String, 0, 0, u"", nullptr, true, true}}};
constexpr std::array<ValueWrite, 1> fileExtensions{
    {dword(CU, regkeys::explorerAdvanced, u"HideFileExt", 0, 1)}};
constexpr std::array<ValueWrite, 1> hiddenFiles{{dword(CU, regkeys::explorerAdvanced, u"Hidden", 1, 2)}};
constexpr std::array<ValueWrite, 1> taskbarSearch{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Search", u"SearchboxTaskbarMode", 0, 1)}};
constexpr std::array<ValueWrite, 1> lockScreenTips{
    {dword(CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
           u"RotatingLockScreenOverlayEnabled", 0, 1)}};
constexpr std::array<ValueWrite, 1> startupDelay{{dword(
    CU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", u"StartupDelayInMSec", 0, 1)}};

// ---- Category 4, Games ----------------------------------------------------------------------

constexpr const char16_t* nvlddmkmKey = u"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm";

constexpr std::array<FileValue, 4> gameTask{{
    fileDword(LM, regkeys::gamesTask, u"GPU Priority", 8, 2),
    fileDword(LM, regkeys::gamesTask, u"Priority", 6, 2),
    fileText(LM, regkeys::gamesTask, u"Scheduling Category", u"High", u"Medium"),
    fileText(LM, regkeys::gamesTask, u"SFIO Priority", u"High", u"Normal"),
}};
constexpr std::array<FileValue, 3> gameDvr{{
    fileDword(CU, regkeys::gameConfigStore, u"GameDVR_Enabled", 0, 1),
    fileDword(CU, regkeys::gameConfigStore, u"GameDVR_FSEBehaviorMode", 2, 0),
    fileDword(LM, u"SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR", u"AllowGameDVR", 0, 1),
}};
// Off leaves "Clock Rate" at 10000; only "Background Only" changes.
constexpr std::array<FileValue, 3> gamesClockRate{{
    fileDword(LM, regkeys::gamesTask, u"Affinity", 0, 0),
    fileText(LM, regkeys::gamesTask, u"Background Only", u"False", u"True"),
    fileDword(LM, regkeys::gamesTask, u"Clock Rate", 10000, 10000),
}};
constexpr std::array<FileValue, 5> perCoreDpc{{
    fileDwordDeleted(LM, regkeys::graphicsDrivers, u"RmGpsPsEnablePerCpuCoreDpc", 1),
    fileDwordDeleted(LM, u"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power",
                     u"RmGpsPsEnablePerCpuCoreDpc", 1),
    fileDwordDeleted(LM, nvlddmkmKey, u"RmGpsPsEnablePerCpuCoreDpc", 1),
    fileDwordDeleted(LM, u"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI",
                     u"RmGpsPsEnablePerCpuCoreDpc", 1),
    fileDwordDeleted(LM, u"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak",
                     u"RmGpsPsEnablePerCpuCoreDpc", 1),
}};
constexpr std::array<FileValue, 1> nvidiaThreadPriority{{fileDwordDeleted(
    LM, u"SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters", u"ThreadPriority", 31)}};
constexpr std::array<FileValue, 1> pagingExecutiveFile{
    {fileDword(LM, regkeys::memoryManagement, u"DisablePagingExecutive", 1, 0)}};
constexpr std::array<FileValue, 1> largeSystemCache{
    {fileDword(LM, regkeys::memoryManagement, u"LargeSystemCache", 1, 0)}};
constexpr std::array<FileValue, 10> ioPageLockLimit{{
    fileDwordDeleted(LM, regkeys::memoryManagement, u"IoPageLockLimit", 0x00100000),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"PoolUsageMaximum", 0x60),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"SecondLevelDataCache", 0xc00),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"SessionPoolSize", 0xc0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"SessionViewSize", 0xc0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"PagedPoolSize", 0xc0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"PagedPoolQuota", 0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"NonPagedPoolQuota", 0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"NonPagedPoolSize", 0),
    fileDwordDeleted(LM, regkeys::memoryManagement, u"SystemPages", 0),
}};

// "Background Only" is "False" and "Clock Rate" is 10000: the games task runs unthrottled.
constexpr TweakProbe gamesClockRateProbe =
    both(probeOf(gamesClockRate[1]), withFallback(probeOf(gamesClockRate[2]), 0));

// ---- Category 5, FiveM ----------------------------------------------------------------------

constexpr std::array<FileValue, 7> fiveMTaskBoost{{
    fileDword(LM, regkeys::gamesTask, u"Affinity", 0, 0),
    fileText(LM, regkeys::gamesTask, u"Background Only", u"False", u"True"),
    fileDword(LM, regkeys::gamesTask, u"Clock Rate", 10000, 10000),
    fileDword(LM, regkeys::gamesTask, u"GPU Priority", 8, 2),
    fileDword(LM, regkeys::gamesTask, u"Priority", 6, 2),
    fileText(LM, regkeys::gamesTask, u"Scheduling Category", u"High", u"Medium"),
    fileText(LM, regkeys::gamesTask, u"SFIO Priority", u"High", u"Normal"),
}};
constexpr std::array<FileValue, 1> responsivenessZero{
    {fileDword(LM, regkeys::systemProfile, u"SystemResponsiveness", 0, 20)}};
constexpr std::array<FileValue, 1> networkThrottlingOff{
    {fileDword(LM, regkeys::systemProfile, u"NetworkThrottlingIndex", 0xFFFFFFFFu, 10)}};
constexpr std::array<FileValue, 1> menuShowDelay{
    {fileText(CU, regkeys::desktop, u"MenuShowDelay", u"0", u"400")}};
constexpr std::array<FileValue, 3> fastTermination{{
    fileText(CU, regkeys::desktop, u"AutoEndTasks", u"1", u"0"),
    fileText(CU, regkeys::desktop, u"HungAppTimeout", u"4000", u"5000"),
    fileText(CU, regkeys::desktop, u"WaitToKillAppTimeout", u"5000", u"20000"),
}};
constexpr std::array<FileValue, 1> hooksTimeout{
    {fileText(CU, regkeys::desktop, u"LowLevelHooksTimeout", u"1000", u"5000")}};
constexpr std::array<FileValue, 2> serviceKillTimeout{{
    fileText(CU, regkeys::desktop, u"WaitToKillServiceTimeout", u"1000", u"5000"),
    fileText(LM, regkeys::systemControl, u"WaitToKillServiceTimeout", u"2000", u"5000"),
}};
constexpr std::array<FileValue, 2> fullWindowDrag{{
    fileText(CU, regkeys::desktop, u"DragFullWindows", u"0", u"1"),
    fileText(CU, regkeys::desktop, u"ForegroundLockTimeout", u"150000", u"200000"),
}};

// ---- Category 6, Delay ----------------------------------------------------------------------

constexpr const char16_t* lanmanKey = u"SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters";

constexpr std::array<FileValue, 1> globalTimer{
    {fileDword(LM, regkeys::kernel, u"GlobalTimerResolutionRequests", 1, 0)}};
constexpr std::array<FileValue, 2> dpcWatchdog{{
    fileDwordDeleted(LM, regkeys::kernel, u"DpcWatchdogProfileOffset", 0),
    fileDwordDeleted(LM, regkeys::kernel, u"SeTokenSingletonAttributesConfig", 3),
}};
constexpr std::array<FileValue, 2> exceptionChain{{
    fileDword(LM, regkeys::kernel, u"DisableExceptionChainValidation", 1, 0),
    fileDword(LM, regkeys::kernel, u"KernelSEHOPEnabled", 0, 1),
}};
// Off leaves "obcaseinsensitive" as on set it.
constexpr std::array<FileValue, 2> interruptSteering{{
    fileDword(LM, regkeys::kernel, u"InterruptSteeringDisabled", 1, 0),
    fileDwordKept(LM, regkeys::kernel, u"obcaseinsensitive", 1),
}};
constexpr std::array<FileValue, 1> prioritySeparation{{fileDword(
    LM, u"SYSTEM\\CurrentControlSet\\Control\\PriorityControl", u"Win32PrioritySeparation", 0x28, 2)}};
constexpr std::array<FileValue, 1> reliabilityTimestamp{{fileDword(
    LM, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability", u"TimeStampInterval", 0, 1)}};
// Off leaves "IRPStackSize" as on set it.
constexpr std::array<FileValue, 6> lanmanServer{{
    fileDword(LM, lanmanKey, u"autodisconnect", 0xFFFFFFFFu, 0xf),
    fileDword(LM, lanmanKey, u"Size", 3, 1),
    fileDword(LM, lanmanKey, u"EnableOplocks", 0, 1),
    fileDwordKept(LM, lanmanKey, u"IRPStackSize", 0x20),
    fileDwordDeleted(LM, lanmanKey, u"SharingViolationDelay", 0),
    fileDwordDeleted(LM, lanmanKey, u"SharingViolationRetries", 0),
}};
constexpr std::array<FileValue, 2> mouseInputDelay{{
    fileDword(LM, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad", u"AAPThreshold", 10, 0),
    fileDword(LM, regkeys::memoryManagement, u"FeatureSettings", 1, 0),
}};

static_assert(networkTweakDefCount == networkTweakCount, "one definition per network row");

// ---- The rows -------------------------------------------------------------------------------

constexpr TweakRow rows[tweakCategoryCount][maxTweaksPerCategory] = {
    {
        // Performance
        {"Ultimate power plan", "Unlock the hidden power scheme", M, admin, BA,
         commands(powerPlanOn, powerPlanOff),
         one(contains(LM, powerSchemesKey, u"ActivePowerScheme", u"e9a42b02"))},
        {"Disable background apps", "Stop UWP apps running idle", S, user, SBA, values(backgroundApps),
         derived},
        {"Optimize visual effects", "Keep smoothing, drop the rest", S, user, BA, values(visualEffects),
         derived},
        {"Disable SysMain", "Stop Superfetch disk thrashing", M, admin, none, commands(sysMainOn, sysMainOff),
         one(dwordIs(LM, sysMainKey, u"Start", 2, 4))},
        {"Disable hibernation", "Free hiberfil.sys disk space", M, admin, none,
         commands(hibernateOn, hibernateOff), one(dwordIs(LM, powerKey, u"HibernateEnabled", 1, 0))},
        {"System responsiveness", "Prioritize foreground tasks", S, admin, SBA, values(responsiveness),
         derived},
        {"Disable power throttling", "Keep cores at full clock", M, admin, BA, values(powerThrottling),
         derived},
        {"Memory management", "Keep kernel code in RAM", S, admin, none, values(pagingExecutive), derived},
    },
    {
        // Gaming
        // A missing "AutoGameModeEnabled" reads as on.
        {"Game Mode", "Prioritize games for resources", S, user, SBA, values(gameMode),
         one(withFallback(probeOf(gameMode[0]), 1))},
        {"Fullscreen optimizations", "Disable for exclusive fullscreen", S, user, BA, values(fullscreen),
         derived},
        {"Hardware GPU scheduling", "Lower latency frame scheduling", M, admin, SBA, values(gpuScheduling),
         derived},
        {"Disable Xbox Game Bar", "Remove overlay and DVR capture", S, user, SBA, values(gameBar), derived},
        // Read from "MouseSpeed", the first of the three values written.
        {"Raw mouse input", "Turn off pointer acceleration", S, user, SBA, values(rawMouse),
         one(probeOf(rawMouse[0]))},
        {"Timer resolution 0.5 ms", "Tighter frame pacing", S, admin, BA, values(timerResolution), derived},
        {"High CPU priority", "Boost the active game process", S, admin, A, values(cpuPriority), derived},
        {"Disable Nagle's algorithm", "Send packets immediately", M, admin, A,
         network(1, networkTweakDefs[1]), derived},
    },
    {
        // Privacy
        {"Disable telemetry", "Stop diagnostic data uploads", S, admin, SBA, values(telemetry), derived},
        {"Disable activity history", "Do not log your timeline", S, admin, SBA, values(activityHistory),
         derived},
        {"Disable advertising ID", "No personalized ad tracking", S, user, SBA, values(advertisingId),
         derived},
        {"Disable location tracking", "Block system-wide location", M, user, A, values(location), derived},
        {"Disable Cortana", "Turn off the voice assistant", S, admin, A, values(cortana), derived},
        {"Block feedback requests", "Never ask for feedback", S, user, SBA, values(feedback), derived},
        {"Tailored experiences", "Disable usage-based tips", S, user, SBA, values(tailored), derived},
        {"Disable error reporting", "Do not send crash reports", M, admin, none, values(errorReporting),
         derived},
    },
    {
        // Visual
        // Read from "MinAnimate", the first of the two values written.
        {"Disable animations", "Instant window transitions", S, user, A, values(animations),
         one(probeOf(animations[0]))},
        {"Disable transparency", "Solid taskbar and menus", S, user, A, values(transparency), derived},
        {"Classic context menu", "Full right-click menu", S, user, SBA, values(classicMenu), derived},
        {"Show file extensions", "Always show .exe, .txt, ...", S, user, SBA, values(fileExtensions),
         derived},
        {"Show hidden files", "Reveal hidden folders", S, user, none, values(hiddenFiles), derived},
        {"Hide taskbar search", "Reclaim taskbar space", S, user, none, values(taskbarSearch), derived},
        {"Disable lock screen tips", "Clean lock screen", S, user, SBA, values(lockScreenTips), derived},
        {"Disable startup delay", "Launch startup apps instantly", S, user, BA, values(startupDelay),
         derived},
    },
    {
        // Games
        {"Game task priority", "GPU 8 / CPU 6 / high scheduling", S, admin, BA, registryFile(gameTask),
         both(withFallback(probeOf(gameTask[0]), 0), withFallback(probeOf(gameTask[1]), 0))},
        // Read from "GameDVR_FSEBehaviorMode", shared with Gaming 1.
        {"Disable Game DVR", "Turn off recording and FSE mode", S, admin, BA, registryFile(gameDvr),
         one(probeOf(gameDvr[1]))},
        {"Games clock rate", "10000 ticks, no background cap", S, admin, BA, registryFile(gamesClockRate),
         gamesClockRateProbe},
        {"Per-core GPU DPC", "Spread driver DPCs across cores", M, admin, A, registryFile(perCoreDpc),
         derived},
        {"NVIDIA thread priority", "Raise nvlddmkm to priority 31", M, admin, A,
         registryFile(nvidiaThreadPriority), derived},
        {"Disable paging executive", "Keep kernel code in physical RAM", S, admin, A,
         registryFile(pagingExecutiveFile), derived},
        {"Large system cache", "Desktop use: may hurt performance", R, admin, none,
         registryFile(largeSystemCache), derived},
        {"IO page lock limit", "Legacy value, little effect today", M, admin, none,
         registryFile(ioPageLockLimit), derived},
    },
    {
        // FiveM
        {"FiveM task boost", "Full game task profile for FiveM", S, admin, A, registryFile(fiveMTaskBoost),
         gamesClockRateProbe},
        {"System responsiveness 0", "Give 100% of CPU to foreground", S, admin, A,
         registryFile(responsivenessZero), derived},
        {"Network throttling off", "Remove the 10 packet/ms cap", S, admin, A,
         registryFile(networkThrottlingOff), derived},
        {"Menu show delay 0", "Instant menus, no fade-in wait", S, user, A, registryFile(menuShowDelay),
         derived},
        {"Fast app termination", "Shorter hung-app timeouts", M, user, A, registryFile(fastTermination),
         derived},
        {"Low level hooks timeout", "1000 ms instead of 5000 ms", M, user, A, registryFile(hooksTimeout),
         derived},
        {"Service kill timeout", "Shut services down faster", M, admin, A, registryFile(serviceKillTimeout),
         derived},
        {"Disable full window drag", "Lighter drag + longer focus lock", S, user, none,
         registryFile(fullWindowDrag), derived},
    },
    {
        // Delay
        {"Global timer resolution", "Honour 0.5 ms timer requests", S, admin, BA, registryFile(globalTimer),
         derived},
        // A missing "DpcWatchdogProfileOffset" reads as off.
        {"DPC watchdog offset", "Relax the DPC watchdog profile", M, admin, A, registryFile(dpcWatchdog),
         one(withFallback(probeOf(dpcWatchdog[0]), 1))},
        {"Exception chain validation", "Skip SEHOP checks (lowers security)", R, admin, none,
         registryFile(exceptionChain), derived},
        {"Disable interrupt steering", "Keep interrupts on their core", M, admin, A,
         registryFile(interruptSteering), derived},
        {"Win32 priority separation", "0x28 - short, fixed quantums", S, admin, BA,
         registryFile(prioritySeparation), derived},
        {"Reliability timestamp 0", "Stop reliability sampling writes", S, admin, A,
         registryFile(reliabilityTimestamp), derived},
        // Read from "SharingViolationDelay"; missing reads as off.
        {"LanmanServer delay fix", "No sharing-violation wait", M, admin, none, registryFile(lanmanServer),
         one(withFallback(probeOf(lanmanServer[4]), 1))},
        {"Mouse input delay fix", "AAP threshold + feature settings", M, admin, A,
         registryFile(mouseInputDelay), derived},
    },
};

constexpr TweakRow networkRows[networkTweakCount] = {
    {"TCP auto-tuning", "Optimal receive window scaling", S, user, none, network(0, networkTweakDefs[0]),
     derived},
    {"Disable Nagle's algorithm", "Lower latency for small packets", S, user, none,
     network(1, networkTweakDefs[1]), derived},
    {"Network throttling index", "Remove multimedia throttling", S, user, none,
     network(2, networkTweakDefs[2]), derived},
    {"QoS packet scheduler", "Reserve no bandwidth for QoS", S, user, none, network(3, networkTweakDefs[3]),
     derived},
    {"Large send offload", "Disable LSO on adapters", S, user, none, network(4, networkTweakDefs[4]),
     derived},
    {"Interrupt moderation", "Faster packet processing", S, user, none, network(5, networkTweakDefs[5]),
     derived},
};

constexpr TweakProbe probeOfRow(const TweakRow& row) {
    return row.probe.count > 0 ? row.probe : derivedProbe(row.action);
}

// Every row's probe, worked out once at compile time.
struct Probes {
    TweakProbe grid[tweakCategoryCount][maxTweaksPerCategory];
    TweakProbe network[networkTweakCount];
};

constexpr Probes probes = [] {
    Probes all{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i) all.grid[c][i] = probeOfRow(rows[c][i]);
    for (int i = 0; i < networkTweakCount; ++i) all.network[i] = probeOfRow(networkRows[i]);
    return all;
}();

// Every row can be read back, and a network row's index is its place in the list.
constexpr bool everyRowHasAProbe = [] {
    for (const auto& category : probes.grid)
        for (const TweakProbe& p : category)
            if (p.count < 1) return false;
    for (int i = 0; i < networkTweakCount; ++i)
        if (probes.network[i].count < 1 || networkRows[i].action.networkIndex != i) return false;
    return true;
}();
static_assert(everyRowHasAProbe, "a row without a probe: give it one");

} // namespace

const TweakRow* tweakRow(int category, int index) noexcept {
    if (category == networkCategory)
        return index >= 0 && index < networkTweakCount ? &networkRows[index] : nullptr;
    if (category < 0 || category >= tweakCategoryCount || index < 0 || index >= maxTweaksPerCategory)
        return nullptr;
    return &rows[category][index];
}

const TweakProbe* rowProbe(int category, int index) noexcept {
    if (tweakRow(category, index) == nullptr) return nullptr;
    if (category == networkCategory) return &probes.network[index];
    return &probes.grid[category][index];
}

} // namespace tweakrows
