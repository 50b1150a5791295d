#include "network/dns_memory.h"

#include "network/dns_providers.h"
#include "network/network_commands.h"

#include <algorithm>

namespace network {

namespace {

bool sameGuid(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool isHex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::wstring widen(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The text split at single spaces; an empty piece (two spaces, a leading or trailing one) fails.
std::optional<std::vector<std::string_view>> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        const std::string_view word =
            line.substr(start, space == std::string_view::npos ? line.npos : space - start);
        if (word.empty()) return std::nullopt;
        out.push_back(word);
        if (space == std::string_view::npos) return out;
        start = space + 1;
    }
}

} // namespace

const AdapterDns* DnsMemory::adapter(std::string_view guid) const noexcept {
    for (const AdapterDns& a : adapters)
        if (sameGuid(a.guid, guid)) return &a;
    return nullptr;
}

const DohOriginal* DnsMemory::dohOf(int provider) const noexcept {
    for (const DohOriginal& d : doh)
        if (d.provider == provider) return &d;
    return nullptr;
}

bool isIPv4Literal(std::string_view text) noexcept {
    if (text.empty() || text.size() > 15) return false;
    wchar_t wide[16] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
        wide[i] = static_cast<wchar_t>(text[i]);
    }
    return isIPv4Address(std::wstring_view(wide, text.size()));
}

bool isIPv6Literal(std::string_view text) noexcept {
    if (text.size() < 2 || text.size() > 45) return false;
    int groups = 0;      // 16-bit groups written out (an IPv4 tail counts two)
    bool elided = false; // "::" seen
    std::size_t pos = 0;
    if (text.substr(0, 2) == "::") {
        elided = true;
        pos = 2;
        if (pos == text.size()) return true;
    } else if (text[0] == ':') {
        return false;
    }
    while (true) {
        std::size_t end = pos;
        while (end < text.size() && isHex(text[end]) && end - pos < 5) ++end;
        if (end < text.size() && text[end] == '.') {
            // A dotted IPv4 tail ends the address.
            if (!isIPv4Literal(text.substr(pos))) return false;
            groups += 2;
            break;
        }
        const std::size_t digits = end - pos;
        if (digits == 0 || digits > 4) return false;
        ++groups;
        if (end == text.size()) break;
        if (text[end] != ':') return false;
        if (end + 1 < text.size() && text[end + 1] == ':') {
            if (elided) return false;
            elided = true;
            pos = end + 2;
            if (pos == text.size()) break;
        } else {
            pos = end + 1;
            if (pos == text.size()) return false; // a trailing single colon
        }
        if (groups > 8) return false;
    }
    return elided ? groups <= 7 : groups == 8;
}

bool isIpLiteral(std::string_view text) noexcept {
    return isIPv4Literal(text) || isIPv6Literal(text);
}

std::optional<AdapterDns> adapterDnsFromNameServer(std::string_view guid, std::string_view nameServer) {
    if (!isBracedGuid(guid)) return std::nullopt;
    AdapterDns out;
    out.guid = std::string(guid);
    std::size_t pos = 0;
    while (pos < nameServer.size()) {
        const std::size_t end = nameServer.find_first_of(", ", pos);
        const std::string_view entry =
            nameServer.substr(pos, end == std::string_view::npos ? nameServer.npos : end - pos);
        if (!entry.empty()) {
            if (!isIpLiteral(entry) || out.servers.size() == maxRememberedServers) return std::nullopt;
            out.servers.emplace_back(entry);
        }
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    out.dhcp = out.servers.empty();
    return out;
}

std::string formatDnsMemory(const DnsMemory& memory) {
    std::string text(dnsMemoryHeader);
    text += '\n';
    for (const AdapterDns& a : memory.adapters) {
        text += "adapter ";
        text += a.guid;
        if (a.dhcp) {
            text += " dhcp\n";
            continue;
        }
        text += " static";
        for (const std::string& server : a.servers) {
            text += ' ';
            text += server;
        }
        text += '\n';
    }
    for (const DohOriginal& d : memory.doh) {
        text += "doh ";
        text += static_cast<char>('0' + d.provider);
        text += d.on ? " on\n" : " off\n";
    }
    return text;
}

std::optional<DnsMemory> parseDnsMemory(std::string_view text) {
    if (text.size() > dnsMemoryLimitBytes || text.empty() || text.back() != '\n') return std::nullopt;
    DnsMemory memory;
    bool first = true;
    bool inDoh = false; // the provider lines come after the adapter lines
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != dnsMemoryHeader) return std::nullopt;
            first = false;
            continue;
        }
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                return std::nullopt;
        const std::optional<std::vector<std::string_view>> parts = words(line);
        if (!parts || parts->size() < 3) return std::nullopt;
        const std::vector<std::string_view>& w = *parts;
        if (w[0] == "adapter" && !inDoh) {
            if (!isBracedGuid(w[1]) || memory.adapter(w[1]) ||
                memory.adapters.size() == maxRememberedAdapters)
                return std::nullopt;
            AdapterDns a;
            a.guid = std::string(w[1]);
            if (w[2] == "dhcp" && w.size() == 3) {
                a.dhcp = true;
            } else if (w[2] == "static" && w.size() > 3 && w.size() - 3 <= maxRememberedServers) {
                a.dhcp = false;
                for (std::size_t i = 3; i < w.size(); ++i) {
                    if (!isIpLiteral(w[i])) return std::nullopt;
                    a.servers.emplace_back(w[i]);
                }
            } else {
                return std::nullopt;
            }
            memory.adapters.push_back(std::move(a));
        } else if (w[0] == "doh" && w.size() == 3) {
            inDoh = true;
            if (w[1].size() != 1 || w[1][0] < '1' || w[1][0] >= '0' + dnsProviderCount) return std::nullopt;
            const int provider = w[1][0] - '0';
            if (memory.dohOf(provider) || (w[2] != "on" && w[2] != "off")) return std::nullopt;
            memory.doh.push_back({provider, w[2] == "on"});
        } else {
            return std::nullopt;
        }
    }
    if (first) return std::nullopt;
    return memory;
}

std::vector<std::wstring> putBackDnsCommands(const AdapterDns& original, std::wstring_view connectionName) {
    if (!isSafeConnectionName(connectionName)) return {};
    const std::wstring name = L"\"" + std::wstring(connectionName) + L"\"";
    if (original.dhcp) return {L"netsh interface ipv4 set dns name=" + name + L" source=dhcp"};
    if (original.servers.empty()) return {};
    for (const std::string& server : original.servers)
        if (!isIpLiteral(server)) return {};
    std::vector<std::wstring> commands;
    for (const bool v4 : {true, false}) {
        const std::wstring family = v4 ? L"ipv4" : L"ipv6";
        int index = 0;
        for (const std::string& server : original.servers) {
            if (isIPv4Literal(server) != v4) continue;
            ++index;
            if (index == 1)
                commands.push_back(L"netsh interface " + family + L" set dns name=" + name + L" static " +
                                   widen(server));
            else
                commands.push_back(L"netsh interface " + family + L" add dns name=" + name + L" " +
                                   widen(server) + L" index=" + std::to_wstring(index));
        }
    }
    return commands;
}

} // namespace network
