#include "ui/settings_system.h"

namespace settingsui {

namespace {
System* registered = nullptr;
} // namespace

const char* System::buildDate() noexcept {
    return __DATE__;
}

void setSystem(System* system) noexcept {
    registered = system;
}

System* registeredSystem() noexcept {
    return registered;
}

} // namespace settingsui
