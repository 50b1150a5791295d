#include "network/adapter_select.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

AdapterRecord adapter(const char* description, const char* address, const char* gateway, const char* guid) {
    return AdapterRecord{description, address, gateway, guid};
}

const char* const wifiGuid = "{1B2C3D4E-0000-4000-8000-00000000000A}";
const char* const vpnGuid = "{1B2C3D4E-0000-4000-8000-00000000000B}";
const char* const hyperGuid = "{1B2C3D4E-0000-4000-8000-00000000000C}";
const char* const lanGuid = "{1B2C3D4E-0000-4000-8000-00000000000D}";

struct SelectionCase {
    const char* what;
    std::vector<AdapterRecord> adapters;
    bool found;
    const char* guid;    // of the chosen adapter
    const char* gateway; // recorded gateway
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.what;
}

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, PicksTheExpectedAdapter) {
    const SelectionCase& c = GetParam();
    const ActiveAdapter got = selectActiveAdapter(c.adapters);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.guidName, c.guid);
    EXPECT_EQ(got.gateway, c.gateway);
    if (c.found) {
        // The record carries the chosen adapter's own description and address.
        bool matched = false;
        for (const AdapterRecord& a : c.adapters)
            if (a.guidName == c.guid) {
                EXPECT_EQ(got.description, a.description);
                EXPECT_EQ(got.address, a.address);
                matched = true;
            }
        EXPECT_TRUE(matched);
    } else {
        EXPECT_EQ(got.description, "");
        EXPECT_EQ(got.address, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, Selection,
    ::testing::Values(
        SelectionCase{"VpnBeforeWifi",
                      {adapter("Contoso VPN Client", "10.8.0.2", "10.8.0.1", vpnGuid),
                       adapter("Intel(R) Wi-Fi 6 AX201 160MHz", "192.168.1.23", "192.168.1.1", wifiGuid)},
                      true,
                      wifiGuid,
                      "192.168.1.1"},
        SelectionCase{"OnlyHyperVSwitchThroughTheFallback",
                      {adapter("Hyper-V Virtual Ethernet Adapter", "172.20.0.5", "172.20.0.1", hyperGuid)},
                      true,
                      hyperGuid,
                      "172.20.0.1"},
        SelectionCase{"NoAddressNeverChosenWhateverItsName",
                      {adapter("Realtek PCIe GbE Family Controller", "0.0.0.0", "192.168.1.1", lanGuid),
                       adapter("Intel(R) Ethernet Connection", "", "192.168.1.1", wifiGuid)},
                      false,
                      "",
                      ""},
        SelectionCase{"EmptyList", {}, false, "", ""},
        SelectionCase{"UpperCaseVirtualMarks",
                      {adapter("MICROSOFT HYPER-V NETWORK ADAPTER", "172.20.0.5", "172.20.0.1", hyperGuid),
                       adapter("TAP-Windows Adapter V9", "10.8.0.2", "10.8.0.1", vpnGuid),
                       adapter("Realtek PCIe GbE Family Controller", "192.168.1.5", "192.168.1.1", lanGuid)},
                      true,
                      lanGuid,
                      "192.168.1.1"},
        SelectionCase{"GatewayZeroIsNoGateway",
                      {adapter("Realtek PCIe GbE Family Controller", "192.168.1.5", "0.0.0.0", lanGuid)},
                      true,
                      lanGuid,
                      ""},
        SelectionCase{"FallbackWithoutGatewayGivesWayToALaterOneWithGateway",
                      {adapter("VMware Virtual Ethernet Adapter for VMnet8", "192.168.80.1", "", vpnGuid),
                       adapter("Software Loopback Interface 1", "127.0.0.1", "0.0.0.0", lanGuid),
                       adapter("Hyper-V Virtual Ethernet Adapter", "172.20.0.5", "172.20.0.1", hyperGuid)},
                      true,
                      hyperGuid,
                      "172.20.0.1"},
        SelectionCase{"FallbackWithGatewayKeepsItsPlace",
                      {adapter("Hyper-V Virtual Ethernet Adapter", "172.20.0.5", "172.20.0.1", hyperGuid),
                       adapter("OpenVPN Data Channel Offload", "10.8.0.2", "10.8.0.1", vpnGuid)},
                      true,
                      hyperGuid,
                      "172.20.0.1"},
        SelectionCase{"PhysicalWithoutGatewayIsOnlyAFallback",
                      {adapter("Realtek PCIe GbE Family Controller", "169.254.3.4", "", lanGuid),
                       adapter("Contoso VPN Client", "10.8.0.2", "10.8.0.1", vpnGuid)},
                      true,
                      vpnGuid,
                      "10.8.0.1"},
        SelectionCase{"FirstPhysicalWithGatewayWinsAtOnce",
                      {adapter("Realtek PCIe GbE Family Controller", "192.168.1.5", "192.168.1.1", lanGuid),
                       adapter("Intel(R) Wi-Fi 6 AX201 160MHz", "192.168.1.23", "192.168.1.1", wifiGuid)},
                      true,
                      lanGuid,
                      "192.168.1.1"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.what); });

TEST(AdapterSelect, VirtualMarksMatchInAnyCaseAnywhereInTheDescription) {
    struct Case {
        const char* description;
        bool isVirtual;
    };
    const Case cases[] = {
        {"Microsoft Hyper-V Network Adapter", true},
        {"TAP-Windows Adapter V9", true},
        {"VirtualBox Host-Only Ethernet Adapter", true},
        {"Cisco AnyConnect VPN Virtual Miniport", true},
        {"vmware virtual ethernet adapter", true},
        {"Wine LOOPBACK adapter", true},
        {"NordLynx vPn", true},
        {"Realtek Desktaptop Controller", true}, // "tap" anywhere counts
        {"Intel(R) Wi-Fi 6 AX201 160MHz", false},
        {"Realtek PCIe GbE Family Controller", false},
        {"Hyper V Adapter", false}, // the mark is "hyper-v"
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isVirtualAdapter(c.description), c.isVirtual) << c.description;
}

TEST(AdapterSelect, ConnectionCardTexts) {
    const ActiveAdapter none;
    EXPECT_EQ(connectionAdapterText(none), "Unknown");
    EXPECT_EQ(connectionAddressText(none), "");
    EXPECT_EQ(connectionGatewayText(none), "-");

    const ActiveAdapter noGateway = selectActiveAdapter(
        {adapter("Realtek PCIe GbE Family Controller", "192.168.1.5", "0.0.0.0", lanGuid)});
    EXPECT_EQ(connectionAdapterText(noGateway), "Realtek PCIe GbE Family Controller");
    EXPECT_EQ(connectionAddressText(noGateway), "192.168.1.5");
    EXPECT_EQ(connectionGatewayText(noGateway), "-");

    const ActiveAdapter wifi = selectActiveAdapter(
        {adapter("Intel(R) Wi-Fi 6 AX201 160MHz", "192.168.1.23", "192.168.1.1", wifiGuid)});
    EXPECT_EQ(connectionAdapterText(wifi), "Intel(R) Wi-Fi 6 AX201 160MHz");
    EXPECT_EQ(connectionAddressText(wifi), "192.168.1.23");
    EXPECT_EQ(connectionGatewayText(wifi), "192.168.1.1");
}

} // namespace
