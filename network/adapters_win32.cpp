// The IPv4 adapter list from GetAdaptersInfo and the connection name from the registry.
#include <windows.h>

#include <iphlpapi.h>

#include "network/adapter_select.h"
#include "network/adapters.h"
#include "network/network_commands.h"
#include "support/text.h"
#include "registry/registry.h"

#include <atomic>
#include <vector>

namespace {
std::atomic<AdapterListSource> listSource{nullptr};
} // namespace

void setAdapterListSource(AdapterListSource source) noexcept {
    listSource.store(source);
}

std::vector<AdapterRecord> listAdapters() noexcept {
    if (const AdapterListSource source = listSource.load()) return source();
    std::vector<AdapterRecord> out;
    try {
        ULONG size = 0;
        GetAdaptersInfo(nullptr, &size);
        if (size == 0) return out;
        // IP_ADAPTER_INFO holds pointers, so the buffer is kept in units that align them.
        std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
        auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
        if (GetAdaptersInfo(first, &size) != NO_ERROR) return out;
        for (const IP_ADAPTER_INFO* a = first; a != nullptr; a = a->Next) {
            AdapterRecord record;
            record.description = a->Description;
            record.address = a->IpAddressList.IpAddress.String;
            record.gateway = a->GatewayList.IpAddress.String;
            record.guidName = a->AdapterName;
            out.push_back(std::move(record));
        }
    } catch (...) {
        out.clear();
    }
    return out;
}

ActiveAdapter findActiveAdapter() noexcept {
    return selectActiveAdapter(listAdapters());
}

std::wstring connectionName(const std::string& guidName) noexcept {
    try {
        const std::wstring fallback = L"Ethernet";
        if (guidName.empty()) return fallback;
        // Only a GUID names a key under the connections key; anything else would reach elsewhere.
        const std::wstring key = connectionKey(toUtf16(guidName));
        if (key.empty()) return fallback;
        std::wstring name;
        if (!regReadString(RegRoot::LocalMachine, key, L"Name", name) || name.empty()) return fallback;
        return name;
    } catch (...) {
        return {};
    }
}
