// The remembered DNS configuration on the machine: read from the adapters' TCP/IP keys before the
// first change, kept in the data folder, put back through netsh and PowerShell.
#include <windows.h>

#include "network/adapters.h"
#include "network/dns_memory.h"
#include "network/dns_providers.h"
#include "network/network_commands.h"
#include "network/network_system.h"
#include "network/network_tweaks.h"
#include "support/data_folder.h"
#include "support/safe_file_win32.h"
#include "support/text.h"
#include "registry/registry.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace network {

namespace {

// A std::mutex cannot be locked twice by one thread, so the functions that take this one must not
// call each other. loadDnsMemory and saveDnsMemory take no lock themselves and rely on the caller
// here holding it. It is taken before pathMutex, never after it.
std::mutex memoryMutex; // one read-change-write of the file at a time in this process
std::mutex pathMutex;
std::wstring testPath;

// Compares without case, because one GUID comes from the file and the other from the machine's
// list. Texts of different length are settled before any conversion to UTF-16.
bool sameGuid(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(toUtf16(a).c_str(), -1, toUtf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The adapter's configuration as its TCP/IP key holds it; nothing when the value holds anything
// but addresses.
std::optional<AdapterDns> readAdapterDns(const std::string& guid) {
    const std::wstring key = tcpipInterfaceKey(toUtf16(guid));
    if (key.empty()) return std::nullopt;
    std::wstring nameServer;
    // A value that cannot be read is treated like an empty one, so the adapter is reported as
    // using DHCP rather than as unreadable.
    if (!regReadString(RegRoot::LocalMachine, key, L"NameServer", nameServer)) nameServer.clear();
    return adapterDnsFromNameServer(guid, toUtf8(nameServer));
}

} // namespace

std::wstring dnsMemoryPath() {
    {
        // The lock covers only the test and the copy of testPath; it is released before
        // dataFolder() is called.
        std::lock_guard<std::mutex> lock(pathMutex);
        if (!testPath.empty()) return testPath;
    }
    return dataFolder() + L"\\dns_original.txt";
}

void setDnsMemoryPath(std::wstring path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    testPath = std::move(path);
}

LoadedDnsMemory loadDnsMemory(const std::wstring& path) noexcept {
    LoadedDnsMemory out;
    try {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            // Only these two errors mean that no file exists. Another one, such as access denied,
            // must not pass for Missing, because the remember functions would then start from an
            // empty memory and write it over what stands there.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return out;
            out.state = DnsMemoryState::Rejected;
            return out;
        }
        // From here on Rejected is the standing answer, so each early return below reports it and
        // only a complete parse changes it to Loaded.
        out.state = DnsMemoryState::Rejected;
        safefile::Handle file = safefile::openChecked(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (!file.valid()) return out;
        LARGE_INTEGER size = {};
        // The size is checked before the buffer is allocated: 16384 bytes still pass, 16385 do
        // not, and the later cast to DWORD cannot truncate.
        if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
            static_cast<unsigned long long>(size.QuadPart) > dnsMemoryLimitBytes)
            return out;
        std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        // An empty file skips the read and goes straight to the parser. A read that delivers fewer
        // bytes than the measured size counts as a failure, so a partial text is not parsed.
        if (!text.empty() &&
            (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
             read != text.size()))
            return out;
        std::optional<DnsMemory> parsed = parseDnsMemory(text);
        if (!parsed) return out;
        out.state = DnsMemoryState::Loaded;
        out.memory = std::move(*parsed);
    } catch (...) {
        out.state = DnsMemoryState::Rejected;
    }
    return out;
}

bool saveDnsMemory(const std::wstring& path, const DnsMemory& memory) noexcept {
    try {
        // The error code is looked at only when the deletion failed; a file that is already gone
        // counts as removed.
        if (memory.empty()) return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
        return safefile::writeAtomically(path, formatDnsMemory(memory));
    } catch (...) {
        return false;
    }
}

bool rememberAdaptersBeforeChange(const std::vector<std::string>& guids) noexcept {
    try {
        std::lock_guard<std::mutex> lock(memoryMutex);
        const std::wstring path = dnsMemoryPath();
        LoadedDnsMemory loaded = loadDnsMemory(path);
        if (loaded.state == DnsMemoryState::Rejected) return false;
        bool all = true;
        bool changed = false;
        for (const std::string& guid : guids) {
            // The first record wins. Reading the adapter again after a change would store the
            // program's own servers as the original. The lookup also sees entries appended by this
            // loop, so a GUID listed twice is added once.
            if (loaded.memory.adapter(guid)) continue;
            if (loaded.memory.adapters.size() == maxRememberedAdapters) {
                all = false;
                continue;
            }
            std::optional<AdapterDns> now = readAdapterDns(guid);
            // One adapter that cannot be read makes the result false, but the remaining ones are
            // still read and saved.
            if (!now) {
                all = false;
                continue;
            }
            loaded.memory.adapters.push_back(std::move(*now));
            changed = true;
        }
        // The whole batch is written once, and not at all when every adapter was already
        // remembered.
        if (changed && !saveDnsMemory(path, loaded.memory)) return false;
        return all;
    } catch (...) {
        return false;
    }
}

bool rememberDohBeforeChange(int provider, bool enable) noexcept {
    try {
        if (provider < 1 || provider >= dnsProviderCount) return false;
        std::lock_guard<std::mutex> lock(memoryMutex);
        const std::wstring path = dnsMemoryPath();
        LoadedDnsMemory loaded = loadDnsMemory(path);
        if (loaded.state == DnsMemoryState::Rejected) return false;
        if (loaded.memory.dohOf(provider)) return true;
        // The state before the change is inferred, not read: switching provider 2 on stores {2,
        // false}, and a later restore then builds the command that removes its entries.
        loaded.memory.doh.push_back({provider, !enable});
        return saveDnsMemory(path, loaded.memory);
    } catch (...) {
        return false;
    }
}

bool dnsRemembered() noexcept {
    try {
        std::lock_guard<std::mutex> lock(memoryMutex);
        const LoadedDnsMemory loaded = loadDnsMemory(dnsMemoryPath());
        return loaded.state == DnsMemoryState::Loaded && !loaded.memory.empty();
    } catch (...) {
        return false;
    }
}

// The lock is held while the commands run, so a concurrent remember call waits until the file has
// been rewritten and cannot have its new entry overwritten by the list built here.
DnsRestoreOutcome restoreRememberedDns() noexcept {
    DnsRestoreOutcome outcome;
    try {
        std::lock_guard<std::mutex> lock(memoryMutex);
        const std::wstring path = dnsMemoryPath();
        const LoadedDnsMemory loaded = loadDnsMemory(path);
        if (loaded.state == DnsMemoryState::Missing) return outcome;
        if (loaded.state == DnsMemoryState::Rejected) {
            // Nothing in it is trusted: forgotten without a command.
            DeleteFileW(path.c_str());
            return outcome;
        }
        const std::vector<AdapterRecord> machine = listAdapters();
        // An empty list counts as failure: putBackDnsCommands gives one when it cannot build the
        // commands, and the entry must then stay remembered.
        const auto runAll = [](const std::vector<std::wstring>& commands, unsigned long limitMs) {
            if (commands.empty()) return false;
            bool ok = true;
            for (const std::wstring& command : commands) {
                if (command.empty()) return false;
                // The call stands left of && so that it runs even after an earlier failure. If the
                // first command fails and the second succeeds, the result is still false.
                ok = runNetworkCommand(command, limitMs) && ok;
            }
            return ok;
        };
        DnsMemory left;
        for (const AdapterDns& original : loaded.memory.adapters) {
            const AdapterRecord* present = nullptr;
            for (const AdapterRecord& adapter : machine)
                if (isBracedGuid(adapter.guidName) && sameGuid(adapter.guidName, original.guid))
                    present = &adapter;
            // The name on the command line is the machine's, looked up from the machine's GUID.
            if (present &&
                runAll(putBackDnsCommands(original, connectionName(present->guidName)), dnsCommandLimitMs)) {
                ++outcome.restored;
            } else {
                ++outcome.kept;
                // Kept entries are copied unchanged, so the next restore tries them again.
                left.adapters.push_back(original);
            }
        }
        for (const DohOriginal& original : loaded.memory.doh) {
            if (runAll({dnsOverHttpsCommand(original.provider, original.on)}, dnsOverHttpsLimitMs)) {
                ++outcome.restored;
            } else {
                ++outcome.kept;
                left.doh.push_back(original);
            }
        }
        // With everything put back, left is empty and this call deletes the file. An exception
        // before this point leaves the old file as it was, with all its entries still remembered.
        saveDnsMemory(path, left);
    } catch (...) {}
    return outcome;
}

} // namespace network
