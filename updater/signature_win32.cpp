// ECDSA P-256 verification of the manifest with CNG. bcrypt.dll is loaded from the system folder
// when the first signed manifest is checked.
#include "updater/signature.h"

#include "support/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <optional>
#include <vector>

namespace updater {
namespace {

using OpenProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using ImportKeyPair = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, BCRYPT_KEY_HANDLE*,
                                        PUCHAR, ULONG, ULONG);
using DestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using VerifySignature = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);

// The five entry points, null until found. They are usable only together, so one missing export
// makes ready() false and the verification fails.
struct Cng {
    OpenProvider open = nullptr;
    CloseProvider close = nullptr;
    ImportKeyPair import = nullptr;
    DestroyKey destroy = nullptr;
    VerifySignature verify = nullptr;
    bool ready() const noexcept { return open && close && import && destroy && verify; }
};

// The static is filled once, on the first call, even if several threads arrive together. A failed
// load is kept as well, so later calls do not try again. The library is not freed, which keeps the
// pointers valid.
const Cng& cng() noexcept {
    static const Cng functions = [] {
        Cng f;
        // The flag limits the search to the system folder, so a bcrypt.dll beside the executable
        // or in the current folder is not picked up.
        const HMODULE dll = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!dll) return f;
        f.open = reinterpret_cast<OpenProvider>(
            reinterpret_cast<void*>(GetProcAddress(dll, "BCryptOpenAlgorithmProvider")));
        f.close = reinterpret_cast<CloseProvider>(
            reinterpret_cast<void*>(GetProcAddress(dll, "BCryptCloseAlgorithmProvider")));
        f.import = reinterpret_cast<ImportKeyPair>(
            reinterpret_cast<void*>(GetProcAddress(dll, "BCryptImportKeyPair")));
        f.destroy =
            reinterpret_cast<DestroyKey>(reinterpret_cast<void*>(GetProcAddress(dll, "BCryptDestroyKey")));
        f.verify = reinterpret_cast<VerifySignature>(
            reinterpret_cast<void*>(GetProcAddress(dll, "BCryptVerifySignature")));
        return f;
    }();
    return functions;
}

std::optional<std::array<unsigned char, 32>> digestOf(std::string_view message) {
    const std::string hex = sha256Hex(message);
    if (hex.size() != 64) return std::nullopt;
    std::array<unsigned char, 32> digest{};
    for (std::size_t i = 0; i < 32; ++i) {
        // Expects lower-case digits: "a7" gives 10 * 16 + 7 = 167.
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        digest[i] = static_cast<unsigned char>(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
    }
    return digest;
}

} // namespace

bool verifyManifestSignature(std::string_view publicKey, std::string_view message,
                             std::string_view signatureBase64) noexcept {
    // Decoding and the vector allocate and may throw; an exception leaving this noexcept function
    // would end the program.
    try {
        const auto key = p256PublicKey(publicKey);
        const auto der = decodeBase64(signatureBase64);
        if (!key || !der) return false;
        // `rs` and `digest` are not const because the CNG call takes pointers to non-const bytes.
        auto rs = signatureFromDer(*der);
        auto digest = digestOf(message);
        if (!rs || !digest) return false;
        const Cng& f = cng();
        if (!f.ready()) return false;

        BCRYPT_ALG_HANDLE algorithm = nullptr;
        if (f.open(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return false;
        // The key blob is the header followed directly by X and Y. `cbKey` is the size of one
        // coordinate, so 32 there stands for the 64 bytes copied after the header.
        std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
        BCRYPT_ECCKEY_BLOB header{};
        header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
        header.cbKey = 32;
        std::memcpy(blob.data(), &header, sizeof(header));
        std::memcpy(blob.data() + sizeof(header), key->data(), 64);
        BCRYPT_KEY_HANDLE handle = nullptr;
        bool ok = false;
        if (f.import(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, blob.data(),
                     static_cast<ULONG>(blob.size()), 0) == 0) {
            // Only status 0 counts as a valid signature; a mismatch and an error in the call both
            // give false.
            ok = f.verify(handle, nullptr, digest->data(), 32, rs->data(), 64, 0) == 0;
            // The key is destroyed before the provider it was imported through is closed, and only
            // if the import made one.
            f.destroy(handle);
        }
        f.close(algorithm, 0);
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace updater
