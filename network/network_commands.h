// How a network tweak is written, as data (the six definitions are part of the tweak rows in
// tweaks/tweak_rows.cpp), the netsh and PowerShell command lines and the keys built from adapter
// names. Portable; the Windows engine in network_tweaks_win32.cpp walks the definitions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr unsigned long netshLimitMs = 15000;
inline constexpr unsigned long powerShellLimitMs = 40000;

// The keys the network tweaks write (the tweak rows name them too).
inline constexpr const char16_t* tcpipParametersKey =
    u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
inline constexpr const char16_t* systemProfileKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";

inline constexpr const wchar_t* adapterClassKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}";
inline constexpr const wchar_t* networkConnectionsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

enum class NetworkTweakKind : std::uint8_t {
    Command,         // a netsh command; no probe, reads as on
    NoDelay,         // two global DWORDs, then the same two under the active adapter's interface key
    Dword,           // one HKLM DWORD
    AdapterProperty, // a PowerShell command over physical adapters, judged by reading the class key
};

// One HKLM REG_DWORD. A probe reads it with the off value as default and sees on when it
// holds the on value. Names are UTF-16 code units, like the other tweak rows.
struct NetworkDword {
    const char16_t* subKey;
    const char16_t* valueName;
    std::uint32_t onValue;
    std::uint32_t offValue;
};

struct NetworkTweakDef {
    NetworkTweakKind kind;
    NetworkDword values[2]; // valueCount of them, written in order; the first one is probed
    int valueCount;
    const char16_t* keywords[2]; // keywordCount adapter property keywords; the first one is probed
    int keywordCount;
};

inline constexpr int networkTweakDefCount = 6;
// The six network tweaks in the order of the network page (each one the action of its tweak row):
// TCP auto-tuning, Nagle's algorithm, the throttling index, the QoS scheduler's reserve, large send
// offload, interrupt moderation.
extern const NetworkTweakDef networkTweakDefs[networkTweakDefCount];

// The definition of network tweak 0..5; null for any other index.
const NetworkTweakDef* networkTweakDef(int index) noexcept;

// "netsh int tcp set global autotuninglevel=normal" (on) or "...=disabled" (off).
std::wstring tcpAutotuningCommand(bool on);

// Letters, digits and "*_.-" only, at least one character: a keyword that cannot leave the
// quoted text of the PowerShell command.
bool isSafePropertyKeyword(std::wstring_view keyword) noexcept;
// The Set-NetAdapterAdvancedProperty command for the keywords in order; empty when the list is
// empty or a keyword is not safe.
std::wstring adapterPropertyCommand(const std::vector<std::wstring>& keywords, bool enabled);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits in any case.
bool isBracedGuid(std::string_view name) noexcept;
bool isBracedGuid(std::wstring_view name) noexcept;
// The TCP/IP parameters key + "\Interfaces\" + the GUID name; empty when the name is not a
// braced GUID.
std::wstring tcpipInterfaceKey(std::wstring_view guidName);
// networkConnectionsKey + "\" + the GUID name + "\Connection"; empty when not a braced GUID.
std::wstring connectionKey(std::wstring_view guidName);

// A connection name that can stand inside double quotes on a netsh command line: 1 to 256
// characters, none of them a double quote, a percent sign or a control character.
bool isSafeConnectionName(std::wstring_view name) noexcept;

// A subkey of the adapter class that names an adapter instance: exactly four characters.
bool isAdapterInstanceName(std::wstring_view name) noexcept;
// The read-back rule of adapter properties over the texts found (one per adapter instance that
// holds the property): at least one, and every one exactly "0".
bool allPropertiesZero(const std::vector<std::wstring>& found) noexcept;
