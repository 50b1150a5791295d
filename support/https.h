// HTTPS client: one blocking request with a per-call timeout and a cap on the body, on WinHTTP, and
// a URL encoder for query values. Anything that is not HTTPS is refused before any traffic. Each
// call opens and closes its own session, so calls share no state and may run on several threads;
// they are made from background jobs only, never from the UI thread.
//
// The request itself is Windows code (https_win32.cpp); the encoder, the error texts and the body
// loop are portable (https.cpp) so they are tested natively too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The texts a failed call leaves in `error`.
inline constexpr const char* httpsInvalidUrlMessage = "Invalid API URL";
inline constexpr const char* httpsNotHttpsMessage = "The API URL must use HTTPS";
inline constexpr const char* httpsNoNetworkMessage = "Network unavailable";
inline constexpr const char* httpsConnectionFailedMessage = "Could not connect to the server";
inline constexpr const char* httpsInsecureMessage = "Secure connection could not be verified";

// One request. `method` is "GET" or "POST"; `url` is UTF-8; with a `body` it is sent as a form
// (Content-Type: application/x-www-form-urlencoded). `timeoutMs` applies to name resolution,
// connect, send and receive alike; reading stops once the body is longer than `maxBytes` (checked
// after each chunk, so the body may end up to one chunk past the cap).
// True when a response was received, whatever its status (`status` holds it, `responseBody` what
// was read); false when none was, and then `error` holds one of the texts above. Never throws.
bool httpsRequest(const std::wstring& method, const std::string& url, const std::string* body,
                  std::string& responseBody, std::int32_t& status, std::string& error, std::int32_t timeoutMs,
                  std::uint64_t maxBytes) noexcept;
// httpsRequest with "GET" and no body.
bool httpsGet(const std::string& url, std::string& responseBody, std::int32_t& status, std::string& error,
              std::int32_t timeoutMs, std::uint64_t maxBytes) noexcept;

// Percent-encodes UTF-8 bytes for a query value: ASCII letters, digits and "-._~" stay, every other
// byte becomes "%XX" with upper-case hexadecimal digits (a space gives %20, é gives %C3%A9).
std::string urlEncode(std::string_view text);

// The message for the system error that ended sending or receiving: the certificate errors
// (12037 date, 12038 name, 12045 authority, 12175 secure failure, and 12157 secure channel, which
// Wine and some Windows builds report for a certificate they cannot verify) give
// httpsInsecureMessage, every other code httpsConnectionFailedMessage.
const char* httpsFailureMessage(unsigned long systemError) noexcept;

// The body loop: asks `available` how many bytes are ready and stops when it fails or says 0;
// reads that many with `read` (which reports how many it got) and stops when it fails or gets
// none; appends them; stops as soon as the body is longer than `maxBytes`, otherwise asks again.
// A failure only ends the loop: what was read so far is kept.
void readCappedBody(const std::function<bool(std::uint32_t& ready)>& available,
                    const std::function<bool(char* buffer, std::uint32_t size, std::uint32_t& got)>& read,
                    std::uint64_t maxBytes, std::string& body);
