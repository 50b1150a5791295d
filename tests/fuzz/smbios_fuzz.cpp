// libFuzzer target for the SMBIOS memory walk. The input is the raw table as GetSystemFirmwareTable
// hands it over (8-byte header, then the structures). Besides "no crash, no out-of-bounds read"
// it checks the counts against what the bytes can hold and the texts against the counts.
#include "fuzz_support.h"
#include "monitor/smbios.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using fuzzsupport::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read one past the end is caught by AddressSanitizer.
    const std::vector<std::uint8_t> table(data, data + size);
    const monitor::SmbiosMemory memory = monitor::smbiosMemory(std::span<const std::uint8_t>(table));

    check(memory.slots >= 0 && memory.populated >= 0 && memory.populated <= memory.slots);
    // A counted memory device takes at least 22 formatted bytes (the last one may lack its string set).
    check(static_cast<std::size_t>(memory.slots) * 22 <= (size > 8 ? size - 8 : 0));
    check(memory.maxSpeed >= 0 && memory.maxSpeed <= 0xFFFF);
    check(memory.maxSpeed == 0 || memory.populated > 0);
    check((memory.ramSlots == "N/A") == (memory.slots == 0));
    check((memory.ramSpeed == "N/A") == (memory.maxSpeed == 0));
    if (memory.slots > 0)
        check(memory.ramSlots == std::to_string(memory.populated) + " / " + std::to_string(memory.slots));
    if (memory.maxSpeed > 0) check(memory.ramSpeed == std::to_string(memory.maxSpeed) + " MT/s");

    // The walk is deterministic.
    const monitor::SmbiosMemory again = monitor::smbiosMemory(std::span<const std::uint8_t>(table));
    check(again.slots == memory.slots && again.populated == memory.populated &&
          again.maxSpeed == memory.maxSpeed);
    return 0;
}
