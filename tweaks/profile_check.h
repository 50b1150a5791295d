// The command-line check (--check FILE): which tweaks a profile names and whether the machine's
// probe reads each of them the way the profile wants. Nothing here writes; portable.
#pragma once

#include "support/json.h"
#include "tweaks/probe_table.h"

#include <string>
#include <vector>

namespace profilecheck {

// One tweak the profile names, with the state it asks for and the state the probe found.
struct Item {
    int category = 0;
    int index = 0;
    bool wanted = false;
    bool found = false;
    bool differs() const noexcept { return wanted != found; }
};

struct Outcome {
    std::vector<Item> items; // in category order, then tweak order
    int differ = 0;          // items whose probe does not read as wanted
};

// Every tweak the "tweaks" object of a profile names, switched on or off, read by the same rules
// as an apply of the profile (profile::categoryStates: categories 0..6, the first eight elements
// of an array, element on when asInt64 is not zero), compared with the probed states.
Outcome compareProfile(const JsonValue& tweaks, const TweakStateGrid& probed);

// "[stamp] CLI check, <n> differ" and a line feed.
std::string checkLine(const std::string& stamp, int differ);

} // namespace profilecheck
