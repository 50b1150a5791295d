// The DNS provider: detection from the active adapter's NameServer value, the provider, custom
// and DNS over HTTPS changes through netsh and PowerShell, the cache flush, and the connection
// card's texts.
#include <windows.h>

#include "network/adapter_select.h"
#include "network/adapters.h"
#include "network/dns_memory.h"
#include "network/dns_providers.h"
#include "network/network_commands.h"
#include "network/network_system.h"
#include "network/network_tweaks.h"
#include "support/text.h"
#include "registry/registry.h"

#include <string>
#include <vector>

namespace {

// ASCII text widened unit by unit; false when a byte is not ASCII (no address holds one).
bool widenAscii(const std::string& text, std::wstring& out) {
    out.clear();
    out.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

// The name netsh is given for the active adapter: its connection name, or "Ethernet" when there
// is no active adapter.
std::wstring activeConnectionName(const ActiveAdapter& adapter) {
    return adapter.found ? connectionName(adapter.guidName) : std::wstring(L"Ethernet");
}

} // namespace

int detectDnsProvider() noexcept {
    try {
        const ActiveAdapter adapter = findActiveAdapter();
        if (!adapter.found) return 0;
        const std::wstring key = tcpipInterfaceKey(toUtf16(adapter.guidName));
        if (key.empty()) return 0;
        std::wstring nameServer;
        if (!regReadString(RegRoot::LocalMachine, key, L"NameServer", nameServer)) return 0;
        return detectDnsProvider(nameServer);
    } catch (...) {
        return 0;
    }
}

bool setDnsProvider(int index) noexcept {
    try {
        if (dnsProvider(index) == nullptr) return false;
        // Empty for a name that would break out of its quotes: nothing runs then.
        const ActiveAdapter adapter = findActiveAdapter();
        const std::vector<std::wstring> commands = dnsProviderCommands(index, activeConnectionName(adapter));
        if (commands.empty()) return false;
        // What the adapter had goes to memory before its first change (an adapter that is not
        // found has nothing to remember).
        if (adapter.found && isBracedGuid(adapter.guidName))
            network::rememberAdaptersBeforeChange({adapter.guidName});
        const bool ok = runNetworkCommand(commands[0], dnsCommandLimitMs);
        // The secondary is added whatever the first command gave; only the first one counts.
        for (std::size_t i = 1; i < commands.size(); ++i) runNetworkCommand(commands[i], dnsCommandLimitMs);
        return ok;
    } catch (...) {
        return false;
    }
}

bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept {
    try {
        std::wstring first;
        if (!widenAscii(primary, first) || !isIPv4Address(first)) return false;
        std::wstring second;
        if (!widenAscii(secondary, second)) second.clear(); // not an address: only the primary is set
        bool anySet = false;
        // The adapters to change and their commands; each one's configuration goes to memory
        // before the first of them runs.
        std::vector<std::vector<std::wstring>> changes;
        std::vector<std::string> changed;
        for (const AdapterRecord& adapter : listAdapters()) {
            if (isUnsetAddress(adapter.gateway)) continue;
            // Empty when the connection name is not safe inside quotes: that adapter is left alone.
            std::vector<std::wstring> commands =
                customDnsCommands(connectionName(adapter.guidName), first, second);
            if (commands.empty()) continue;
            changes.push_back(std::move(commands));
            if (isBracedGuid(adapter.guidName)) changed.push_back(adapter.guidName);
        }
        if (!changed.empty()) network::rememberAdaptersBeforeChange(changed);
        for (const std::vector<std::wstring>& commands : changes) {
            if (!runNetworkCommand(commands[0], dnsCommandLimitMs)) continue;
            anySet = true;
            for (std::size_t i = 1; i < commands.size(); ++i)
                runNetworkCommand(commands[i], dnsCommandLimitMs);
        }
        return anySet;
    } catch (...) {
        return false;
    }
}

bool setDnsOverHttps(int index, bool enable) noexcept {
    try {
        const std::wstring command = dnsOverHttpsCommand(index, enable);
        if (command.empty()) return false;
        network::rememberDohBeforeChange(index, enable);
        return runNetworkCommand(command, dnsOverHttpsLimitMs);
    } catch (...) {
        return false;
    }
}

bool flushDnsCache() noexcept {
    try {
        return runNetworkCommand(L"ipconfig /flushdns", dnsCommandLimitMs);
    } catch (...) {
        return false;
    }
}

network::ConnectionTexts connectionTexts() noexcept {
    network::ConnectionTexts texts;
    try {
        const ActiveAdapter adapter = findActiveAdapter();
        texts.adapter = connectionAdapterText(adapter);
        texts.address = connectionAddressText(adapter);
        texts.gateway = connectionGatewayText(adapter);
    } catch (...) {
        texts = network::ConnectionTexts{"Unknown", "", "-"};
    }
    return texts;
}
