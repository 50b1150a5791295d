// The ICMP latency probe and the interface byte totals.
#include <windows.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <icmpapi.h>
#include <netioapi.h>

#include "network/network_system.h"

#include <cstring>

namespace {

constexpr char probeText[] = "Varnhold latency probe";
constexpr std::size_t probeSize = 32;
constexpr std::size_t replySize = 88; // one ICMP_ECHO_REPLY, the 32 bytes and an ICMP error's 8
static_assert(sizeof(probeText) <= probeSize);
// On 64-bit Windows the structure takes 40 bytes, so the sum is 40 + 32 + 8 = 80, within the 88
// reserved.
static_assert(sizeof(ICMP_ECHO_REPLY) + probeSize + 8 <= replySize);

constexpr IFTYPE softwareLoopback = 24; // IF_TYPE_SOFTWARE_LOOPBACK

} // namespace

std::int32_t probeLatency(const char* address) noexcept {
    if (address == nullptr) return -1;
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return -1;
    std::int32_t result = -1;
    IN_ADDR destination{};
    // Only dotted IPv4 text gives 1; a host name is not resolved and the result stays -1.
    if (inet_pton(AF_INET, address, &destination) == 1) {
        char request[probeSize] = {};
        // The terminator stays out: 22 characters are copied and the last 10 bytes stay zero.
        std::memcpy(request, probeText, sizeof(probeText) - 1);
        // The reply starts with a structure that holds pointers.
        alignas(ICMP_ECHO_REPLY) unsigned char reply[replySize] = {};
        const DWORD replies =
            IcmpSendEcho(icmp, destination.S_un.S_addr, request, static_cast<WORD>(probeSize), nullptr, reply,
                         static_cast<DWORD>(replySize), latencyProbeTimeoutMs);
        if (replies != 0) {
            ICMP_ECHO_REPLY first;
            std::memcpy(&first, reply, sizeof(first));
            // A counted reply can still carry an error, such as an expired time to live, so the
            // status decides. A round trip under one millisecond reads 0, which is a success.
            if (first.Status == IP_SUCCESS) result = static_cast<std::int32_t>(first.RoundTripTime);
        }
    }
    IcmpCloseHandle(icmp);
    return result;
}

network::InterfaceOctets readInterfaceOctets() noexcept {
    network::InterfaceOctets totals;
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR || table == nullptr) return totals;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        // Software adapters such as tunnels are left out: their traffic also crosses a hardware
        // adapter and would count twice.
        if (row.OperStatus != IfOperStatusUp || row.Type == softwareLoopback ||
            !row.InterfaceAndOperStatusFlags.HardwareInterface)
            continue;
        totals.received += row.InOctets;
        totals.sent += row.OutOctets;
    }
    // GetIfTable2 allocates the table, so it has to be released here, after the last row was read.
    FreeMibTable(table);
    return totals;
}
