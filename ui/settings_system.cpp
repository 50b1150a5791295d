#include "ui/settings_system.h"

#include "ui/contrast.h"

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

void readSystemHighContrast() noexcept {
    if (registered) contrast::setSystemHighContrast(registered->systemHighContrast());
}

} // namespace settingsui
