// The portable part of the HTTPS client: the query encoder, the failure texts and the body loop.
#include "support/https.h"

#include <vector>

std::string urlEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

const char* httpsFailureMessage(unsigned long systemError) noexcept {
    switch (systemError) {
    case 12037: // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
    case 12038: // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
    case 12045: // ERROR_WINHTTP_SECURE_INVALID_CA
    case 12175: // ERROR_WINHTTP_SECURE_FAILURE
    case 12157: // ERROR_WINHTTP_SECURE_CHANNEL_ERROR
        return httpsInsecureMessage;
    default:
        return httpsConnectionFailedMessage;
    }
}

void readCappedBody(const std::function<bool(std::uint32_t& ready)>& available,
                    const std::function<bool(char* buffer, std::uint32_t size, std::uint32_t& got)>& read,
                    std::uint64_t maxBytes, std::string& body) {
    std::vector<char> buffer;
    for (;;) {
        std::uint32_t ready = 0;
        if (!available(ready) || ready == 0) return;
        buffer.resize(ready);
        std::uint32_t got = 0;
        if (!read(buffer.data(), ready, got) || got == 0) return;
        body.append(buffer.data(), got < ready ? got : ready);
        if (body.size() > maxBytes) return;
    }
}
