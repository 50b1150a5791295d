// The signed manifest: the formats around an ECDSA P-256 signature made with
//   openssl dgst -sha256 -sign key.pem -out update.json.sig.der update.json
//   base64 update.json.sig.der > update.json.sig
// and a public key built in as base64 of its DER SubjectPublicKeyInfo
//   openssl ec -in key.pem -pubout -outform DER | base64 -w0
// (the body of a "BEGIN PUBLIC KEY" PEM file; the armour lines and white space are tolerated).
// Decoding and conversion are portable; the verification itself is CNG (signature_win32.cpp).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// Standard base64 (RFC 4648 alphabet, "=" padding); white space anywhere is skipped. Nothing for
// any other character, a misplaced "=" or a length that does not decode to whole bytes.
std::optional<std::string> decodeBase64(std::string_view text);

// The 64 bytes X || Y of a P-256 public key given as base64 of its DER SubjectPublicKeyInfo
// (id-ecPublicKey, prime256v1, uncompressed point), PEM armour allowed. Nothing for any other key.
std::optional<std::array<unsigned char, 64>> p256PublicKey(std::string_view text);

// The 64 bytes r || s that CNG expects from a DER ECDSA signature (SEQUENCE of two positive
// INTEGERs, each at most 32 bytes once its leading zeros are dropped, left-padded to 32). Nothing
// for anything else, trailing bytes included.
std::optional<std::array<unsigned char, 64>> signatureFromDer(std::string_view der);

// The whole check on Windows: the key read with p256PublicKey, the signature text (base64 of the
// DER signature) decoded and converted, SHA-256 of exactly `message`, BCryptVerifySignature.
// False on any failure. Windows-only.
bool verifyManifestSignature(std::string_view publicKey, std::string_view message,
                             std::string_view signatureBase64) noexcept;

} // namespace updater
