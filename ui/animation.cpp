#include "ui/animation.h"

#include <imgui_internal.h>

#include <cmath>
#include <unordered_map>

namespace {
std::unordered_map<ImGuiID, float>& store() {
    static std::unordered_map<ImGuiID, float> values;
    return values;
}
bool gSystemAnimations = true;
} // namespace

void setSystemAnimations(bool on) {
    gSystemAnimations = on;
}

bool systemAnimations() {
    return gSystemAnimations;
}

float animateTo(ImGuiID id, float target, float speed) {
    auto& values = store();
    auto it = values.find(id);
    if (it == values.end()) {
        values.emplace(id, target);
        return target;
    }
    if (!gSystemAnimations) {
        it->second = target;
        return target;
    }
    float value = it->second;
    value += (target - value) * (1.0f - std::exp(-speed * ImGui::GetIO().DeltaTime));
    if (std::fabs(value - target) < 0.0005f) value = target;
    it->second = value;
    return value;
}

float animateTo(const char* name, float target, float speed) {
    return animateTo(animId(name), target, speed);
}

void setAnimValue(ImGuiID id, float value) {
    store()[id] = value;
}

void setAnimValue(const char* name, float value) {
    setAnimValue(animId(name), value);
}

ImGuiID animId(ImGuiID itemId, const char* suffix) {
    return ImHashStr(suffix, 0, itemId);
}

ImGuiID animId(const char* name) {
    return ImHashStr(name);
}

void clearAnimations() {
    store().clear();
}
