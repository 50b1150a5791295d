// The registry-file texts of categories 4..6 (Games, FiveM, Delay), built once from the tweak
// rows: one per tweak and state, each a complete REGEDIT5 file with single line feeds (the import
// adds the carriage returns). Joining several texts into one import.
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int firstFileCategory = 4;
constexpr int fileCategoryCount = 3;
constexpr int tweaksPerCategory = 8;

// [category - 4][2 * index + (on ? 0 : 1)]; empty for a tweak that is no registry-file tweak.
using PayloadTexts = std::array<std::array<std::string, 2 * tweaksPerCategory>, fileCategoryCount>;

const PayloadTexts& payloadTexts() {
    static const PayloadTexts texts = [] {
        PayloadTexts all;
        for (int c = 0; c < fileCategoryCount; ++c) {
            for (int i = 0; i < tweaksPerCategory; ++i) {
                const tweaktable::TweakAction* action = tweaktable::tweakAction(firstFileCategory + c, i);
                if (action == nullptr) continue;
                all[c][2 * i] = tweaktable::regFileText(*action, true);
                all[c][2 * i + 1] = tweaktable::regFileText(*action, false);
            }
        }
        return all;
    }();
    return texts;
}

} // namespace

const char* regPayload(int category, int index, bool on) noexcept {
    if (category < firstFileCategory || category >= firstFileCategory + fileCategoryCount || index < 0 ||
        index >= tweaksPerCategory)
        return nullptr;
    try {
        const std::string& text = payloadTexts()[static_cast<std::size_t>(category - firstFileCategory)]
                                                [static_cast<std::size_t>(2 * index + (on ? 0 : 1))];
        return text.empty() ? nullptr : text.c_str();
    } catch (...) {
        return nullptr; // the texts could not be built (out of memory)
    }
}

std::string joinRegPayloads(const char* const* payloads, int count) {
    std::string joined(tweaktable::joinedRegHeader);
    for (int i = 0; payloads != nullptr && i < count; ++i) {
        const char* payload = payloads[i];
        if (payload == nullptr) continue;
        const char* body = std::strchr(payload, '\n');
        joined += body != nullptr ? body + 1 : payload;
        joined += '\n';
    }
    return joined;
}
