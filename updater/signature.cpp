/*
 * Turns key and signature text into the fixed 64-byte arrays that a P-256 check takes. A key goes
 * through armour removal, base64 decoding and a byte-for-byte prefix comparison, while a signature
 * arrives as decoded DER and has its two integers unpacked in turn. Malformed input comes back as
 * an empty optional, and the functions keep no state between calls.
 */
#include "updater/signature.h"

#include <cstdint>

namespace updater {
namespace {

int base64Value(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without PEM armour lines ("-----...-----").
std::string withoutArmour(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dash = text.find("-----", i);
        if (dash == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, dash - i));
        // Searching past the five opening dashes keeps them from matching as their own closing
        // run.
        const std::size_t close = text.find("-----", dash + 5);
        if (close == std::string_view::npos) return {}; // an unterminated armour line: nothing is a key
        i = close + 5;
    }
    return out;
}

// DER SubjectPublicKeyInfo of a P-256 key up to the uncompressed point's 0x04.
constexpr unsigned char spkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// Reads one INTEGER at `pos` into 32 bytes of `out`.
bool readInteger(std::string_view der, std::size_t& pos, unsigned char* out) noexcept {
    // On success `pos` is left just after the integer, so a second call reads the next one.
    if (pos + 2 > der.size() || static_cast<unsigned char>(der[pos]) != 0x02) return false;
    const std::size_t length = static_cast<unsigned char>(der[pos + 1]);
    pos += 2;
    // Only the one-byte length form is accepted, and the value must lie wholly inside `der`.
    if (length == 0 || length >= 0x80 || pos + length > der.size()) return false;
    std::string_view value = der.substr(pos, length);
    pos += length;
    // The sign bit is tested before zeros are stripped: 00 followed by 32 bytes starting with 80
    // is a positive value of 33 bytes that then fits in 32.
    if (static_cast<unsigned char>(value[0]) & 0x80) return false; // negative
    while (!value.empty() && value[0] == '\0') value.remove_prefix(1);
    if (value.size() > 32) return false;
    for (std::size_t i = 0; i < 32 - value.size(); ++i) out[i] = 0;
    for (std::size_t i = 0; i < value.size(); ++i)
        out[32 - value.size() + i] = static_cast<unsigned char>(value[i]);
    return true;
}

} // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string clean;
    for (const char c : text)
        if (!isSpace(c)) clean.push_back(c);
    // Empty or all-blank text passes this test and decodes to an empty string, not to nothing.
    if (clean.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < clean.size() - padding; ++i) {
        const int v = base64Value(clean[i]);
        if (v < 0) return std::nullopt; // also a "=" that is not final padding
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        // Four characters of 6 bits fill 24 bits, which leave as three bytes before the next group
        // starts.
        if (i % 4 == 3) {
            out.push_back(static_cast<char>((bits >> 16) & 0xFF));
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
            out.push_back(static_cast<char>(bits & 0xFF));
            bits = 0;
        }
    }
    // The last group is short: "TWE=" leaves 18 bits, whose low 2 are dropped to give "Ma", and
    // "TQ==" leaves 12, whose low 4 are dropped to give "M".
    if (padding == 1) {
        out.push_back(static_cast<char>((bits >> 10) & 0xFF));
        out.push_back(static_cast<char>((bits >> 2) & 0xFF));
    } else if (padding == 2) {
        out.push_back(static_cast<char>((bits >> 4) & 0xFF));
    }
    return out;
}

std::optional<std::array<unsigned char, 64>> p256PublicKey(std::string_view text) {
    const std::optional<std::string> der = decodeBase64(withoutArmour(text));
    // The exact size, 27 prefix bytes plus 64, keeps the indexes below in range.
    if (!der || der->size() != sizeof(spkiPrefix) + 64) return std::nullopt;
    for (std::size_t i = 0; i < sizeof(spkiPrefix); ++i)
        if (static_cast<unsigned char>((*der)[i]) != spkiPrefix[i]) return std::nullopt;
    std::array<unsigned char, 64> key{};
    for (std::size_t i = 0; i < 64; ++i) key[i] = static_cast<unsigned char>((*der)[sizeof(spkiPrefix) + i]);
    return key;
}

std::optional<std::array<unsigned char, 64>> signatureFromDer(std::string_view der) {
    if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(der[1]);
    // The sequence must span the whole input: bytes after it are refused here, bytes left over
    // inside it by the `pos` test below.
    if (length >= 0x80 || length + 2 != der.size()) return std::nullopt;
    std::array<unsigned char, 64> rs{};
    std::size_t pos = 2;
    if (!readInteger(der, pos, rs.data()) || !readInteger(der, pos, rs.data() + 32)) return std::nullopt;
    if (pos != der.size()) return std::nullopt;
    return rs;
}

} // namespace updater
