// The network tweak definitions and the command lines and keys built for them.
#include "network/network_commands.h"

namespace {

bool isHexDigit(char32_t c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Char> bool bracedGuidShape(std::basic_string_view<Char> name) noexcept {
    // {8-4-4-4-12}
    if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        // Offsets count the opening brace: digits fill 1 to 8, the first dash is at 9, digits fill
        // 10 to 13 and the next dash is at 14. The last twelve digits run from 25 to 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // A negative char becomes a very large value here and so fails the digit ranges.
        const auto c = static_cast<char32_t>(name[i]);
        if (dash ? c != '-' : !isHexDigit(c)) return false;
    }
    return true;
}

} // namespace

// A row's position is its tweak index, so moving a row changes what an index reaches. The counts
// must match the filled slots: the first row has 0 and 0, the large send offload row has no values
// and 2 keywords.
constexpr NetworkTweakDef networkTweakDefs[networkTweakDefCount] = {
    {NetworkTweakKind::Command, {}, 0, {}, 0},
    {NetworkTweakKind::NoDelay,
     {{tcpipParametersKey, u"TcpNoDelay", 1, 0}, {tcpipParametersKey, u"TcpAckFrequency", 1, 2}},
     2,
     {},
     0},
    {NetworkTweakKind::Dword, {{systemProfileKey, u"NetworkThrottlingIndex", 0xFFFFFFFFu, 10}}, 1, {}, 0},
    {NetworkTweakKind::Dword,
     {{u"SOFTWARE\\Policies\\Microsoft\\Windows\\Psched", u"NonBestEffortLimit", 0, 20}},
     1,
     {},
     0},
    {NetworkTweakKind::AdapterProperty, {}, 0, {u"*LsoV2IPv4", u"*LsoV2IPv6"}, 2},
    {NetworkTweakKind::AdapterProperty, {}, 0, {u"*InterruptModeration"}, 1},
};

const NetworkTweakDef* networkTweakDef(int index) noexcept {
    return index >= 0 && index < networkTweakDefCount ? &networkTweakDefs[index] : nullptr;
}

std::wstring tcpAutotuningCommand(bool on) {
    return std::wstring(L"netsh int tcp set global autotuninglevel=") + (on ? L"normal" : L"disabled");
}

bool isSafePropertyKeyword(std::wstring_view keyword) noexcept {
    if (keyword.empty()) return false;
    for (const wchar_t c : keyword) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'*' || c == L'_' || c == L'.' || c == L'-';
        if (!ok) return false;
    }
    return true;
}

// `enabled` picks the property's value, 1 or 0, not the state of a tweak; allPropertiesZero
// recognises the state written with false.
std::wstring adapterPropertyCommand(const std::vector<std::wstring>& keywords, bool enabled) {
    if (keywords.empty()) return {};
    std::wstring command = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetAdapter "
                           L"-Physical | ForEach-Object { ";
    for (const std::wstring& keyword : keywords) {
        // One bad keyword drops the whole command, with the parts already built for the keywords
        // before it, so a caller never gets a partial one.
        if (!isSafePropertyKeyword(keyword)) return {};
        command += L"Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '";
        command += keyword;
        command += enabled ? L"' -RegistryValue 1" : L"' -RegistryValue 0";
        // An adapter without this property fails quietly and the loop goes on to the next keyword
        // and adapter.
        command += L" -ErrorAction SilentlyContinue; ";
    }
    command += L"}\"";
    return command;
}

bool isBracedGuid(std::string_view name) noexcept {
    return bracedGuidShape(name);
}

bool isBracedGuid(std::wstring_view name) noexcept {
    return bracedGuidShape(name);
}

std::wstring tcpipInterfaceKey(std::wstring_view guidName) {
    if (!isBracedGuid(guidName)) return {};
    // The key is plain ASCII, so copying it unit by unit from char16_t to wchar_t is exact
    // whatever the width of wchar_t.
    const std::u16string_view parameters = tcpipParametersKey;
    return std::wstring(parameters.begin(), parameters.end()) + L"\\Interfaces\\" + std::wstring(guidName);
}

std::wstring connectionKey(std::wstring_view guidName) {
    if (!isBracedGuid(guidName)) return {};
    return std::wstring(networkConnectionsKey) + L"\\" + std::wstring(guidName) + L"\\Connection";
}

bool isSafeConnectionName(std::wstring_view name) noexcept {
    if (name.empty() || name.size() > 256) return false;
    for (const wchar_t c : name)
        if (c == L'"' || c == L'%' || static_cast<std::uint32_t>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool isAdapterInstanceName(std::wstring_view name) noexcept {
    // Instances are numbered like 0000 and 0001; a longer subkey such as Properties is ruled out
    // by its length.
    return name.size() == 4;
}

bool allPropertiesZero(const std::vector<std::wstring>& found) noexcept {
    // The loop below would pass an empty list, and a property found on no adapter would then read
    // as zero.
    if (found.empty()) return false;
    // The comparison is on text, so "00" or an empty string fails as "1" does.
    for (const std::wstring& text : found)
        if (text != L"0") return false;
    return true;
}
