#include "ui/settings_system.h"

namespace settingsui {

namespace {
System* registered = nullptr;
} // namespace

void setSystem(System* system) noexcept {
    registered = system;
}

System* registeredSystem() noexcept {
    return registered;
}

} // namespace settingsui
