#include "updater/update_check.h"

#include "support/https.h"
#include "support/json.h"

#include <algorithm>
#include <cstdint>

namespace updater {
namespace {

char lowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// Reads a version text's dot-separated numbers one after another, each as its digits without
// leading zeros, and after the last one (at the first character that is neither a digit nor a
// dot) empty numbers, which count as 0. Numbers stay digits, so any length compares exactly (a
// 64-bit reading would wrap past 18446744073709551615 and a larger version would read as older).
class VersionNumbers {
public:
    explicit VersionNumbers(std::string_view text) noexcept : text_(text) {}
    bool done() const noexcept { return done_; }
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

} // namespace

int compareVersions(std::string_view a, std::string_view b) noexcept {
    VersionNumbers x(a), y(b);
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
    info.sha256 = lowered(root.member("sha256").asString());
    info.notes = root.member("notes").asString();
    info.announcement = root.member("announcement").asString();
    const JsonValue& disabled = root.member("disabled");
    for (std::size_t i = 0; i < disabled.count(); ++i)
        info.disabled.push_back(lowered(disabled.item(i).asString()));
    info.available = !info.version.empty() && compareVersions(info.version, currentVersion) == 1;
    const std::string minVersion = root.member("minVersion").asString();
    info.required = !minVersion.empty() && compareVersions(currentVersion, minVersion) == -1;
    return info;
}

bool isToolDisabledIn(const Info& info, std::string_view key) {
    const std::string wanted = lowered(key);
    return std::find(info.disabled.begin(), info.disabled.end(), wanted) != info.disabled.end();
}

std::string notesPreview(const Info& info) {
    return info.notes.substr(0, notesPreviewBytes);
}

Info runUpdateCheck(const std::string& url, std::string_view publicKey, CheckPlatform& platform) noexcept {
    try {
        const CheckPlatform::Response manifest = platform.get(url, checkTimeoutMs, manifestByteCap);
        if (!manifest.received || manifest.status != 200) return failedCheck();
        if (!publicKey.empty()) {
            const CheckPlatform::Response signature =
                platform.get(signatureUrl(url), checkTimeoutMs, manifestByteCap);
            if (!signature.received || signature.status != 200) return failedCheck();
            if (!platform.verify(publicKey, manifest.body, signature.body)) return failedCheck();
        }
        return readManifest(manifest.body);
    } catch (...) {
        return failedCheck();
    }
}

} // namespace updater
