// SHA-256 hashing through the Windows CryptoAPI.
#include "support/sha256.h"

#include <windows.h>

#include <wincrypt.h>

namespace {

bool acquireContext(std::uintptr_t& provider) {
    HCRYPTPROV handle = 0;
    if (!CryptAcquireContextW(&handle, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
    provider = static_cast<std::uintptr_t>(handle);
    return true;
}

bool createHash(std::uintptr_t provider, std::uintptr_t& hash) {
    HCRYPTHASH handle = 0;
    if (!CryptCreateHash(static_cast<HCRYPTPROV>(provider), CALG_SHA_256, 0, 0, &handle)) return false;
    hash = static_cast<std::uintptr_t>(handle);
    return true;
}

bool hashData(std::uintptr_t hash, const unsigned char* data, unsigned long length) {
    return CryptHashData(static_cast<HCRYPTHASH>(hash), data, length, 0) != FALSE;
}

bool getHashValue(std::uintptr_t hash, unsigned char* out, unsigned long& length) {
    DWORD size = length;
    if (!CryptGetHashParam(static_cast<HCRYPTHASH>(hash), HP_HASHVAL, out, &size, 0)) return false;
    length = size;
    return true;
}

void destroyHash(std::uintptr_t hash) {
    CryptDestroyHash(static_cast<HCRYPTHASH>(hash));
}

void releaseContext(std::uintptr_t provider) {
    CryptReleaseContext(static_cast<HCRYPTPROV>(provider), 0);
}

constexpr Sha256Platform kCryptoApi{acquireContext, createHash,  hashData,
                                    getHashValue,   destroyHash, releaseContext};

// Steps 2-5 once the context is held; the caller releases it on every path. Nothing here
// allocates before the hash is destroyed, so nothing can skip step 6.
bool hashWithContext(std::string_view bytes, const Sha256Platform& api, std::uintptr_t provider,
                     char (&hex)[64]) noexcept {
    std::uintptr_t hash = 0;
    if (!api.createHash(provider, hash)) return false;
    // CryptHashData takes a 32-bit length; every real input (at most 256 MiB) goes in one call.
    static const unsigned char none = 0;
    const unsigned char* data = bytes.empty() ? &none : reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    bool ok = true;
    do {
        const unsigned long part = left > 0x80000000u ? 0x80000000ul : static_cast<unsigned long>(left);
        ok = api.hashData(hash, data, part);
        data += part;
        left -= part;
    } while (ok && left > 0);
    unsigned char digest[32] = {};
    unsigned long length = sizeof digest;
    ok = ok && api.getHashValue(hash, digest, length) && length == sizeof digest;
    api.destroyHash(hash);
    if (!ok) return false;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return true;
}

} // namespace

const Sha256Platform& sha256CryptoApi() noexcept {
    return kCryptoApi;
}

std::string sha256Hex(std::string_view bytes, const Sha256Platform& platform) {
    std::uintptr_t provider = 0;
    if (!platform.acquireContext(provider)) return {};
    char hex[64];
    const bool ok = hashWithContext(bytes, platform, provider, hex);
    platform.releaseContext(provider);
    return ok ? std::string(hex, sizeof hex) : std::string();
}

std::string sha256Hex(std::string_view bytes) {
    return sha256Hex(bytes, kCryptoApi);
}
