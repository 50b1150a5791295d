// The two build settings of the updater, fixed when the program is built (CMake cache variables
// VARNHOLD_UPDATE_URL and VARNHOLD_UPDATE_PUBKEY): nothing read at run time (settings, environment,
// registry) can change them. Portable.
#pragma once

#include <string_view>

namespace updater {

// The manifest address: an https address on the maker's update server whose path is
// "/api/update.json" (the check appends channel and version).
std::string_view manifestAddress() noexcept;

// Base64 of the DER SubjectPublicKeyInfo of the maker's ECDSA P-256 key, or empty: with a key, a
// manifest counts only with a valid detached signature (updater/signature.h).
std::string_view manifestPublicKey() noexcept;

} // namespace updater
