// The registry-file texts of categories 4..6 (Games, FiveM, Delay): one per tweak and state, the
// on text of tweak t at index 2t and the off text at 2t + 1. Each is a complete REGEDIT5 file with
// single line feeds; the import adds the carriage returns.
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<const char*, 16> gamesPayloads{{
    // 0 Game task priority, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"GPU Priority\"=dword:00000008\n"
    "\"Priority\"=dword:00000006\n"
    "\"Scheduling Category\"=\"High\"\n"
    "\"SFIO Priority\"=\"High\"\n",
    // 0 Game task priority, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"GPU Priority\"=dword:00000002\n"
    "\"Priority\"=dword:00000002\n"
    "\"Scheduling Category\"=\"Medium\"\n"
    "\"SFIO Priority\"=\"Normal\"\n",
    // 1 Disable Game DVR, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\System\\GameConfigStore]\n"
    "\"GameDVR_Enabled\"=dword:00000000\n"
    "\"GameDVR_FSEBehaviorMode\"=dword:00000002\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR]\n"
    "\"AllowGameDVR\"=dword:00000000\n",
    // 1 Disable Game DVR, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\System\\GameConfigStore]\n"
    "\"GameDVR_Enabled\"=dword:00000001\n"
    "\"GameDVR_FSEBehaviorMode\"=dword:00000000\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR]\n"
    "\"AllowGameDVR\"=dword:00000001\n",
    // 2 Games clock rate, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"Affinity\"=dword:00000000\n"
    "\"Background Only\"=\"False\"\n"
    "\"Clock Rate\"=dword:00002710\n",
    // 2 Games clock rate, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"Affinity\"=dword:00000000\n"
    "\"Background Only\"=\"True\"\n"
    "\"Clock Rate\"=dword:00002710\n",
    // 3 Per-core GPU DPC, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=dword:00000001\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=dword:00000001\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=dword:00000001\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=dword:00000001\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=dword:00000001\n",
    // 3 Per-core GPU DPC, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak]\n"
    "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n",
    // 4 NVIDIA thread priority, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters]\n"
    "\"ThreadPriority\"=dword:0000001f\n",
    // 4 NVIDIA thread priority, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters]\n"
    "\"ThreadPriority\"=-\n",
    // 5 Disable paging executive, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"DisablePagingExecutive\"=dword:00000001\n",
    // 5 Disable paging executive, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"DisablePagingExecutive\"=dword:00000000\n",
    // 6 Large system cache, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"LargeSystemCache\"=dword:00000001\n",
    // 6 Large system cache, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"LargeSystemCache\"=dword:00000000\n",
    // 7 IO page lock limit, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"IoPageLockLimit\"=dword:00100000\n"
    "\"PoolUsageMaximum\"=dword:00000060\n"
    "\"SecondLevelDataCache\"=dword:00000c00\n"
    "\"SessionPoolSize\"=dword:000000c0\n"
    "\"SessionViewSize\"=dword:000000c0\n"
    "\"PagedPoolSize\"=dword:000000c0\n"
    "\"PagedPoolQuota\"=dword:00000000\n"
    "\"NonPagedPoolQuota\"=dword:00000000\n"
    "\"NonPagedPoolSize\"=dword:00000000\n"
    "\"SystemPages\"=dword:00000000\n",
    // 7 IO page lock limit, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"IoPageLockLimit\"=-\n"
    "\"PoolUsageMaximum\"=-\n"
    "\"SecondLevelDataCache\"=-\n"
    "\"SessionPoolSize\"=-\n"
    "\"SessionViewSize\"=-\n"
    "\"PagedPoolSize\"=-\n"
    "\"PagedPoolQuota\"=-\n"
    "\"NonPagedPoolQuota\"=-\n"
    "\"NonPagedPoolSize\"=-\n"
    "\"SystemPages\"=-\n",
}};

constexpr std::array<const char*, 16> fiveMPayloads{{
    // 0 FiveM task boost, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"Affinity\"=dword:00000000\n"
    "\"Background Only\"=\"False\"\n"
    "\"Clock Rate\"=dword:00002710\n"
    "\"GPU Priority\"=dword:00000008\n"
    "\"Priority\"=dword:00000006\n"
    "\"Scheduling Category\"=\"High\"\n"
    "\"SFIO Priority\"=\"High\"\n",
    // 0 FiveM task boost, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
    "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
    "\"Affinity\"=dword:00000000\n"
    "\"Background Only\"=\"True\"\n"
    "\"Clock Rate\"=dword:00002710\n"
    "\"GPU Priority\"=dword:00000002\n"
    "\"Priority\"=dword:00000002\n"
    "\"Scheduling Category\"=\"Medium\"\n"
    "\"SFIO Priority\"=\"Normal\"\n",
    // 1 System responsiveness 0, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile]\n"
    "\"SystemResponsiveness\"=dword:00000000\n",
    // 1 System responsiveness 0, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile]\n"
    "\"SystemResponsiveness\"=dword:00000014\n",
    // 2 Network throttling off, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile]\n"
    "\"NetworkThrottlingIndex\"=dword:ffffffff\n",
    // 2 Network throttling off, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile]\n"
    "\"NetworkThrottlingIndex\"=dword:0000000a\n",
    // 3 Menu show delay 0, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"MenuShowDelay\"=\"0\"\n",
    // 3 Menu show delay 0, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"MenuShowDelay\"=\"400\"\n",
    // 4 Fast app termination, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"AutoEndTasks\"=\"1\"\n"
    "\"HungAppTimeout\"=\"4000\"\n"
    "\"WaitToKillAppTimeout\"=\"5000\"\n",
    // 4 Fast app termination, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"AutoEndTasks\"=\"0\"\n"
    "\"HungAppTimeout\"=\"5000\"\n"
    "\"WaitToKillAppTimeout\"=\"20000\"\n",
    // 5 Low level hooks timeout, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"LowLevelHooksTimeout\"=\"1000\"\n",
    // 5 Low level hooks timeout, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"LowLevelHooksTimeout\"=\"5000\"\n",
    // 6 Service kill timeout, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"WaitToKillServiceTimeout\"=\"1000\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control]\n"
    "\"WaitToKillServiceTimeout\"=\"2000\"\n",
    // 6 Service kill timeout, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"WaitToKillServiceTimeout\"=\"5000\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control]\n"
    "\"WaitToKillServiceTimeout\"=\"5000\"\n",
    // 7 Disable full window drag, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"DragFullWindows\"=\"0\"\n"
    "\"ForegroundLockTimeout\"=\"150000\"\n",
    // 7 Disable full window drag, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"DragFullWindows\"=\"1\"\n"
    "\"ForegroundLockTimeout\"=\"200000\"\n",
}};

constexpr std::array<const char*, 16> delayPayloads{{
    // 0 Global timer resolution, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"GlobalTimerResolutionRequests\"=dword:00000001\n",
    // 0 Global timer resolution, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"GlobalTimerResolutionRequests\"=dword:00000000\n",
    // 1 DPC watchdog offset, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"DpcWatchdogProfileOffset\"=dword:00000000\n"
    "\"SeTokenSingletonAttributesConfig\"=dword:00000003\n",
    // 1 DPC watchdog offset, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"DpcWatchdogProfileOffset\"=-\n"
    "\"SeTokenSingletonAttributesConfig\"=-\n",
    // 2 Exception chain validation, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"DisableExceptionChainValidation\"=dword:00000001\n"
    "\"KernelSEHOPEnabled\"=dword:00000000\n",
    // 2 Exception chain validation, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"DisableExceptionChainValidation\"=dword:00000000\n"
    "\"KernelSEHOPEnabled\"=dword:00000001\n",
    // 3 Disable interrupt steering, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"InterruptSteeringDisabled\"=dword:00000001\n"
    "\"obcaseinsensitive\"=dword:00000001\n",
    // 3 Disable interrupt steering, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
    "\"InterruptSteeringDisabled\"=dword:00000000\n",
    // 4 Win32 priority separation, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl]\n"
    "\"Win32PrioritySeparation\"=dword:00000028\n",
    // 4 Win32 priority separation, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl]\n"
    "\"Win32PrioritySeparation\"=dword:00000002\n",
    // 5 Reliability timestamp 0, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability]\n"
    "\"TimeStampInterval\"=dword:00000000\n",
    // 5 Reliability timestamp 0, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reliability]\n"
    "\"TimeStampInterval\"=dword:00000001\n",
    // 6 LanmanServer delay fix, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters]\n"
    "\"autodisconnect\"=dword:ffffffff\n"
    "\"Size\"=dword:00000003\n"
    "\"EnableOplocks\"=dword:00000000\n"
    "\"IRPStackSize\"=dword:00000020\n"
    "\"SharingViolationDelay\"=dword:00000000\n"
    "\"SharingViolationRetries\"=dword:00000000\n",
    // 6 LanmanServer delay fix, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\LanmanServer\\Parameters]\n"
    "\"autodisconnect\"=dword:0000000f\n"
    "\"Size\"=dword:00000001\n"
    "\"EnableOplocks\"=dword:00000001\n"
    "\"SharingViolationDelay\"=-\n"
    "\"SharingViolationRetries\"=-\n",
    // 7 Mouse input delay fix, on
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad]\n"
    "\"AAPThreshold\"=dword:0000000a\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"FeatureSettings\"=dword:00000001\n",
    // 7 Mouse input delay fix, off
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad]\n"
    "\"AAPThreshold\"=dword:00000000\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management]\n"
    "\"FeatureSettings\"=dword:00000000\n",
}};

} // namespace

const char* regPayload(int category, int index, bool on) noexcept {
    if (index < 0 || index > 7) return nullptr;
    const std::size_t slot = static_cast<std::size_t>(2 * index + (on ? 0 : 1));
    switch (category) {
    case 4:
        return gamesPayloads[slot];
    case 5:
        return fiveMPayloads[slot];
    case 6:
        return delayPayloads[slot];
    default:
        return nullptr;
    }
}

std::string joinRegPayloads(const char* const* payloads, int count) {
    std::string joined(tweaktable::joinedRegHeader);
    for (int i = 0; payloads != nullptr && i < count; ++i) {
        const char* payload = payloads[i];
        if (payload == nullptr) continue;
        const char* body = std::strchr(payload, '\n');
        joined += body != nullptr ? body + 1 : payload;
        joined += '\n';
    }
    return joined;
}
