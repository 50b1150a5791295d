// The two remembered DNS configurations dns_memory_saver alternates between, and which the test
// that kills it expects to find whole.
#pragma once

#include "network/dns_memory.h"

#include <cstdio>
#include <string>

namespace dnsmemorysets {

inline network::DnsMemory memorySet(int which) {
    network::DnsMemory memory;
    for (int i = 0; i < 24; ++i) {
        char guid[48];
        std::snprintf(guid, sizeof(guid), "{5B1E3C70-2D4A-4E8F-9A01-0C1D2E3F%04X}", i);
        if ((i + which) % 2 == 0)
            memory.adapters.push_back({guid, true, {}});
        else
            memory.adapters.push_back(
                {guid, false, {"10.0." + std::to_string(which) + ".53", "2001:db8::53"}});
    }
    memory.doh.push_back({1 + which, which == 1});
    return memory;
}

} // namespace dnsmemorysets
