// SHA-256 hashing through the Windows CryptoAPI. Windows-only implementation; this
// header itself includes no <windows.h>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal characters, or an empty text when any
// step of the platform hashing fails (callers treat that as a mismatch).
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

// Seam for tests: the platform steps sha256Hex takes, as plain function pointers over opaque
// handles. sha256CryptoApi() is the real CryptoAPI (PROV_RSA_AES, CRYPT_VERIFYCONTEXT, CALG_SHA_256),
// which sha256Hex(bytes) uses; a test passes a table whose steps fail to see the failure paths.
struct Sha256Platform {
    bool (*acquireContext)(std::uintptr_t& provider);
    bool (*createHash)(std::uintptr_t provider, std::uintptr_t& hash);
    bool (*hashData)(std::uintptr_t hash, const unsigned char* data, unsigned long length);
    bool (*getHashValue)(std::uintptr_t hash, unsigned char* out, unsigned long& length);
    void (*destroyHash)(std::uintptr_t hash);
    void (*releaseContext)(std::uintptr_t provider);
};
const Sha256Platform& sha256CryptoApi() noexcept;
[[nodiscard]] std::string sha256Hex(std::string_view bytes, const Sha256Platform& platform);
