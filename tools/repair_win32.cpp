// The repair tools through the command runner: sfc and DISM run hidden from the system folder,
// without a console window, and only their exit code is looked at.
#include "tools/repair.h"

#include "support/command_runner.h"

namespace tools {
namespace {

class WindowsRepairSystem final : public RepairSystem {
public:
    bool runTool(int tool) noexcept override {
        if (tool < 0 || tool >= repairToolCount) return false;
        try {
            return runCommandWait(repairTool(tool).command, repairLimitMs);
        } catch (...) {
            return false;
        }
    }
    bool isElevated() noexcept override { return ::isElevated(); }
};

} // namespace

std::unique_ptr<RepairSystem> makeRepairSystem() {
    return std::make_unique<WindowsRepairSystem>();
}

} // namespace tools
