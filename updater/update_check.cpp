/*
 * Decides whether a newer version is on offer from a manifest fetched through the platform object.
 * runUpdateCheck fetches the body, checks its signature and expiry when a key is given, and only
 * then passes the same bytes to readManifest, which compares versions and fills the Info. Failures
 * along the way end in the one record that failedCheck builds. Nothing is kept between calls, so
 * the caller holds the result.
 */
#include "updater/update_check.h"
#include "support/ascii.h"

#include "support/https.h"
#include "support/json.h"

#include <algorithm>
#include <cstdint>

namespace updater {
namespace {

// Reads a version text's dot-separated numbers one after another, each as its digits without
// leading zeros, and after the last one (at the first character that is neither a digit nor a
// dot) empty numbers, which count as 0. Numbers stay digits, so any length compares exactly (a
// 64-bit reading would wrap past 18446744073709551615 and a larger version would read as older).
class VersionNumbers {
public:
    explicit VersionNumbers(std::string_view text) noexcept : text_(text) {}
    bool done() const noexcept { return done_; }
    // "2.06" gives "2", then "6", then empty texts. After a trailing dot `pos_` equals the text's
    // size, which substr accepts, so that call gives an empty number and sets `done_`.
    std::string_view next() noexcept {
        if (done_) return {};
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
        std::string_view number = text_.substr(pos_, end - pos_);
        if (end < text_.size() && text_[end] == '.') {
            pos_ = end + 1;
        } else {
            done_ = true;
        }
        while (!number.empty() && number.front() == '0') number.remove_prefix(1);
        return number;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

Info failedCheck() {
    Info info;
    info.checked = true;
    info.failed = true;
    return info;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // An era is 400 years or 146097 days; the adjustment for negative years makes the division
    // round down, which keeps `yoe` within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // For March the unsigned sum wraps round to 0, as intended. 1970-01-01 becomes year 1969, era
    // 4, `yoe` 369, `doy` 306 and `doe` 135080, so the result is 584388 + 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The signed manifest is still current at `now`.
bool notExpired(std::string_view body, std::int64_t now) {
    JsonValue root;
    if (!parseJson(body, root) || root.kind != JsonKind::Object) return false;
    const JsonValue& expires = root.member("expires");
    // A manifest whose expiry is not a string, or does not parse as a time, is treated as expired.
    if (expires.kind != JsonKind::String) return false;
    const std::optional<std::int64_t> until = parseUtcTime(expires.asString());
    // The expiry second itself is already too late.
    return until && now < *until;
}

} // namespace

std::optional<std::int64_t> parseUtcTime(std::string_view t) noexcept {
    // The length is tested first, which keeps the fixed positions here and in `number` inside the
    // text.
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        t[19] != 'Z')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t digits, unsigned& out) {
        out = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + static_cast<unsigned>(t[i] - '0');
        }
        return true;
    };
    unsigned year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return std::nullopt;
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be checked before it indexes `monthDays`.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    // The extra day is allowed in February of a leap year only: 2024-02-29 passes and 2023-02-29
    // does not.
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1u : 0u)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // The day count is 64-bit, so the sum is too: 1970-01-02T01:00:00Z gives 86400 + 3600 = 90000.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

int compareVersions(std::string_view a, std::string_view b) noexcept {
    VersionNumbers x(a), y(b);
    // Runs until both texts are used up. For "2.7" and "2.7.0" the third pass compares two empty
    // numbers, since "0" is stripped to nothing, and the result is 0.
    while (!x.done() || !y.done()) {
        const std::string_view l = x.next();
        const std::string_view r = y.next();
        // Without leading zeros the longer number is the larger; of equal length, the text order.
        if (l.size() != r.size()) return l.size() < r.size() ? -1 : 1;
        const int order = l.compare(r);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}

std::string_view channelName(int channel) noexcept {
    return channel == 1 ? "beta" : "stable";
}

std::string requestUrl(std::string_view address, std::string_view channel, std::string_view version) {
    std::string url(address);
    url += address.find('?') == std::string_view::npos ? "?" : "&";
    url += "channel=";
    url += urlEncode(channel);
    url += "&v=";
    url += urlEncode(version);
    return url;
}

std::string signatureUrl(std::string_view url) {
    const std::size_t query = url.find('?');
    // Without a query `query` is npos and substr takes the whole address; "m.json?v=1" becomes
    // "m.json.sig?v=1".
    std::string out(url.substr(0, query));
    out += ".sig";
    if (query != std::string_view::npos) out += url.substr(query);
    return out;
}

Info readManifest(std::string_view body) {
    JsonValue root;
    if (!parseJson(body, root) || root.kind != JsonKind::Object) return failedCheck();
    Info info;
    info.checked = true;
    info.version = root.member("version").asString();
    info.url = root.member("url").asString();
    // Lowered here because refuseDigest compares this text as it stands.
    info.sha256 = ascii::lowered(root.member("sha256").asString());
    info.notes = root.member("notes").asString();
    info.announcement = root.member("announcement").asString();
    const JsonValue& disabled = root.member("disabled");
    for (std::size_t i = 0; i < disabled.count(); ++i)
        info.disabled.push_back(ascii::lowered(disabled.item(i).asString()));
    info.available = !info.version.empty() && compareVersions(info.version, currentVersion) == 1;
    const std::string minVersion = root.member("minVersion").asString();
    // Worked out apart from `available`: a minimum above the running version sets `required` even
    // if the manifest offers nothing newer.
    info.required = !minVersion.empty() && compareVersions(currentVersion, minVersion) == -1;
    return info;
}

bool isToolDisabledIn(const Info& info, std::string_view key) {
    // The entries were lowered when the manifest was read, so only the key needs it here.
    const std::string wanted = ascii::lowered(key);
    return std::find(info.disabled.begin(), info.disabled.end(), wanted) != info.disabled.end();
}

std::string notesPreview(const Info& info) {
    return info.notes.substr(0, notesPreviewBytes);
}

Info runUpdateCheck(const std::string& url, std::string_view publicKey, CheckPlatform& platform) noexcept {
    try {
        const CheckPlatform::Response manifest = platform.get(url, checkTimeoutMs, manifestByteCap);
        if (!manifest.received || manifest.status != 200) return failedCheck();
        // An empty key skips the signature request, the verification and the expiry test together.
        if (!publicKey.empty()) {
            const CheckPlatform::Response signature =
                platform.get(signatureUrl(url), checkTimeoutMs, manifestByteCap);
            if (!signature.received || signature.status != 200) return failedCheck();
            if (!platform.verify(publicKey, manifest.body, signature.body)) return failedCheck();
            // The expiry is read only after the signature has passed, so it comes from signed
            // bytes.
            if (!notExpired(manifest.body, platform.utcNow())) return failedCheck();
        }
        return readManifest(manifest.body);
    } catch (...) {
        return failedCheck();
    }
}

} // namespace updater
