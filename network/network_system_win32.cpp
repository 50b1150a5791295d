// network::WindowsSystem: the network model's operations on the real machine.
#include "network/network_system.h"

#include "network/dns_memory.h"
#include "network/network_tweaks.h"

namespace network {

// Each member hands its arguments straight to a free function of the same name and keeps no state
// of its own. The leading :: or network:: is what reaches that function, since an unqualified call
// here would find the member and recurse without end.
std::int32_t WindowsSystem::probeLatency(const std::string& address) noexcept {
    return ::probeLatency(address.c_str());
}

InterfaceOctets WindowsSystem::readInterfaceOctets() noexcept {
    return ::readInterfaceOctets();
}

int WindowsSystem::detectDnsProvider() noexcept {
    return ::detectDnsProvider();
}

bool WindowsSystem::setDnsProvider(int index) noexcept {
    return ::setDnsProvider(index);
}

bool WindowsSystem::setCustomDns(const std::string& primary, const std::string& secondary) noexcept {
    return ::setCustomDns(primary, secondary);
}

bool WindowsSystem::setDnsOverHttps(int index, bool enable) noexcept {
    return ::setDnsOverHttps(index, enable);
}

bool WindowsSystem::flushDnsCache() noexcept {
    return ::flushDnsCache();
}

ConnectionTexts WindowsSystem::connectionTexts() noexcept {
    return ::connectionTexts();
}

bool WindowsSystem::applyNetworkTweak(int index, bool on) noexcept {
    return ::applyNetworkTweak(index, on);
}

bool WindowsSystem::dnsRemembered() noexcept {
    return network::dnsRemembered();
}

bool WindowsSystem::restoreRememberedDns() noexcept {
    // The count of kept entries decides the result: 0 gives true, while a single entry that stayed
    // behind gives false.
    return network::restoreRememberedDns().kept == 0;
}

} // namespace network
