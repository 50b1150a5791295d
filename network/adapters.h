// The active network adapter: the one adapter that the DNS change, the DNS detection, the
// Nagle tweak and the connection card act on, chosen afresh from the IPv4 adapter list on
// every call. The records are portable; the two look-ups are Windows-only.
#pragma once

#include <string>
#include <vector>

// One IPv4 adapter as the system lists it: its first address and first gateway as reported
// ("" or "0.0.0.0" when it has none).
struct AdapterRecord {
    std::string description;
    std::string address;
    std::string gateway;
    std::string guidName; // the adapter name, a braced GUID on Windows
};

struct ActiveAdapter {
    std::string description;
    std::string address;  // dotted IPv4 text
    std::string gateway;  // dotted IPv4 text, empty when the adapter has none
    std::string guidName; // the adapter name the system reports, such as a braced GUID
    bool found = false;
};

// The IPv4 adapter list in system order; empty when it cannot be read. Windows-only.
std::vector<AdapterRecord> listAdapters() noexcept;
// Seam for tests: where listAdapters() (and so findActiveAdapter() and the custom DNS change)
// takes the list from; GetAdaptersInfo when null. Set before use; thread-safe to read.
using AdapterListSource = std::vector<AdapterRecord> (*)() noexcept;
void setAdapterListSource(AdapterListSource source) noexcept;
// The active adapter chosen from listAdapters(). Windows-only.
ActiveAdapter findActiveAdapter() noexcept;
// The Windows connection name netsh expects for an adapter, from its GUID name; "Ethernet"
// when the name is empty, does not look like a braced GUID, or has no connection name; empty
// only when memory ran out. The name comes from the registry: check it with
// isSafeConnectionName (network_commands.h) before it goes into a command line. Windows-only.
std::wstring connectionName(const std::string& guidName) noexcept;
