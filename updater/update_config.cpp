#include "updater/update_config.h"

// Both come from the build (top-level CMakeLists.txt); these defaults only keep a bare compile
// of this file working.
#ifndef VARNHOLD_UPDATE_URL
#define VARNHOLD_UPDATE_URL "https://update.varnhold.app/api/update.json"
#endif
#ifndef VARNHOLD_UPDATE_PUBKEY
#define VARNHOLD_UPDATE_PUBKEY ""
#endif

namespace updater {

std::string_view manifestAddress() noexcept {
    return VARNHOLD_UPDATE_URL;
}

std::string_view manifestPublicKey() noexcept {
    return VARNHOLD_UPDATE_PUBKEY;
}

} // namespace updater
