// The small text readers, one per input: the first byte picks the reader, the rest is its text.
//   0  leadingInt64 (settings and report values): the C library's strtoll reads the same number
//   1  parseRememberedStartType (services.ini): an exact reading of "blanks, digits, blanks"
//   2  decodeSettings / encodeSettings (settings.ini integers): ranges, and a decoded record
//      survives an encode and decode unchanged
//   3  parseGameList / fitGameList: clean lower-case names that read back the same when joined,
//      and a cut list buffer that never splits a character
//   4  parseInstalledPackages (PowerShell's package list): clean lower-case names that read back
//      the same when joined with CR LF
// Wide texts take the bytes as code units one each, except that 0xFE takes the next two bytes as
// one unit, so any unit is reachable.
#include "fuzz_support.h"
#include "storage/settings.h"
#include "tools/debloat.h"
#include "tools/game_mode.h"
#include "tools/services.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

using fuzzsupport::check;

using fuzzsupport::wideOf;

// Non-ASCII units end a number like any other letter, so they narrow to one.
std::string narrowed(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out += c >= 0 && c < 0x80 ? static_cast<char>(c) : 'x';
    return out;
}

bool hasUpper(std::string_view text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

void leadingNumber(std::string_view bytes) {
    const std::wstring text = wideOf(bytes);
    const std::string narrow = narrowed(text);
    const long long expected = std::strtoll(narrow.c_str(), nullptr, 10);
    check(leadingInt64(text) == expected);
}

void rememberedStartType(std::string_view bytes) {
    const std::wstring text = wideOf(bytes);
    const int value = tools::parseRememberedStartType(text);
    check(value >= -1);

    const std::string narrow = narrowed(text);
    std::string_view t = narrow;
    // Narrowing keeps every blank and digit where it was and turns other units into letters.
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    int expected = -1;
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos) {
        int parsed = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), parsed);
        if (ec == std::errc() && end == t.data() + t.size()) expected = parsed;
    }
    check(value == expected);
    // Blanks around a number are allowed.
    if (value >= 0) check(tools::parseRememberedStartType(L" \t" + text + L"\t ") == value);
}

void settingsValues(std::string_view bytes) {
    check(std::wstring_view(settingKeys[6]) == L"speed10" &&
          std::wstring_view(settingKeys[9]) == L"language");
    SettingsRaw raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::uint32_t v = 0;
        if (bytes.size() >= 4 * (i + 1)) std::memcpy(&v, bytes.data() + 4 * i, 4);
        // Mostly small numbers, so the ranges' edges are reached often.
        raw[i] = (v & 0x80000000u) ? static_cast<int>(v) : static_cast<int>(v % 512) - 256;
    }
    const SettingsFile file = decodeSettings(raw);
    const Settings& s = file.values;
    check(s.particleCount >= 20 && s.particleCount <= 220);
    check(s.particleSpeed >= 0.2f && s.particleSpeed <= 3.0f);
    check(file.language >= 0 && file.language <= 2);
    check(file.accent >= 0 && file.accent <= 4);
    check(s.channel == 0 || s.channel == 1);
    check(s.launchAtStartup == false);

    const SettingsRaw written = encodeSettings(file);
    check(decodeSettings(written) == file);
    check(encodeSettings(decodeSettings(written)) == written);
    const int speed10 = raw[6]; // "speed10"
    if (speed10 >= 2 && speed10 <= 30) check(written[6] == speed10);

    // Every key missing: the defaults, with the given language (clamped).
    const SettingsFile defaults = decodeSettings(settingDefaults(raw[9])); // "language"
    check(defaults.values == Settings{} && defaults.accent == 0 &&
          defaults.language == std::clamp(raw[9], 0, 2));

    // Any float speed is written as a readable value.
    float speed = 0;
    if (bytes.size() >= 4) std::memcpy(&speed, bytes.data(), 4);
    const int encoded = encodeParticleSpeed(speed);
    check(encoded >= 2 && encoded <= 30);
    check(encodeParticleSpeed(decodeParticleSpeed(encoded)) == encoded);
}

std::string joined(const std::set<std::string>& names, std::string_view separator) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += separator;
        out += n;
    }
    return out;
}

void gameList(std::string_view text) {
    const std::set<std::string> names = tools::parseGameList(text);
    for (const std::string& n : names) {
        check(!n.empty() && n.find(',') == std::string::npos && !hasUpper(n));
        for (char edge : {n.front(), n.back()})
            check(std::string_view(" \t\n\r\v\f").find(edge) == std::string_view::npos);
    }
    check(tools::parseGameList(joined(names, ",")) == names);
    check(tools::parseGameList(" , " + joined(names, " ,\t") + ",,") == names);

    const std::string fitted = tools::fitGameList(text);
    check(fitted.size() < tools::gameListCapacity);
    check(text.substr(0, fitted.size()) == fitted);
    if (text.size() < tools::gameListCapacity) check(fitted == text);
    if (fitted.size() < text.size())
        check((static_cast<unsigned char>(text[fitted.size()]) & 0xC0) != 0x80 || fitted.empty());
    check(tools::fitGameList(fitted) == fitted);
}

void installedPackages(std::string_view text) {
    const tools::InstalledPackages names = tools::parseInstalledPackages(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(names.size() <= lines);
    for (const std::string& n : names) {
        check(!n.empty() && n.find('\n') == std::string::npos && !hasUpper(n));
        check(n.back() != '\r' && n.back() != ' ');
        check(tools::checkOutputNamesPackage(n) == (n.find_first_not_of(" \r\t") != std::string::npos));
    }
    check(tools::parseInstalledPackages(joined(names, "\r\n")) == names);
    check(tools::parseInstalledPackages("\n" + joined(names, " \r\r\n\n") + "\r") == names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        leadingNumber(text);
        break;
    case 1:
        rememberedStartType(text);
        break;
    case 2:
        settingsValues(text);
        break;
    case 3:
        gameList(text);
        break;
    default:
        installedPackages(text);
        break;
    }
    return 0;
}
