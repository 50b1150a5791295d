// The DNS provider table, the recognition of the current provider from an adapter's NameServer
// value, and the netsh and PowerShell command lines that change DNS. Portable; the Windows side
// finds the adapters and runs the commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int dnsProviderCount = 4;
inline constexpr unsigned long dnsOverHttpsLimitMs = 30000;

// Index 0 is Automatic (addresses from DHCP, no DNS over HTTPS): its addresses and template are
// empty.
struct DnsProvider {
    const wchar_t* name;
    const wchar_t* primary;
    const wchar_t* secondary;
    const wchar_t* dohTemplate;
};

// The provider at index 0..3; null for any other index.
const DnsProvider* dnsProvider(int index) noexcept;

// The provider index a NameServer value stands for: 1, 2 or 3 when it begins with the primary
// address of Cloudflare, Google or Quad9 (first seven characters); 0 otherwise, also when empty.
int detectDnsProvider(std::wstring_view nameServer) noexcept;

// Four dot-separated decimal numbers of 0..255 without leading zeros, as the system's IPv4
// parser accepts them.
bool isIPv4Address(std::wstring_view text) noexcept;

// The commands that apply a provider to one connection, in order: index 0 sets DHCP (one
// command), 1..3 set the primary and add the secondary at index 2. Empty for another index or a
// connection name that cannot stand inside double quotes.
std::vector<std::wstring> dnsProviderCommands(int index, std::wstring_view connectionName);

// "netsh interface ipv4 set dns name="C" static ADDRESS"; empty when the name is not safe.
std::wstring setStaticDnsCommand(std::wstring_view connectionName, std::wstring_view address);
// "netsh interface ipv4 add dns name="C" ADDRESS index=2"; empty when the name is not safe.
std::wstring addSecondaryDnsCommand(std::wstring_view connectionName, std::wstring_view address);

// The commands of a custom DNS change for one connection: the set command for the primary, then
// the add command when the secondary is a usable address. Empty when the primary is not an IPv4
// address or the name is not safe. The add command runs only after the set command succeeded.
std::vector<std::wstring> customDnsCommands(std::wstring_view connectionName, std::wstring_view primary,
                                            std::wstring_view secondary);

// One PowerShell command line that adds (enable) or removes the DNS over HTTPS server entries of
// the provider's two addresses; empty for an index other than 1..3.
std::wstring dnsOverHttpsCommand(int index, bool enable);
