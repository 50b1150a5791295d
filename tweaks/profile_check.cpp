#include "tweaks/profile_check.h"

#include "tweaks/catalogue.h"
#include "tweaks/profile.h"

namespace profilecheck {

Outcome compareProfile(const JsonValue& tweaks, const TweakStateGrid& probed) {
    Outcome outcome;
    for (int c = 0; c < tweakCategoryCount; ++c) {
        const profile::CategoryStates states = profile::categoryStates(tweaks, c);
        for (int i = 0; i < states.count; ++i) {
            Item item;
            item.category = c;
            item.index = i;
            item.wanted = states.on[static_cast<std::size_t>(i)];
            item.found = probed[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            if (item.differs()) ++outcome.differ;
            outcome.items.push_back(item);
        }
    }
    return outcome;
}

std::string checkLine(const std::string& stamp, int differ) {
    return "[" + stamp + "] CLI check, " + std::to_string(differ) + " differ\n";
}

} // namespace profilecheck
