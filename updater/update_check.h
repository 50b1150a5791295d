// The update manifest check: the snapshot record, version comparison, the request address with
// channel and version, and the check task itself over a small platform seam (the HTTPS GET and,
// with a public key built in, the signature check), so every rule here is tested natively.
// Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The running version (the settings page and the profile export show the same text).
inline constexpr const char* currentVersion = "2.6.8";
// The manifest fetch.
inline constexpr std::int32_t checkTimeoutMs = 8000;
inline constexpr std::uint64_t manifestByteCap = 1048576;
// Seconds of GUI time between two periodic checks.
inline constexpr double checkIntervalSeconds = 21600.0;
// The settings page shows this many bytes of the notes.
inline constexpr std::size_t notesPreviewBytes = 200;

// The result of one check, and the shared snapshot. A default Info has every flag false and every
// text and list empty (the settings page then says "Checking...").
struct Info {
    bool checked = false;   // a check has completed, successfully or not
    bool failed = false;    // the last check could not fetch, verify or read the manifest
    bool available = false; // the manifest's version is newer than the running one
    bool required = false;  // the running version is below the manifest's minimum version
    std::string version;
    std::string url;    // the new executable's download address
    std::string sha256; // in lower case
    std::string notes;
    std::string announcement;
    std::vector<std::string> disabled; // tool keys, in lower case

    bool operator==(const Info&) const = default;
};

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`. Each text is read from the start as
// dot-separated decimal numbers until the first other character (an empty number counts as 0); the
// lists are compared up to the longer length, a missing element counting as 0. So 2.7 equals
// 2.7.0, 2.10 is newer than 2.9, "2.6.8-beta" equals 2.6.8 and "v2.7" reads as nothing (0). Numbers of
// any length compare exactly (no overflow).
int compareVersions(std::string_view a, std::string_view b) noexcept;

// "stable" for channel 0, "beta" for 1 (any other value reads as stable).
std::string_view channelName(int channel) noexcept;

// The manifest address with "channel=<channel>&v=<version>" appended (both URL-encoded), joined
// with "?" when the address has no "?" yet and with "&" otherwise.
std::string requestUrl(std::string_view address, std::string_view channel,
                       std::string_view version = currentVersion);

// The detached signature's address: the request's path with ".sig" appended, same query.
std::string signatureUrl(std::string_view url);

// A manifest body read into a result: `checked` set; `failed` with everything else empty when
// the body is not JSON or its root not an object; otherwise the fields, `available` and
// `required` against the running version.
Info readManifest(std::string_view body);

// `key` in lower case equals one entry of `info.disabled` (whole-text comparison).
bool isToolDisabledIn(const Info& info, std::string_view key);

// The first notesPreviewBytes bytes of the notes.
std::string notesPreview(const Info& info);

// What the check task asks of the machine. Both calls block and are made from the check's job.
class CheckPlatform {
public:
    struct Response {
        bool received = false; // a response came, whatever its status
        std::int32_t status = 0;
        std::string body;
        std::string error; // the client's text when nothing came
    };
    virtual ~CheckPlatform() = default;
    virtual Response get(const std::string& url, std::int32_t timeoutMs, std::uint64_t maxBytes) noexcept = 0;
    // The signature text (base64 of a DER ECDSA P-256 signature) is valid for exactly `message`
    // under `publicKey` (see updater/signature.h).
    virtual bool verify(std::string_view publicKey, std::string_view message,
                        std::string_view signature) noexcept = 0;
    // The current time, seconds since 1970-01-01T00:00:00Z.
    virtual std::int64_t utcNow() noexcept = 0;
};

// Seconds since 1970-01-01T00:00:00Z of a time written exactly as "YYYY-MM-DDThh:mm:ssZ" (a real
// date, hours 00-23, minutes and seconds 00-59); nothing for any other text.
std::optional<std::int64_t> parseUtcTime(std::string_view text) noexcept;

// One check of the manifest at `url` (the request address): the manifest fetched (status 200
// required) and, when `publicKey` is not empty, its signature fetched from signatureUrl(url) and
// verified over the exact manifest bytes, and its "expires" member (parseUtcTime) later than
// platform.utcNow(), so an old signed manifest served again counts for nothing; any failure gives
// a result with only `checked` and `failed` set. Without a key "expires" is not read.
Info runUpdateCheck(const std::string& url, std::string_view publicKey, CheckPlatform& platform) noexcept;

} // namespace updater
