// Profile import: any text reads without faults over any current toggles. A text that is no
// profile leaves the toggles as they were; one that is changes only toggles of real tweaks, counts
// exactly the toggles it changed, agrees with the command-line check's reading of the same file,
// and the export of its result imports back to the same toggles.
#include "fuzz_support.h"
#include "support/json.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/profile.h"
#include "tweaks/profile_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using profile::ToggleStates;

using fuzzsupport::check;

int differing(const ToggleStates& a, const ToggleStates& b) {
    int n = 0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i) n += a[c][i] != b[c][i];
    return n;
}

// Current toggles picked by the input's bytes, so the fuzzer can steer them too.
ToggleStates currentFrom(std::string_view text, std::uint32_t salt) {
    std::uint32_t h = 2166136261u ^ salt;
    for (char ch : text) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    ToggleStates states{};
    for (auto& category : states)
        for (auto& on : category) {
            h = h * 1103515245u + 12345u;
            on = (h >> 16) & 1u;
        }
    return states;
}

ToggleStates inverted(const ToggleStates& states) {
    ToggleStates out = states;
    for (auto& category : out)
        for (auto& on : category) on = !on;
    return out;
}

int realTweaks() {
    int n = 0;
    for (int c = 0; c < tweakCategoryCount; ++c) n += tweakCount(c);
    return n;
}

void checkImport(std::string_view text, const ToggleStates& current) {
    const profile::ImportResult result = profile::importProfileText(text, current);

    JsonValue root;
    const bool parsed = parseJson(text, root);
    const JsonValue* tweaks = parsed ? profile::profileTweaks(root) : nullptr;
    check(result.ok == (tweaks != nullptr));
    if (!result.ok) {
        check(result.states == current);
        check(result.changed == 0);
        return;
    }

    check(result.changed == differing(result.states, current));
    check(result.changed >= 0 && result.changed <= realTweaks());
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const auto cat = static_cast<std::size_t>(c);
        const profile::CategoryStates given = profile::categoryStates(*tweaks, c);
        check(given.count >= 0 && given.count <= maxTweaksPerCategory);
        check(given.count == 0 || tweaks->member(std::to_string(c)).count() >= std::size_t(given.count));
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            // Beyond the tweaks a category has, or beyond what the file lists, nothing moves.
            if (i >= tweakCount(c) || i >= given.count)
                check(result.states[cat][idx] == current[cat][idx]);
            else
                check(result.states[cat][idx] == given.on[idx]);
        }
    }

    // The command-line check reads the same toggles from the same file.
    TweakStateGrid probed{};
    const profilecheck::Outcome outcome = profilecheck::compareProfile(*tweaks, probed);
    int wantedOn = 0;
    for (const profilecheck::Item& item : outcome.items) {
        check(item.category >= 0 && item.category < tweakCategoryCount);
        check(item.index >= 0 && item.index < maxTweaksPerCategory);
        check(item.found == false);
        if (item.index < tweakCount(item.category))
            check(
                item.wanted ==
                result.states[static_cast<std::size_t>(item.category)][static_cast<std::size_t>(item.index)]);
        wantedOn += item.wanted;
    }
    check(outcome.differ == wantedOn);

    // The export of the result imports back to the same toggles: over themselves it changes
    // nothing, over their opposite it changes every real tweak.
    const std::string exported = profile::profileText(result.states);
    const profile::ImportResult same = profile::importProfileText(exported, result.states);
    check(same.ok && same.states == result.states && same.changed == 0);
    const profile::ImportResult flipped = profile::importProfileText(exported, inverted(result.states));
    check(flipped.ok && flipped.changed == realTweaks());
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < tweakCount(c); ++i)
            check(flipped.states[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] ==
                  result.states[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkImport(text, ToggleStates{});
    checkImport(text, currentFrom(text, 0x5a17u));
    // Reading is deterministic.
    const ToggleStates current = currentFrom(text, 7u);
    const profile::ImportResult a = profile::importProfileText(text, current);
    const profile::ImportResult b = profile::importProfileText(text, current);
    check(a.ok == b.ok && a.states == b.states && a.changed == b.changed);
    return 0;
}
