// The signed manifest's formats. The first byte picks what the rest is:
//   0  base64 text: what decodes has the length the text gives, and encodes to a text that
//      decodes to the same bytes again (also with line breaks and armour around it)
//   1  raw bytes: their base64 decodes back to them; as the 64 bytes of a key behind the P-256
//      key header they read back as that key
//   2  a DER signature: what reads has the DER shape, and the shortest DER of the same r and s
//      reads back to them; the same text as a key reads without faults
#include "fuzz_support.h"
#include "updater/signature.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzzsupport::check;

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (bytes.size() - i == 1) {
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v =
            static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Line breaks every 64 characters and PEM armour, the way a public key file looks.
std::string pem(std::string_view body) {
    std::string out = "-----BEGIN PUBLIC KEY-----\r\n";
    for (std::size_t i = 0; i < body.size(); i += 64) {
        out += body.substr(i, 64);
        out += '\n';
    }
    out += "-----END PUBLIC KEY-----\n";
    return out;
}

constexpr unsigned char keyHeader[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// The shortest DER INTEGER of a 32-byte unsigned big-endian number.
std::string derInteger(const unsigned char* value) {
    std::size_t start = 0;
    while (start < 31 && value[start] == 0) ++start;
    std::string digits;
    if (value[start] & 0x80) digits += '\0';
    digits.append(reinterpret_cast<const char*>(value + start), 32 - start);
    return std::string{'\x02', static_cast<char>(digits.size())} + digits;
}

void base64Text(std::string_view text) {
    const std::optional<std::string> bytes = updater::decodeBase64(text);
    std::size_t clean = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        ++clean;
        padding = c == '=' ? padding + 1 : 0;
    }
    if (!bytes) return;
    check(clean % 4 == 0 && padding <= 2);
    check(bytes->size() == clean / 4 * 3 - padding);
    const std::string again = base64(*bytes);
    check(updater::decodeBase64(again) == bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < again.size(); i += 64) wrapped += again.substr(i, 64) + "\r\n";
    check(updater::decodeBase64(wrapped) == bytes);
}

void rawBytes(std::string_view bytes) {
    const std::string text = base64(bytes);
    check(updater::decodeBase64(text) == std::string(bytes));
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        if (i % 5 == 2) spaced += i % 2 ? "\r\n" : " \t";
    }
    check(updater::decodeBase64(spaced) == std::string(bytes));

    std::string key(reinterpret_cast<const char*>(keyHeader), sizeof keyHeader);
    std::string point(bytes.substr(0, 64));
    point.resize(64, '\x5a');
    key += point;
    for (const std::string& form : {base64(key), pem(base64(key))}) {
        const auto read = updater::p256PublicKey(form);
        check(read.has_value());
        check(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()) == point);
    }
    // One byte more or less is no key.
    check(!updater::p256PublicKey(base64(key + '\0')).has_value());
    check(!updater::p256PublicKey(base64(key.substr(0, key.size() - 1))).has_value());
}

void derSignature(std::string_view der) {
    (void)updater::p256PublicKey(der);
    const auto rs = updater::signatureFromDer(der);
    if (!rs) return;
    check(der.size() >= 8 && der.size() <= 2 + 0x7F);
    check(static_cast<unsigned char>(der[0]) == 0x30 && static_cast<std::size_t>(der[1]) + 2 == der.size());
    const std::string inner = derInteger(rs->data()) + derInteger(rs->data() + 32);
    const std::string shortest = std::string{'\x30', static_cast<char>(inner.size())} + inner;
    check(shortest.size() <= der.size());
    check(updater::signatureFromDer(shortest) == rs);
    // Anything after the signature makes it none.
    check(!updater::signatureFromDer(std::string(der) + '\0').has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        base64Text(rest);
        break;
    case 1:
        rawBytes(rest);
        break;
    default:
        derSignature(rest);
        break;
    }
    return 0;
}
