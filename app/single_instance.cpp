#include "app/single_instance.h"

namespace instance {

Claim classifyMutexCreate(bool gotHandle, unsigned long lastError) noexcept {
    if (gotHandle) return lastError == kErrorAlreadyExists ? Claim::Another : Claim::First;
    return lastError == kErrorAccessDenied ? Claim::Another : Claim::Unguarded;
}

} // namespace instance
