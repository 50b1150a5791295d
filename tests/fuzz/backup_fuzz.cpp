// backup.dat loader: any file content parses without faults, and every record it yields (value
// or created key) survives a format/parse round trip.
#include "fuzz_support.h"
#include "registry/backup_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzzsupport::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    const auto lines = backup::completeLines(content);
    std::size_t covered = 0;
    for (std::string_view line : lines) covered += line.size() + 1;
    check(covered == backup::completeLength(content));

    const auto records = backup::parseFile(content);
    check(records.size() <= lines.size());
    for (const backup::LineRecord& record : records) {
        check(record.data.size() * 2 <= content.size());
        check(backup::hexDecode(backup::hexEncode(record.data)) == record.data);
        if (!backup::fieldSafe(record.subKey) || !backup::fieldSafe(record.valueName)) __builtin_trap();
        const std::string line = backup::formatLine(record);
        check(!line.empty() && line.back() == '\n');
        const auto again = backup::parseLine(std::string_view(line).substr(0, line.size() - 1));
        check(again.has_value() && *again == record);
        // A created key's line is the same line with the marker field added.
        backup::LineRecord plain = record;
        plain.createdKey = false;
        const std::string plainLine = backup::formatLine(plain);
        check(record.createdKey == (line.size() == plainLine.size() + 1 + backup::kCreatedKeyMarker.size()));
    }
    // The data field on its own.
    backup::hexDecode(content);
    backup::parseType(content);
    return 0;
}
