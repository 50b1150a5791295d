// Update manifest reader: any body reads without faults into a checked result. A body that is no
// JSON object gives a failed result with nothing else set; any other gives the fields as the JSON
// reader sees them, the hash and the disabled tool keys in lower case, the two flags from the
// version comparison, every disabled key found again in any letter case, and a notes preview that
// is the notes' start.
#include "fuzz_support.h"
#include "support/json.h"
#include "updater/update_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzzsupport::check;

bool hasUpper(std::string_view text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const updater::Info info = updater::readManifest(body);
    check(info.checked);

    JsonValue root;
    const bool object = parseJson(body, root) && root.kind == JsonKind::Object;
    check(info.failed == !object);
    if (info.failed) {
        updater::Info failed;
        failed.checked = true;
        failed.failed = true;
        check(info == failed);
        check(updater::notesPreview(info).empty());
        return 0;
    }

    check(info.version == root.member("version").asString());
    check(info.url == root.member("url").asString());
    check(info.notes == root.member("notes").asString());
    check(info.announcement == root.member("announcement").asString());
    check(!hasUpper(info.sha256) && info.sha256.size() == root.member("sha256").asString().size());
    check(info.disabled.size() == root.member("disabled").count());
    for (const std::string& key : info.disabled) {
        check(!hasUpper(key));
        check(updater::isToolDisabledIn(info, key));
        check(updater::isToolDisabledIn(info, upper(key)));
    }
    // A key matches whole entries only: the empty key only an empty entry.
    const bool emptyListed = std::find(info.disabled.begin(), info.disabled.end(), "") != info.disabled.end();
    check(updater::isToolDisabledIn(info, "") == emptyListed);

    check(info.available ==
          (!info.version.empty() && updater::compareVersions(info.version, updater::currentVersion) > 0));
    const std::string minimum = root.member("minVersion").asString();
    check(info.required ==
          (!minimum.empty() && updater::compareVersions(minimum, updater::currentVersion) > 0));

    const std::string preview = updater::notesPreview(info);
    check(preview.size() <= updater::notesPreviewBytes);
    check(info.notes.compare(0, preview.size(), preview) == 0);
    check(preview.size() == info.notes.size() || preview.size() == updater::notesPreviewBytes);

    // Reading is deterministic.
    check(updater::readManifest(body) == info);
    return 0;
}
