// Apply then restore through the command line's engine (tests/programs/apply_worker.exe, one
// process for "--apply FILE", another for "--restore", backup.dat in the worker's own data folder):
// afterwards every key and value any tweak can touch (tests/platform/tweak_snapshot.h) is exactly
// as before, type and bytes, keys the program created are gone, and backup.dat is gone.
//
// Cases: the three presets on the prefix's own values, then random toggle sets drawn from a fixed
// seed, each over originals planted from the same seed (other types, other bytes, unterminated
// texts, missing values), so that the restore has types and absences to put back; every other
// set has a second random set applied over it before the restore. Last, the classic context
// menu's key deletion over a key of the user's own.
//   VARNHOLD_ROUND_TRIPS=N        random sets to run (default 5; 200 for the long run)
//   VARNHOLD_ROUND_TRIP_SEED=S    another seed (default 20261231)
// Categories whose system programs Wine lacks fail their writes; the picture must still be equal.
// The prefix's values are put back with raw writes at the end, also when a case fails.
#include "tweak_snapshot.h"

#include "tweaks/catalogue.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using tweaksnapshot::difference;
using tweaksnapshot::differenceCount;
using tweaksnapshot::Snapshot;
using tweaksnapshot::WorkerHome;

using States = std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount>;

unsigned long environmentNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoul(text, nullptr, 10);
}

std::string presetProfile(TweakPreset preset) {
    States on{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            on[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                ((presetMask(preset, c) >> i) & 1u) != 0;
    std::array<bool, tweakCategoryCount> listed{};
    listed.fill(true);
    return tweaksnapshot::profileText(on, listed);
}

// Every tweak on or off by a coin; a category is left out of the profile one time in eight.
std::string randomProfile(std::mt19937& rng) {
    States on{};
    std::array<bool, tweakCategoryCount> listed{};
    for (int c = 0; c < tweakCategoryCount; ++c) {
        listed[static_cast<std::size_t>(c)] = rng() % 8 != 0;
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            on[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = rng() % 2 != 0;
    }
    return tweaksnapshot::profileText(on, listed);
}

std::vector<std::uint8_t> randomBytes(std::mt19937& rng, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

std::vector<std::uint8_t> textBytes(const std::wstring& text, bool terminated) {
    std::vector<std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                  reinterpret_cast<const std::uint8_t*>(text.c_str()) +
                                      (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
    return out;
}

// Half of the values the tweaks write get another original: missing (with or without its key), a
// DWORD, a text (with or without its terminator), an expandable text, binary bytes or a QWORD.
void plantOriginals(const tweaksnapshot::Places& places, std::mt19937& rng) {
    for (const auto& [id, entry] : places.values) {
        if (!entry.written || rng() % 2 == 0) continue;
        HKEY key = nullptr;
        const unsigned kind = rng() % 8;
        if (kind <= 1) {
            // Missing; kind 1 also makes sure that its key exists.
            const LSTATUS opened =
                kind == 0
                    ? RegOpenKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, KEY_SET_VALUE, &key)
                    : RegCreateKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
            if (opened == ERROR_SUCCESS) {
                RegDeleteValueW(key, entry.valueName.c_str());
                RegCloseKey(key);
            }
            continue;
        }
        DWORD type = REG_DWORD;
        std::vector<std::uint8_t> data;
        const std::wstring text = L"planted " + std::to_wstring(rng() % 100000);
        switch (kind) {
        case 2:
            data = randomBytes(rng, 4);
            break;
        case 3:
            type = REG_SZ;
            data = textBytes(text, true);
            break;
        case 4:
            type = REG_SZ;
            data = textBytes(text, false);
            break;
        case 5:
            type = REG_EXPAND_SZ;
            data = textBytes(L"%SystemRoot%\\" + text, true);
            break;
        case 6:
            type = REG_BINARY;
            data = randomBytes(rng, rng() % 7);
            break;
        default:
            type = REG_QWORD;
            data = randomBytes(rng, 8);
            break;
        }
        if (RegCreateKeyExW(regRootKey(entry.root), entry.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            continue;
        std::vector<std::uint8_t> buffer = data;
        buffer.insert(buffer.end(), {0xFF, 0xFF}); // keeps an unterminated text unterminated
        RegSetValueExW(key, entry.valueName.c_str(), 0, type, data.empty() ? nullptr : buffer.data(),
                       static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        places = tweaksnapshot::touchedPlaces();
        prefix = tweaksnapshot::take(places);
    }

    void TearDown() override {
        // The prefix's own values, whatever happened.
        if (differenceCount(prefix, tweaksnapshot::take(places)) != 0) tweaksnapshot::forceBack(prefix);
        EXPECT_EQ(difference(prefix, tweaksnapshot::take(places)), "") << "the prefix is not as it was";
    }

    // One apply and one restore from the registry as it is now; the number of places the apply
    // changed. A failure leaves the registry as it was before the apply.
    int roundTrip(const std::string& name, const std::string& profile, const std::string& second = {}) {
        SCOPED_TRACE(name + ": " + profile + (second.empty() ? "" : ", then " + second));
        const Snapshot before = tweaksnapshot::take(places);
        // A second profile applied over the first, in a process of its own, must not take the
        // first one's values for originals.
        for (const std::string* text : {&profile, &second}) {
            if (text->empty()) continue;
            const tweaksnapshot::WorkerRun applied = home.apply(*text);
            EXPECT_TRUE(applied.ended);
            EXPECT_TRUE(applied.exitCode == 0 || applied.exitCode == 2) << applied.exitCode;
        }
        const int changed = differenceCount(before, tweaksnapshot::take(places));

        const tweaksnapshot::WorkerRun restored = home.restore();
        EXPECT_TRUE(restored.ended);
        EXPECT_EQ(restored.exitCode, 0u);
        const std::string left = difference(before, tweaksnapshot::take(places));
        EXPECT_EQ(left, "") << "not restored";
        EXPECT_FALSE(testsupport::fileExists(home.backupPath())) << "backup.dat after the restore:\n"
                                                                 << testsupport::readFile(home.backupPath());
        if (!left.empty() || testsupport::fileExists(home.backupPath())) {
            ++failedTrips;
            tweaksnapshot::forceBack(before);
            DeleteFileW(home.backupPath().c_str());
        }
        return changed;
    }

    tweaksnapshot::Places places;
    Snapshot prefix;
    WorkerHome home;
    int failedTrips = 0;
};

TEST_F(RoundTrip, EveryPresetPutsBackEveryTouchedValueAndKey) {
    const struct {
        const char* name;
        TweakPreset preset;
    } presets[] = {{"Safe", TweakPreset::Safe},
                   {"Balanced", TweakPreset::Balanced},
                   {"Aggressive", TweakPreset::Aggressive}};
    for (const auto& preset : presets) {
        const int changed = roundTrip(preset.name, presetProfile(preset.preset));
        // A profile lists every tweak, on or off: many of the prefix's values change.
        EXPECT_GT(changed, 20) << preset.name;
        std::printf("preset %s: %d places changed by the apply\n", preset.name, changed);
    }
    EXPECT_EQ(failedTrips, 0);
}

TEST_F(RoundTrip, RandomToggleSetsOverPlantedOriginalsPutBackEveryTouchedValueAndKey) {
    const unsigned long trips = environmentNumber("VARNHOLD_ROUND_TRIPS", 5);
    const unsigned long seed = environmentNumber("VARNHOLD_ROUND_TRIP_SEED", 20261231);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    long changedTotal = 0;
    for (unsigned long trip = 0; trip < trips; ++trip) {
        plantOriginals(places, rng);
        const std::string profile = randomProfile(rng);
        // Every other set is applied over another one before the restore.
        changedTotal +=
            roundTrip("random set " + std::to_string(trip), profile, trip % 2 == 1 ? randomProfile(rng) : "");
        tweaksnapshot::forceBack(prefix); // the next set plants over the prefix's own values
    }
    std::printf("%lu round trips (seed %lu): %ld places changed by the applies, %d not restored\n", trips,
                seed, changedTotal, failedTrips);
    EXPECT_GT(changedTotal, static_cast<long>(trips) * 10);
    EXPECT_EQ(failedTrips, 0);
}

// The classic context menu's off state deletes its key. A key that was there before the program
// (empty, or holding values the program never wrote) must be there again after the restore, with
// everything it held, also when the on state wrote into it first, and when the on state makes the
// key again after the off state took it away (it is still not a key the program created: nothing
// of it may stay in backup.dat).
TEST_F(RoundTrip, ClassicMenuOffOverTheUsersOwnKeyIsUndoneByTheRestore) {
    const std::wstring menuKey =
        tweaktable::wide(tweaktable::tweakAction(3, 2)->values[0].subKey); // Visual 2, "Classic context menu"
    const std::string off = R"({"tweaks": {"3": [0, 0, 0, 0, 0, 0, 0, 0]}})";
    const std::string on = R"({"tweaks": {"3": [0, 0, 1, 0, 0, 0, 0, 0]}})";
    const struct {
        const char* name;
        bool withDefault;   // the key's default value is "" (what the on state writes)
        bool withThreading; // a value of the user's own: ThreadingModel = "Apartment"
        const std::string& first;
        std::string second;
    } cases[] = {
        {"only the default value", true, false, off, ""},
        {"an empty key", false, false, off, ""},
        {"a value of its own", false, true, off, ""},
        {"both", true, true, off, ""},
        {"an empty key, on then off", false, false, on, off},
        {"only the default value, off then on", true, false, off, on},
        {"a value of its own, off then on", false, true, off, on},
    };
    const std::wstring apartment = L"Apartment";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, menuKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegDeleteValueW(key, L"");
        RegDeleteValueW(key, L"ThreadingModel");
        if (c.withDefault)
            RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        if (c.withThreading)
            RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(apartment.c_str()),
                           static_cast<DWORD>((apartment.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);

        roundTrip(c.name, c.first, c.second);
        wchar_t threading[32] = {};
        DWORD size = sizeof(threading);
        const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, menuKey.c_str(), L"ThreadingModel",
                                          RRF_RT_REG_SZ, nullptr, threading, &size);
        if (c.withThreading) {
            EXPECT_EQ(read, ERROR_SUCCESS) << "the user's own value is lost";
            EXPECT_EQ(std::wstring(threading), apartment);
        }
        tweaksnapshot::forceBack(prefix);
    }
    EXPECT_EQ(failedTrips, 0);
}

} // namespace
