#include "network/network_system.h"
#include "support/jobs.h"
#include "ui/network_texts.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <netioapi.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The loopback answers ICMP echo without any network.
TEST(LatencyProbeTest, LoopbackAnswers) {
    EXPECT_GE(probeLatency("127.0.0.1"), 0);
    network::WindowsSystem system;
    network::System& asSystem = system;
    EXPECT_GE(asSystem.probeLatency("127.0.0.1"), 0);
}

// This machine has no route to the internet: the probe's failure reads -1, like every text that
// is no dotted IPv4 address (inet_pton refuses it before anything is sent).
TEST(LatencyProbeTest, FailuresReadMinusOne) {
    const char* const failing[] = {"1.1.1.1", "not an address", "", "1.1.1", "256.1.1.1", "1.1.1.1 ", "::1"};
    for (const char* address : failing) EXPECT_EQ(probeLatency(address), -1) << '"' << address << '"';
    EXPECT_EQ(probeLatency(nullptr), -1);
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

// Whatever Wine's adapters hold, the detection gives one of the four providers.
TEST(LatencyProbeTest, DetectionOnThisMachineGivesAProviderIndex) {
    const int detected = detectDnsProvider();
    EXPECT_GE(detected, 0);
    EXPECT_LT(detected, 4);
    network::WindowsSystem system;
    EXPECT_EQ(static_cast<network::System&>(system).detectDnsProvider(), detected);
}

// The running program's path without a route to 1.1.1.1: the model over the real system collects
// failed probes step after step, the loss climbs to 100 %, the latency keeps its start value and
// the latency card's subtitle says so.
TEST(LatencyProbeTest, WithoutARouteTheLossClimbsToAHundredPercent) {
    jobs::JobService service;
    network::WindowsSystem system;
    network::Model model(system, service);
    model.startUp();
    double now = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (model.latency().probeCount < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now += 0.5;
        model.sample(now);
    }
    ASSERT_GE(model.latency().probeCount, 3);
    EXPECT_EQ(model.latency().lossCount, model.latency().probeCount);
    EXPECT_FLOAT_EQ(model.lossPercent(), 100.0f);
    EXPECT_FLOAT_EQ(model.latency().lastLatencyMs, 20.0f);
    EXPECT_FLOAT_EQ(model.jitterMs(), 0.0f);
    const std::string subtitle = netui::latencySubtitle(model.lossPercent(), model.throughput().downloadMBps,
                                                        model.throughput().uploadMBps);
    EXPECT_EQ(subtitle.rfind("Round-trip time \xC2\xB7 1.1.1.1 \xC2\xB7 100.0% loss \xC2\xB7 ", 0), 0u)
        << subtitle;
    service.shutdown(std::chrono::milliseconds(5000));
}

} // namespace
