// The predefined key behind each registry root, for the Windows side of the registry layer, the
// backup store, the probes and the write engine. Windows-only.
#pragma once

#include <windows.h>

#include "registry/registry.h"

inline HKEY regRootKey(RegRoot root) noexcept {
    switch (root) {
    case RegRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegRoot::Users:
        return HKEY_USERS;
    case RegRoot::CurrentUser:
        break;
    }
    return HKEY_CURRENT_USER;
}
