#include "network/network_system.h"
#include "support/jobs.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <netioapi.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace {

// Every loopback address answers ICMP echo without any network: the latency card's and the
// comparison's addresses of the end-to-end tests' program among them.
TEST(LatencyProbeTest, LoopbackAddressesAnswer) {
    network::WindowsSystem system;
    network::System& asSystem = system;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.1.2.3"}) {
        const std::int32_t direct = probeLatency(address);
        EXPECT_GE(direct, 0) << address;
        EXPECT_LT(direct, 900) << address;
        EXPECT_GE(asSystem.probeLatency(address), 0) << address;
    }
}

// A text that is no dotted IPv4 address reads -1: inet_pton refuses it before anything is sent.
// (A probe that is sent and gets no reply, or an error reply, reads -1 too; the model's tests
// cover what follows from that with a system that fails on purpose.)
TEST(LatencyProbeTest, AnythingButADottedAddressReadsMinusOne) {
    const char* const failing[] = {"not an address", "",    "127.0.0",      "256.1.1.1", "127.0.0.1 ",
                                   " 127.0.0.1",     "::1", "127.0.0.1:80", "localhost"};
    for (const char* address : failing) EXPECT_EQ(probeLatency(address), -1) << '"' << address << '"';
    EXPECT_EQ(probeLatency(nullptr), -1);
    network::WindowsSystem system;
    EXPECT_EQ(static_cast<network::System&>(system).probeLatency("127.0.0"), -1);
}

// The sum over every row that is up and not the software loopback, whatever the hardware flag:
// never less than what readInterfaceOctets counted before it.
network::InterfaceOctets upRowsTotal() {
    network::InterfaceOctets totals;
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR) return totals;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        if (row.OperStatus != IfOperStatusUp || row.Type == 24) continue;
        totals.received += row.InOctets;
        totals.sent += row.OutOctets;
    }
    FreeMibTable(table);
    return totals;
}

TEST(LatencyProbeTest, InterfaceTotalsOnlyGrowAndLeaveTheLoopbackOut) {
    const network::InterfaceOctets first = readInterfaceOctets();
    // Echoes to the loopback travel only there, so they must not show up in the totals.
    for (int i = 0; i < 3; ++i) EXPECT_GE(probeLatency("127.0.0.1"), 0);
    const network::InterfaceOctets second = readInterfaceOctets();
    const network::InterfaceOctets upRows = upRowsTotal();

    EXPECT_GE(second.received, first.received);
    EXPECT_GE(second.sent, first.sent);
    EXPECT_LE(second.received, upRows.received);
    EXPECT_LE(second.sent, upRows.sent);
    if (first.received == 0 && first.sent == 0) {
        // No hardware interface has carried anything: the echoes cannot have been counted.
        EXPECT_EQ(second.received, 0u);
        EXPECT_EQ(second.sent, 0u);
    }

    network::WindowsSystem system;
    const network::InterfaceOctets third = static_cast<network::System&>(system).readInterfaceOctets();
    EXPECT_GE(third.received, second.received);
    EXPECT_GE(third.sent, second.sent);
}

// The model over the real system on loopback addresses, as in the end-to-end tests' program:
// every probe is answered, so nothing is lost and the history is seeded by the first reply; the
// comparison gets an answer from each of its four addresses.
TEST(LatencyProbeTest, OverTheLoopbackTheModelCollectsAnsweredProbes) {
    jobs::JobService service;
    network::WindowsSystem system;
    const network::ProbeTargets targets{"127.0.0.1", {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}};
    network::Model model(system, service, targets);
    model.startUp();
    EXPECT_TRUE(model.startCompare());
    double now = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((model.latency().probeCount < 3 || model.compareRunning()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now += 0.5;
        model.sample(now);
        model.tick(now);
    }
    const LatencyStats& stats = model.latency();
    ASSERT_GE(stats.probeCount, 3);
    EXPECT_EQ(stats.lossCount, 0);
    EXPECT_FLOAT_EQ(model.lossPercent(), 0.0f);
    EXPECT_TRUE(stats.seeded);
    EXPECT_GE(stats.lastLatencyMs, 0.0f);
    EXPECT_LT(stats.lastLatencyMs, 900.0f);
    EXPECT_EQ(stats.history.back(), stats.lastLatencyMs);
    ASSERT_FALSE(model.compareRunning());
    for (const std::int32_t ms : model.compareResults()) {
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 900);
    }
    service.shutdown(std::chrono::milliseconds(5000));
}

} // namespace
