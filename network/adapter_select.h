// The selection rule of the active adapter over a list of adapter records, and the three
// texts of the connection card. Portable.
#pragma once

#include "network/adapters.h"

#include <string>
#include <string_view>
#include <vector>

// True when the description contains, in any letter case, "virtual", "vpn", "vmware",
// "hyper-v", "tap" or "loopback".
bool isVirtualAdapter(std::string_view description) noexcept;

// An address or gateway field that holds nothing usable: empty or "0.0.0.0".
bool isUnsetAddress(std::string_view dotted) noexcept;

// Skips adapters without an address; the first one with a gateway that is not virtual wins at
// once; otherwise the first adapter with an address, replaced by a later one only when it has
// no gateway and the later one has. The gateway field is filled only when there is a gateway.
ActiveAdapter selectActiveAdapter(const std::vector<AdapterRecord>& adapters) noexcept;

// The connection card: the description or "Unknown"; the address ("" when none was found);
// the gateway or "-".
std::string connectionAdapterText(const ActiveAdapter& adapter);
std::string connectionAddressText(const ActiveAdapter& adapter);
std::string connectionGatewayText(const ActiveAdapter& adapter);
