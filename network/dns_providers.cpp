/*
 * Turns a provider index or typed addresses into the netsh and PowerShell command lines that
 * change DNS, and recognises a provider from an adapter's server list. Nothing is run here: the
 * caller gets text and executes it in the order given. Each netsh builder checks the connection
 * name with isSafeConnectionName before putting it between quotes. An empty result means that the
 * input was refused and there is nothing to run.
 */
#include "network/dns_providers.h"

#include "network/network_commands.h"

#include <initializer_list>

namespace {

// The row number is the index callers pass and the provider number kept in the DNS memory file, so
// reordering rows changes what a saved entry refers to. Raising dnsProviderCount without adding a
// row would leave null pointers in the new one.
constexpr DnsProvider providers[dnsProviderCount] = {
    {L"Automatic", L"", L"", L""},
    {L"Cloudflare", L"1.1.1.1", L"1.0.0.1", L"https://cloudflare-dns.com/dns-query"},
    {L"Google", L"8.8.8.8", L"8.8.4.4", L"https://dns.google/dns-query"},
    {L"Quad9", L"9.9.9.9", L"149.112.112.112", L"https://dns.quad9.net/dns-query"},
};

// Adds the quotes without escaping anything inside, so the name must have been checked first.
std::wstring quoted(std::wstring_view name) {
    std::wstring text = L"\"";
    text += name;
    text += L'"';
    return text;
}

} // namespace

const DnsProvider* dnsProvider(int index) noexcept {
    if (index < 0 || index >= dnsProviderCount) return nullptr;
    return &providers[index];
}

int detectDnsProvider(std::wstring_view nameServer) noexcept {
    for (int index = 1; index < dnsProviderCount; ++index)
        if (nameServer.substr(0, 7) == std::wstring_view(providers[index].primary)) return index;
    return 0;
}

bool isIPv4Address(std::wstring_view text) noexcept {
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
            if (digits == 1 && value == 0) return false; // leading zero
            value = value * 10 + (text[pos] - L'0');
            // Checked after each digit, so value never exceeds 2559 (255 followed by a 9) and
            // cannot overflow on a long run of digits.
            if (value > 255) return false;
            ++digits;
            ++pos;
        }
        // Catches empty text, two dots in a row as in "1..2", and a dot at the end as in "1.2.3.".
        if (digits == 0) return false;
        ++parts;
        if (pos == text.size()) return parts == 4;
        if (text[pos] != L'.' || parts == 4) return false;
        ++pos;
    }
}

// The address is appended unquoted and unchecked, so callers pass a table entry or one that
// isIPv4Address accepted.
std::wstring setStaticDnsCommand(std::wstring_view connectionName, std::wstring_view address) {
    if (!isSafeConnectionName(connectionName)) return {};
    return L"netsh interface ipv4 set dns name=" + quoted(connectionName) + L" static " +
           std::wstring(address);
}

std::wstring addSecondaryDnsCommand(std::wstring_view connectionName, std::wstring_view address) {
    if (!isSafeConnectionName(connectionName)) return {};
    return L"netsh interface ipv4 add dns name=" + quoted(connectionName) + L" " + std::wstring(address) +
           L" index=2";
}

std::vector<std::wstring> dnsProviderCommands(int index, std::wstring_view connectionName) {
    const DnsProvider* provider = dnsProvider(index);
    if (provider == nullptr || !isSafeConnectionName(connectionName)) return {};
    if (index == 0) return {L"netsh interface ipv4 set dns name=" + quoted(connectionName) + L" source=dhcp"};
    // The order matters: "set" replaces the connection's server list, and "add" then places the
    // secondary second in it.
    return {setStaticDnsCommand(connectionName, provider->primary),
            addSecondaryDnsCommand(connectionName, provider->secondary)};
}

std::vector<std::wstring> customDnsCommands(std::wstring_view connectionName, std::wstring_view primary,
                                            std::wstring_view secondary) {
    if (!isIPv4Address(primary) || !isSafeConnectionName(connectionName)) return {};
    std::vector<std::wstring> commands{setStaticDnsCommand(connectionName, primary)};
    // A secondary that is not an address is dropped without failing the change; the primary alone
    // is still set.
    if (isIPv4Address(secondary)) commands.push_back(addSecondaryDnsCommand(connectionName, secondary));
    return commands;
}

std::wstring dnsOverHttpsCommand(int index, bool enable) {
    if (index < 1 || index >= dnsProviderCount) return {};
    const DnsProvider& provider = providers[index];
    std::wstring command = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"";
    // Both addresses go into one command line as separate statements. SilentlyContinue lets the
    // second one run when the first reports an error, for instance because its entry already
    // exists.
    for (const wchar_t* address : {provider.primary, provider.secondary}) {
        if (enable) {
            command += L"Add-DnsClientDohServerAddress -ServerAddress '";
            command += address;
            command += L"' -DohTemplate '";
            command += provider.dohTemplate;
            command += L"' -AllowFallbackToUdp $false -AutoUpgrade $true -ErrorAction SilentlyContinue; ";
        } else {
            command += L"Remove-DnsClientDohServerAddress -ServerAddress '";
            command += address;
            command += L"' -ErrorAction SilentlyContinue; ";
        }
    }
    // Closes the double quote opened before the loop; the values inside stand in single quotes so
    // that they do not end it early.
    command += L'"';
    return command;
}
