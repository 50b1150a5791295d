// Hosts block rules: any text strips without faults, no begin marker line survives, stripping is
// idempotent and keeps the other lines in order, and the written file has CR LF line ends only,
// exactly one block when enabling, none when disabling, and is a fixed point of the rules.
#include "fuzz_support.h"
#include "tools/hosts_block.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzsupport::check;

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::string_view bare(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int markerLines(std::string_view text, std::string_view marker) {
    int n = 0;
    for (std::string_view line : linesOf(text)) n += bare(line) == marker;
    return n;
}

void checkFile(std::string_view input, bool enable) {
    const std::string out = tools::hostsFileText(input, enable);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') check(i + 1 < out.size() && out[i + 1] == '\n');
        if (out[i] == '\n') check(i > 0 && out[i - 1] == '\r');
    }
    check(out.empty() || out.ends_with("\r\n"));
    check(markerLines(out, tools::hostsBeginMarker) == (enable ? 1 : 0));
    if (enable) {
        check(out.ends_with(tools::hostsEndMarker.data() + std::string("\r\n")));
    } else {
        check(!out.ends_with("\r\n\r\n"));
    }
    check(tools::hostsFileText(out, enable) == out);
    // Switching the other way and back gives the same file again (an empty file keeps the empty
    // line the block was given).
    check(tools::hostsFileText(tools::hostsFileText(out, !enable), enable) == out || out.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string stripped = tools::stripHostsBlock(text);

    check(markerLines(stripped, tools::hostsBeginMarker) == 0);
    check(stripped.size() <= text.size() + 1);
    check(stripped.empty() || stripped.back() == '\n');
    check(!stripped.ends_with("\n\n"));
    check(tools::stripHostsBlock(stripped) == stripped);

    // The kept lines are input lines, in their order.
    const std::vector<std::string_view> in = linesOf(text);
    std::size_t next = 0;
    for (std::string_view line : linesOf(stripped)) {
        while (next < in.size() && in[next] != line) ++next;
        check(next < in.size());
        ++next;
    }
    // Without a begin marker line nothing but empty lines at the end goes.
    if (markerLines(text, tools::hostsBeginMarker) == 0 && !text.empty() && bare(in.back()).size() > 0)
        check(linesOf(stripped).size() == in.size());

    checkFile(text, true);
    checkFile(text, false);
    return 0;
}
