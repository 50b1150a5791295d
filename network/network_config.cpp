#include "network/network_config.h"

// The shipped addresses. A build that defines VARNHOLD_LATENCY_ADDRESS and
// VARNHOLD_COMPARE_ADDRESSES (four quoted addresses separated by commas) compiles its own copy of
// this file with them (top-level CMakeLists.txt); the library's copy is then never linked in.
#ifndef VARNHOLD_LATENCY_ADDRESS
#define VARNHOLD_LATENCY_ADDRESS "1.1.1.1"
#endif
#ifndef VARNHOLD_COMPARE_ADDRESSES
#define VARNHOLD_COMPARE_ADDRESSES "1.1.1.1", "8.8.8.8", "9.9.9.9", "94.140.14.14"
#endif

namespace network {

namespace {

constexpr const char* compareAddresses[compareCount] = {VARNHOLD_COMPARE_ADDRESSES};
static_assert(compareAddresses[compareCount - 1] != nullptr, "the comparison needs four addresses");

} // namespace

const char* const latencyProbeAddress = VARNHOLD_LATENCY_ADDRESS;

const std::array<CompareEntry, compareCount> compareList = {{
    {"Cloudflare", compareAddresses[0]},
    {"Google", compareAddresses[1]},
    {"Quad9", compareAddresses[2]},
    {"AdGuard", compareAddresses[3]},
}};

} // namespace network
