// The DNS configuration the program found before it first changed it: per adapter its static
// servers in order, or DHCP, and per DNS over HTTPS provider the switch's state before its first
// change. The network page's changes add to it, "Restore original values" and --restore put it
// back and forget it.
//
// The record, its file text and the commands that put it back are portable (dns_memory.cpp); the
// Windows side (dns_memory_win32.cpp) reads the adapters' configuration, keeps the file in the
// data folder and runs the commands through runNetworkCommand.
//
// The file may be read by an elevated process, and another program of the same user can write
// the data folder: it is read only as a plain file of at most dnsMemoryLimitBytes, parsed
// strictly (anything unexpected rejects the whole file), every address must be an IPv4 or IPv6
// literal and every adapter a braced GUID that the machine lists, and the connection name in the
// commands comes from the machine, never from the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace network {

inline constexpr std::size_t dnsMemoryLimitBytes = 16384;
inline constexpr std::size_t maxRememberedAdapters = 32;
inline constexpr std::size_t maxRememberedServers = 8;
// The first line of the file.
inline constexpr std::string_view dnsMemoryHeader = "varnhold-dns-original 1";

// One adapter as it was: DHCP, or its static servers in order.
struct AdapterDns {
    std::string guid; // the adapter's braced GUID name
    bool dhcp = true;
    std::vector<std::string> servers; // empty for DHCP
    bool operator==(const AdapterDns&) const = default;
};

// The DNS over HTTPS switch of provider 1..3 before its first change.
struct DohOriginal {
    int provider = 1;
    bool on = false;
    bool operator==(const DohOriginal&) const = default;
};

struct DnsMemory {
    std::vector<AdapterDns> adapters; // at most one per GUID (compared without case)
    std::vector<DohOriginal> doh;     // at most one per provider
    bool empty() const noexcept { return adapters.empty() && doh.empty(); }
    const AdapterDns* adapter(std::string_view guid) const noexcept;
    const DohOriginal* dohOf(int provider) const noexcept;
    bool operator==(const DnsMemory&) const = default;
};

// Literals as the system's parsers take them: IPv4 as isIPv4Address; IPv6 as eight groups of one
// to four hexadecimal digits separated by colons, one "::" standing for one or more zero groups,
// optionally ending in a dotted IPv4 address; no zone, no brackets, no prefix length.
bool isIPv4Literal(std::string_view text) noexcept;
bool isIPv6Literal(std::string_view text) noexcept;
bool isIpLiteral(std::string_view text) noexcept;

// The servers of an adapter's NameServer value (separated by commas or spaces, as Windows writes
// it): an empty value means DHCP. Nothing when an entry is not an address or there are more than
// maxRememberedServers of them.
std::optional<AdapterDns> adapterDnsFromNameServer(std::string_view guid, std::string_view nameServer);

// The file's text: the header, then one line per adapter ("adapter {GUID} dhcp" or
// "adapter {GUID} static A B ..."), then one per provider ("doh N on" / "doh N off"), each ending
// in "\n".
std::string formatDnsMemory(const DnsMemory& memory);
// The text back; nothing when it is not exactly such a text within the limits (size, counts, a
// repeated adapter or provider, an address that is not a literal, a GUID that is not braced).
std::optional<DnsMemory> parseDnsMemory(std::string_view text);

// The commands that put one adapter's configuration back on its connection, in order: for DHCP
// "netsh interface ipv4 set dns name="C" source=dhcp"; for static servers, per address family
// (IPv4 first) in the list's order, "netsh interface ipvN set dns name="C" static A" for the
// family's first address and "netsh interface ipvN add dns name="C" A index=K" for its K-th.
// Empty when the name cannot stand inside double quotes or an address is not a literal.
std::vector<std::wstring> putBackDnsCommands(const AdapterDns& original, std::wstring_view connectionName);

} // namespace network

// ---- Windows only (dns_memory_win32.cpp) ----

namespace network {

// The data folder's dns_original.txt, or the path a test set.
std::wstring dnsMemoryPath();
// Seam for tests: where the memory is kept; the data folder's file when empty. Set before use.
void setDnsMemoryPath(std::wstring path);

enum class DnsMemoryState {
    Missing,  // no file: nothing remembered
    Loaded,   // the program's file, read
    Rejected, // something else stands there (not a plain file, too large, not the program's text)
};
struct LoadedDnsMemory {
    DnsMemoryState state = DnsMemoryState::Missing;
    DnsMemory memory;
};
// Reads the file at `path` only when it is a plain file (safefile::openChecked) of at most
// dnsMemoryLimitBytes that parses.
LoadedDnsMemory loadDnsMemory(const std::wstring& path) noexcept;
// Writes the memory to `path` in one step (safefile::writeAtomically); an empty memory removes
// the file. False when that failed.
bool saveDnsMemory(const std::wstring& path, const DnsMemory& memory) noexcept;

// Before a change of the adapters named by these GUIDs: every one that is not remembered yet is
// read (its NameServer value: static servers, or DHCP when empty or missing) and remembered.
// Nothing is remembered when the file stands there but is not the program's. True when every
// adapter is remembered afterwards.
bool rememberAdaptersBeforeChange(const std::vector<std::string>& guids) noexcept;
// Before DNS over HTTPS of provider 1..3 is switched to `enable`: remembers !enable as the
// switch's state unless one is remembered.
bool rememberDohBeforeChange(int provider, bool enable) noexcept;
// Something is remembered (the file loads and is not empty).
bool dnsRemembered() noexcept;

struct DnsRestoreOutcome {
    int restored = 0; // adapters and providers put back and forgotten
    int kept = 0;     // left remembered: a command failed, or the adapter is not on the machine
    bool operator==(const DnsRestoreOutcome&) const = default;
};
// Puts back every remembered adapter that the machine lists (its connection name from the
// machine, putBackDnsCommands, every command through runNetworkCommand with dnsCommandLimitMs)
// and every remembered DNS over HTTPS state (dnsOverHttpsCommand), then forgets what was put back
// with every command succeeding. A file that is not the program's runs nothing and is removed.
DnsRestoreOutcome restoreRememberedDns() noexcept;

} // namespace network
