// The network features' side on the machine: the ICMP probe, the interface byte totals, the DNS
// provider's detection and changes, the DNS cache flush and the connection card's texts, as free
// functions and as the network::System the network model runs on.
//
// Every command goes through runNetworkCommand (network_tweaks.h), so tests can record them;
// the adapters come from listAdapters (adapters.h), which tests can feed. All of it blocks and is
// safe on any thread. Windows-only (latency_win32.cpp, dns_win32.cpp, network_system_win32.cpp);
// the header itself is portable.
#pragma once

#include "network/network_model.h"

#include <cstdint>
#include <string>

// Limits of the DNS commands.
inline constexpr unsigned long dnsCommandLimitMs = 15000; // netsh and "ipconfig /flushdns"
// The ICMP probe's wait for a reply.
inline constexpr unsigned long latencyProbeTimeoutMs = 900;

// Round-trip milliseconds of one ICMP echo (32 bytes of payload) to a dotted IPv4 address; -1 when
// the address does not parse, no reply came within 900 ms or the reply reports an error.
std::int32_t probeLatency(const char* address) noexcept;

// The received and sent byte totals over the interfaces that are up, are hardware interfaces and
// are not the software loopback; (0, 0) when the table cannot be read.
network::InterfaceOctets readInterfaceOctets() noexcept;

// The provider index (0..3) the active adapter's NameServer value stands for; 0 without an
// active adapter or a value.
int detectDnsProvider() noexcept;

// Applies provider 0..3 to the active adapter ("Ethernet" when there is none): DHCP for 0, the
// provider's two addresses for 1..3. True when the first command succeeded; false with no
// command for another index or a connection name that cannot stand inside double quotes.
bool setDnsProvider(int index) noexcept;

// Sets the two addresses (ASCII dotted text) on every adapter with a gateway: the primary, then the
// secondary when the primary took and the secondary is an IPv4 address. False with no command
// when the primary is not an IPv4 address; adapters whose connection name is not safe are left
// alone. True when the primary took on at least one adapter.
bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept;

// Adds (enable) or removes the DNS over HTTPS entries of provider 1..3's two addresses in one
// PowerShell call; false with no command for another index.
bool setDnsOverHttps(int index, bool enable) noexcept;

// "ipconfig /flushdns"; true when it succeeded.
bool flushDnsCache() noexcept;

// The connection card's texts for the active adapter.
network::ConnectionTexts connectionTexts() noexcept;

namespace network {

// The real operations, over the free functions above and applyNetworkTweak (network_tweaks.h).
class WindowsSystem final : public System {
public:
    std::int32_t probeLatency(const std::string& address) noexcept override;
    InterfaceOctets readInterfaceOctets() noexcept override;
    int detectDnsProvider() noexcept override;
    bool setDnsProvider(int index) noexcept override;
    bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept override;
    bool setDnsOverHttps(int index, bool enable) noexcept override;
    bool flushDnsCache() noexcept override;
    ConnectionTexts connectionTexts() noexcept override;
    bool applyNetworkTweak(int index, bool on) noexcept override;
    bool dnsRemembered() noexcept override;
    bool restoreRememberedDns() noexcept override;
};

} // namespace network
