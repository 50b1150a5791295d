// The addresses the network features probe on their own, fixed when the program is built: the
// latency card's address and the resolvers of the comparison. The shipped program probes 1.1.1.1
// and the four public resolvers; the end-to-end tests' copy of the program is built with loopback
// addresses instead (top-level CMakeLists.txt, VARNHOLD_E2E_LATENCY_ADDRESS and
// VARNHOLD_E2E_COMPARE_ADDRESSES), so that what it probes never leaves the machine. Nothing read
// at run time changes them. Portable.
#pragma once

#include <array>

namespace network {

// The address the latency card probes, as dotted IPv4 text.
extern const char* const latencyProbeAddress;

// The resolvers the comparison probes, in this order; the names are the same in every build.
inline constexpr int compareCount = 4;
struct CompareEntry {
    const char* name;
    const char* address;
};
extern const std::array<CompareEntry, compareCount> compareList;

} // namespace network
