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

std::vector<std::uint64_t> versionNumbers(std::string_view text) noexcept {
    std::vector<std::uint64_t> numbers;
    std::uint64_t current = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c == '.') {
            numbers.push_back(current);
            current = 0;
            digits = false;
        } else {
            break;
        }
    }
    if (digits) numbers.push_back(current);
    return numbers;
}

Info failedCheck() {
    Info info;
    info.checked = true;
    info.failed = true;
    return info;
}

} // namespace

int compareVersions(std::string_view a, std::string_view b) noexcept {
    const std::vector<std::uint64_t> x = versionNumbers(a);
    const std::vector<std::uint64_t> y = versionNumbers(b);
    const std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t l = i < x.size() ? x[i] : 0;
        const std::uint64_t r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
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
