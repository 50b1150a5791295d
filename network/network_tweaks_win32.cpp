// The network tweak engine: walks the network rows' definitions (network_commands.h) through the
// registry layer and the command runner.
#include <windows.h>

#include "network/network_tweaks.h"

#include "network/network_commands.h"
#include "registry/registry.h"
#include "support/command_runner.h"
#include "support/text.h"
#include "support/utf16.h"

#include <atomic>

namespace {

using utf16::wide;

// Applies and reads back a network tweak by looking up its definition and branching on its kind: a
// netsh command, registry values or adapter properties. The two function pointers here are the
// shared state; null selects the real command runner or adapter look-up. Commands pass through the
// first and active-adapter queries through the second, whereas registry calls go directly to the
// machine.
std::atomic<NetworkCommandRunner> commandRunner{nullptr};
std::atomic<ActiveAdapterSource> adapterSource{nullptr};

bool runCommand(const std::wstring& command, unsigned long limitMs) noexcept {
    return runNetworkCommand(command, limitMs);
}

ActiveAdapter activeAdapter() noexcept {
    // Loaded once into a local, so the pointer that is tested is also the one called, even if
    // another thread resets the source in between.
    const ActiveAdapterSource source = adapterSource.load();
    return source != nullptr ? source() : findActiveAdapter();
}

std::uint32_t valueFor(const NetworkDword& value, bool on) noexcept {
    return on ? value.onValue : value.offValue;
}

bool isOn(const NetworkDword& value, const std::wstring& subKey) noexcept {
    // The off value is passed as the read's fallback, so a missing value counts as off.
    return regReadDword(RegRoot::LocalMachine, subKey, wide(value.valueName), value.offValue) ==
           value.onValue;
}

// The active adapter's interface key, or empty when none was found. `found` tells the two apart
// from an adapter whose name is not a GUID (also empty).
std::wstring activeInterfaceKey(bool& found) {
    const ActiveAdapter adapter = activeAdapter();
    found = adapter.found;
    if (!adapter.found) return {};
    return tcpipInterfaceKey(toUtf16(adapter.guidName));
}

// Writes the pair under its machine-wide keys and then, under the same value names, in the active
// adapter's interface key. The definition must carry both values[0] and values[1].
bool applyNoDelay(const NetworkTweakDef& def, bool on) {
    const NetworkDword& noDelay = def.values[0];
    const NetworkDword& ack = def.values[1];
    // The && skips the second write when the first fails, but the interface key below is still
    // attempted.
    const bool ok =
        regWriteDword(RegRoot::LocalMachine, wide(noDelay.subKey), wide(noDelay.valueName),
                      valueFor(noDelay, on)) &&
        regWriteDword(RegRoot::LocalMachine, wide(ack.subKey), wide(ack.valueName), valueFor(ack, on));
    bool found = false;
    const std::wstring key = activeInterfaceKey(found);
    // Without an active adapter there is no interface key to write, so the machine-wide writes
    // alone decide the result.
    if (!found) return ok;
    if (key.empty()) return false; // an adapter name that is not a GUID names no key to write
    // Kept in separate variables rather than joined by &&, so a failure here doesn't stop the
    // second value from being written.
    const bool wroteNoDelay =
        regWriteDword(RegRoot::LocalMachine, key, wide(noDelay.valueName), valueFor(noDelay, on));
    const bool wroteAck = regWriteDword(RegRoot::LocalMachine, key, wide(ack.valueName), valueFor(ack, on));
    return ok && wroteNoDelay && wroteAck;
}

// Reads as on when values[0] has its on value in either place, the machine-wide key or the
// interface key. The second value isn't consulted.
bool probeNoDelay(const NetworkTweakDef& def) {
    const NetworkDword& noDelay = def.values[0];
    if (isOn(noDelay, wide(noDelay.subKey))) return true;
    bool found = false;
    const std::wstring key = activeInterfaceKey(found);
    // An empty key covers both a missing adapter and a name that is not a GUID, so found needs no
    // check of its own.
    return !key.empty() && isOn(noDelay, key);
}

std::vector<std::wstring> keywordsOf(const NetworkTweakDef& def) {
    std::vector<std::wstring> keywords;
    for (int k = 0; k < def.keywordCount; ++k) keywords.push_back(wide(def.keywords[k]));
    return keywords;
}

} // namespace

void setNetworkCommandRunner(NetworkCommandRunner runner) noexcept {
    commandRunner.store(runner);
}

void setActiveAdapterSource(ActiveAdapterSource source) noexcept {
    adapterSource.store(source);
}

bool runNetworkCommand(const std::wstring& command, unsigned long limitMs) noexcept {
    const NetworkCommandRunner runner = commandRunner.load();
    return runner != nullptr ? runner(command, limitMs) : runCommandWait(command, limitMs);
}

bool applyNetworkTweak(int index, bool on) noexcept {
    const NetworkTweakDef* def = networkTweakDef(index);
    if (def == nullptr) return false;
    // Building the wide strings can throw, and an exception leaving a noexcept function would end
    // the process; the catch turns it into false.
    try {
        switch (def->kind) {
        case NetworkTweakKind::Command:
            return runCommand(tcpAutotuningCommand(on), netshLimitMs);
        case NetworkTweakKind::NoDelay:
            return applyNoDelay(*def, on);
        case NetworkTweakKind::Dword: {
            const NetworkDword& value = def->values[0];
            return regWriteDword(RegRoot::LocalMachine, wide(value.subKey), wide(value.valueName),
                                 valueFor(value, on));
        }
        case NetworkTweakKind::AdapterProperty:
            // Switching the tweak on disables the property; only the read-back tells success.
            setAdapterAdvancedProperty(keywordsOf(*def), !on);
            // Success means the read-back matches the request: on needs all zero (true == true),
            // off needs not all zero (false == false). Only the first keyword is read, although
            // the command covers the whole list. If no adapter holds that property the read-back
            // is false, so switching off succeeds and switching on fails.
            return adapterPropertyAllZero(wide(def->keywords[0])) == on;
        }
    } catch (...) {}
    return false;
}

bool probeNetworkTweak(int index) noexcept {
    const NetworkTweakDef* def = networkTweakDef(index);
    if (def == nullptr) return false;
    try {
        switch (def->kind) {
        case NetworkTweakKind::Command:
            return true; // there is nothing to read back
        case NetworkTweakKind::NoDelay:
            return probeNoDelay(*def);
        case NetworkTweakKind::Dword:
            return isOn(def->values[0], wide(def->values[0].subKey));
        case NetworkTweakKind::AdapterProperty:
            return adapterPropertyAllZero(wide(def->keywords[0]));
        }
    } catch (...) {}
    return false;
}

bool setAdapterAdvancedProperty(const std::vector<std::wstring>& keywords, bool enabled) noexcept {
    try {
        const std::wstring command = adapterPropertyCommand(keywords, enabled);
        // An empty command has two causes: no keywords, which is nothing to do and so true, or a
        // refused keyword, which is false.
        if (command.empty()) return keywords.empty();
        runCommand(command, powerShellLimitMs); // the outcome is judged by reading the properties back
        return true;
    } catch (...) {
        return false;
    }
}

bool adapterPropertyAllZero(const std::wstring& keyword) noexcept {
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, adapterClassKey, 0, KEY_READ, &classKey) != ERROR_SUCCESS)
        return false;
    bool result = false;
    // Exceptions are caught inside, so the key opened above is closed on every path.
    try {
        std::vector<std::wstring> found;
        for (DWORD i = 0;; ++i) {
            wchar_t name[64] = {};
            // Must be set again on each pass: the call takes the buffer size in characters and
            // overwrites it with the length of the name.
            DWORD length = 64;
            const LSTATUS status =
                RegEnumKeyExW(classKey, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) continue; // a longer name is no adapter instance
            // The normal way out, when no subkeys are left; any other error also ends the walk,
            // and the texts gathered so far are still judged.
            if (status != ERROR_SUCCESS) break;
            const std::wstring subKey(name, length);
            if (!isAdapterInstanceName(subKey)) continue;
            std::wstring text;
            // An instance without the property adds nothing, so it can't turn the result false.
            if (regReadString(RegRoot::LocalMachine, std::wstring(adapterClassKey) + L"\\" + subKey, keyword,
                              text))
                found.push_back(std::move(text));
        }
        result = allPropertiesZero(found);
    } catch (...) {
        result = false;
    }
    RegCloseKey(classKey);
    return result;
}
