#include "tweaks/catalogue.h"

#include "ui/strings.h"
#include "ui/toasts.h"

namespace {

// Per tweak: name, description, risk. The administrator bits and presets are masks below.
struct TweakRow {
    const char* name;
    const char* description;
    RiskLevel risk;
};

constexpr RiskLevel S = RiskLevel::Safe;
constexpr RiskLevel M = RiskLevel::Moderate;
constexpr RiskLevel R = RiskLevel::Risky;

constexpr TweakRow tweakRows[tweakCategoryCount][maxTweaksPerCategory] = {
    {
        // Performance
        {"Ultimate power plan", "Unlock the hidden power scheme", M},
        {"Disable background apps", "Stop UWP apps running idle", S},
        {"Optimize visual effects", "Keep smoothing, drop the rest", S},
        {"Disable SysMain", "Stop Superfetch disk thrashing", M},
        {"Disable hibernation", "Free hiberfil.sys disk space", M},
        {"System responsiveness", "Prioritize foreground tasks", S},
        {"Disable power throttling", "Keep cores at full clock", M},
        {"Memory management", "Keep kernel code in RAM", S},
    },
    {
        // Gaming
        {"Game Mode", "Prioritize games for resources", S},
        {"Fullscreen optimizations", "Disable for exclusive fullscreen", S},
        {"Hardware GPU scheduling", "Lower latency frame scheduling", M},
        {"Disable Xbox Game Bar", "Remove overlay and DVR capture", S},
        {"Raw mouse input", "Turn off pointer acceleration", S},
        {"Timer resolution 0.5 ms", "Tighter frame pacing", S},
        {"High CPU priority", "Boost the active game process", S},
        {"Disable Nagle's algorithm", "Send packets immediately", M},
    },
    {
        // Privacy
        {"Disable telemetry", "Stop diagnostic data uploads", S},
        {"Disable activity history", "Do not log your timeline", S},
        {"Disable advertising ID", "No personalized ad tracking", S},
        {"Disable location tracking", "Block system-wide location", M},
        {"Disable Cortana", "Turn off the voice assistant", S},
        {"Block feedback requests", "Never ask for feedback", S},
        {"Tailored experiences", "Disable usage-based tips", S},
        {"Disable error reporting", "Do not send crash reports", M},
    },
    {
        // Visual
        {"Disable animations", "Instant window transitions", S},
        {"Disable transparency", "Solid taskbar and menus", S},
        {"Classic context menu", "Full right-click menu", S},
        {"Show file extensions", "Always show .exe, .txt, ...", S},
        {"Show hidden files", "Reveal hidden folders", S},
        {"Hide taskbar search", "Reclaim taskbar space", S},
        {"Disable lock screen tips", "Clean lock screen", S},
        {"Disable startup delay", "Launch startup apps instantly", S},
    },
    {
        // Games
        {"Game task priority", "GPU 8 / CPU 6 / high scheduling", S},
        {"Disable Game DVR", "Turn off recording and FSE mode", S},
        {"Games clock rate", "10000 ticks, no background cap", S},
        {"Per-core GPU DPC", "Spread driver DPCs across cores", M},
        {"NVIDIA thread priority", "Raise nvlddmkm to priority 31", M},
        {"Disable paging executive", "Keep kernel code in physical RAM", S},
        {"Large system cache", "Desktop use: may hurt performance", R},
        {"IO page lock limit", "Legacy value, little effect today", M},
    },
    {
        // FiveM
        {"FiveM task boost", "Full game task profile for FiveM", S},
        {"System responsiveness 0", "Give 100% of CPU to foreground", S},
        {"Network throttling off", "Remove the 10 packet/ms cap", S},
        {"Menu show delay 0", "Instant menus, no fade-in wait", S},
        {"Fast app termination", "Shorter hung-app timeouts", M},
        {"Low level hooks timeout", "1000 ms instead of 5000 ms", M},
        {"Service kill timeout", "Shut services down faster", M},
        {"Disable full window drag", "Lighter drag + longer focus lock", S},
    },
    {
        // Delay
        {"Global timer resolution", "Honour 0.5 ms timer requests", S},
        {"DPC watchdog offset", "Relax the DPC watchdog profile", M},
        {"Exception chain validation", "Skip SEHOP checks (lowers security)", R},
        {"Disable interrupt steering", "Keep interrupts on their core", M},
        {"Win32 priority separation", "0x28 - short, fixed quantums", S},
        {"Reliability timestamp 0", "Stop reliability sampling writes", S},
        {"LanmanServer delay fix", "No sharing-violation wait", M},
        {"Mouse input delay fix", "AAP threshold + feature settings", M},
    },
};

constexpr unsigned adminMasks[tweakCategoryCount] = {0xF9, 0xE4, 0x93, 0x00, 0xFF, 0x47, 0xFF};

constexpr unsigned presetMasks[3][tweakCategoryCount] = {
    {0x22, 0x1D, 0x67, 0x4C, 0x00, 0x00, 0x00}, // Safe
    {0x67, 0x3F, 0x67, 0xCC, 0x07, 0x00, 0x11}, // Balanced
    {0x67, 0xFF, 0x7F, 0xCF, 0x3F, 0x7F, 0xBB}, // Aggressive
};

constexpr const char* logNames[tweakCategoryCount] = {"Performance", "Gaming", "Privacy", "Visual",
                                                      "Games",       "FiveM",  "Delay"};

constexpr int presetStringIds[3] = {187, 188, 189};
constexpr int presetLoadedStringId = 190;
constexpr float presetToastSeconds = 3.6f;

bool validTweak(int category, int index) noexcept {
    return index >= 0 && index < tweakCount(category);
}

} // namespace

TweakCatalogue tweakCatalogue = [] {
    TweakCatalogue lists{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            lists[c][i] = {tweakRows[c][i].name, tweakRows[c][i].description, false};
    return lists;
}();

NetworkTweakList networkTweakList = {{
    {"TCP auto-tuning", "Optimal receive window scaling", false},
    {"Disable Nagle's algorithm", "Lower latency for small packets", false},
    {"Network throttling index", "Remove multimedia throttling", false},
    {"QoS packet scheduler", "Reserve no bandwidth for QoS", false},
    {"Large send offload", "Disable LSO on adapters", false},
    {"Interrupt moderation", "Faster packet processing", false},
}};

bool applyAllPending = false;

int tweakCount(int category) noexcept {
    if (category >= 0 && category < tweakCategoryCount) return maxTweaksPerCategory;
    if (category == networkCategory) return networkTweakCount;
    return 0;
}

TweakEntry& tweak(int category, int index) noexcept {
    if (category == networkCategory) return networkTweakList[static_cast<unsigned>(index)];
    return tweakCatalogue[static_cast<unsigned>(category)][static_cast<unsigned>(index)];
}

RiskLevel riskOf(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount || !validTweak(category, index))
        return RiskLevel::Safe; // the network list has no risk level
    return tweakRows[category][index].risk;
}

bool needsAdmin(int category, int index) noexcept {
    if (category < 0 || category >= tweakCategoryCount || !validTweak(category, index)) return false;
    return ((adminMasks[category] >> index) & 1u) != 0;
}

const char* categoryLogName(int category) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return "";
    return logNames[category];
}

int categoryStringId(int category) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return -1;
    return 88 + category;
}

bool isRegFileCategory(int category) noexcept {
    return category >= 4 && category <= 6;
}

int countOn() noexcept {
    int count = 0;
    for (const auto& list : tweakCatalogue)
        for (const TweakEntry& entry : list) count += entry.on ? 1 : 0;
    return count;
}

unsigned presetMask(TweakPreset preset, int category) noexcept {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 2 || category < 0 || category >= tweakCategoryCount) return 0;
    return presetMasks[p][category];
}

void loadPreset(TweakPreset preset) {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 2) return;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const unsigned mask = presetMask(preset, c);
        for (int i = 0; i < maxTweaksPerCategory; ++i) tweakCatalogue[c][i].on = ((mask >> i) & 1u) != 0;
    }
    applyAllPending = true;
    pushToast(toastInformation, uiText(presetStringIds[p]), uiText(presetLoadedStringId), presetToastSeconds);
}
