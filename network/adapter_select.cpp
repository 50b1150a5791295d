// The active-adapter rule and the connection card texts.
#include "network/adapter_select.h"
#include "support/ascii.h"

#include <array>
#include <cstddef>

namespace {

ActiveAdapter activeFrom(const AdapterRecord& record, bool hasGateway) {
    ActiveAdapter out;
    out.description = record.description;
    out.address = record.address;
    if (hasGateway) out.gateway = record.gateway;
    out.guidName = record.guidName;
    out.found = true;
    return out;
}

} // namespace

bool isVirtualAdapter(std::string_view description) noexcept {
    static constexpr std::array<std::string_view, 6> marks = {"virtual", "vpn", "vmware",
                                                              "hyper-v", "tap", "loopback"};
    for (const std::string_view mark : marks)
        if (ascii::containsNoCase(description, mark)) return true;
    return false;
}

bool isUnsetAddress(std::string_view dotted) noexcept {
    return dotted.empty() || dotted == "0.0.0.0";
}

ActiveAdapter selectActiveAdapter(const std::vector<AdapterRecord>& adapters) noexcept {
    try {
        const AdapterRecord* fallback = nullptr;
        bool fallbackHasGateway = false;
        for (const AdapterRecord& record : adapters) {
            if (isUnsetAddress(record.address)) continue;
            const bool hasGateway = !isUnsetAddress(record.gateway);
            if (hasGateway && !isVirtualAdapter(record.description)) return activeFrom(record, true);
            if (fallback == nullptr || (!fallbackHasGateway && hasGateway)) {
                fallback = &record;
                fallbackHasGateway = hasGateway;
            }
        }
        if (fallback == nullptr) return {};
        return activeFrom(*fallback, fallbackHasGateway);
    } catch (...) {
        return {};
    }
}

std::string connectionAdapterText(const ActiveAdapter& adapter) {
    return adapter.found ? adapter.description : std::string("Unknown");
}

std::string connectionAddressText(const ActiveAdapter& adapter) {
    return adapter.found ? adapter.address : std::string();
}

std::string connectionGatewayText(const ActiveAdapter& adapter) {
    return adapter.gateway.empty() ? std::string("-") : adapter.gateway;
}
