// Version comparison over three texts taken from the input (split at the first two line feeds):
// the result is -1, 0 or 1, the order is reflexive, antisymmetric and transitive, it agrees with
// an exact digit-by-digit reading of the numbers however long they are, and text after the
// numbers or an added ".0" never changes it.
#include "fuzz_support.h"
#include "updater/update_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzsupport::check;

// The numbers as digit texts without leading zeros ("" is 0), read like the comparison does:
// dot-separated decimal numbers from the start up to the first other character.
std::vector<std::string> numbersOf(std::string_view text) {
    std::vector<std::string> numbers(1);
    bool any = false;
    for (char c : text) {
        if (c == '.') {
            numbers.emplace_back();
            any = true;
        } else if (c >= '0' && c <= '9') {
            if (!(numbers.back().empty() && c == '0')) numbers.back() += c;
            any = true;
        } else {
            break;
        }
    }
    if (!any) numbers.clear();
    return numbers;
}

int exactCompare(std::string_view a, std::string_view b) {
    const std::vector<std::string> x = numbersOf(a), y = numbersOf(b);
    const std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string l = i < x.size() ? x[i] : "";
        const std::string r = i < y.size() ? y[i] : "";
        if (l.size() != r.size()) return l.size() < r.size() ? -1 : 1;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

bool onlyVersionCharacters(std::string_view text) {
    return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t feed = i < 2 ? rest.find('\n') : std::string_view::npos;
        parts[i] = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    const std::string_view a = parts[0], b = parts[1], c = parts[2];
    using updater::compareVersions;

    const int ab = compareVersions(a, b), bc = compareVersions(b, c), ac = compareVersions(a, c);
    for (int r : {ab, bc, ac}) check(r == -1 || r == 0 || r == 1);
    check(compareVersions(a, a) == 0);
    check(compareVersions(b, a) == -ab);
    check(compareVersions(c, b) == -bc);
    if (ab <= 0 && bc <= 0) check(ac <= 0);
    if (ab >= 0 && bc >= 0) check(ac >= 0);
    if (ab == 0 && bc == 0) check(ac == 0);
    if (ab < 0 && bc <= 0) check(ac < 0);

    check(ab == exactCompare(a, b));
    check(bc == exactCompare(b, c));

    // A trailing ".0" and anything after the numbers read as nothing more.
    const std::string padded = std::string(a) + ".0";
    check(compareVersions(padded, a) == 0);
    check(compareVersions(std::string(a) + "-x.9", a) == 0);
    // A further non-zero number makes a pure version text newer.
    if (onlyVersionCharacters(a)) check(compareVersions(std::string(a) + ".1", a) == 1);
    return 0;
}
