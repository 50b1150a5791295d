#include "tweaks/profile.h"

#include <string>

namespace profile {

std::string profileText(const ToggleStates& states) {
    std::string text = "{\n  \"app\": \"Varnhold\",\n  \"version\": \"";
    text += programVersion;
    text += "\",\n  \"tweaks\": {\n";
    for (int c = 0; c < tweakCategoryCount; ++c) {
        text += "    \"" + std::to_string(c) + "\": [";
        const auto& category = states[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < category.size(); ++i) {
            if (i > 0) text += ", ";
            text += category[i] ? '1' : '0';
        }
        text += c + 1 < tweakCategoryCount ? "],\n" : "]\n";
    }
    text += "  }\n}\n";
    return text;
}

const JsonValue* profileTweaks(const JsonValue& root) noexcept {
    const JsonValue& tweaks = root.member("tweaks");
    return tweaks.kind == JsonKind::Object ? &tweaks : nullptr;
}

CategoryStates categoryStates(const JsonValue& tweaks, int category) noexcept {
    CategoryStates result;
    if (category < 0 || category >= tweakCategoryCount) return result;
    // Keys are "0" to "6": one decimal digit.
    const char key[2] = {static_cast<char>('0' + category), '\0'};
    const JsonValue& list = tweaks.member(key);
    if (list.kind != JsonKind::Array) return result;
    const std::size_t count = list.count() < result.on.size() ? list.count() : result.on.size();
    result.count = static_cast<int>(count);
    for (std::size_t i = 0; i < count; ++i) result.on[i] = list.item(i).asInt64(0) != 0;
    return result;
}

ImportResult importProfileText(std::string_view text, const ToggleStates& current) noexcept {
    ImportResult result;
    result.states = current;
    JsonValue root;
    if (!parseJson(text, root)) return result;
    const JsonValue* tweaks = profileTweaks(root);
    if (!tweaks) return result;
    result.ok = true;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const CategoryStates given = categoryStates(*tweaks, c);
        auto& states = result.states[static_cast<std::size_t>(c)];
        const int limit = given.count < tweakCount(c) ? given.count : tweakCount(c);
        for (int i = 0; i < limit; ++i) {
            const auto index = static_cast<std::size_t>(i);
            if (states[index] != given.on[index]) ++result.changed;
            states[index] = given.on[index];
        }
    }
    return result;
}

} // namespace profile
