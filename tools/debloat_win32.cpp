// Store-app removal on PowerShell through the command runner. Every command line is built from a
// table row (debloat.cpp), so no text from outside reaches PowerShell.
#include "tools/debloat.h"

#include "support/command_runner.h"

#include <memory>
#include <string>

namespace tools {
namespace {

// The output of a command; what a command that was ended at its limit printed counts too, and a
// command that could not start leaves it empty.
std::string runCapture(CommandRunner& runner, const std::wstring& command, unsigned long limitMs) noexcept {
    std::string output;
    runner.capture(command, output, limitMs);
    return output;
}

class WindowsDebloatSystem final : public DebloatSystem {
public:
    explicit WindowsDebloatSystem(CommandRunner& runner) : runner_(runner) {}

    std::string listPackages() noexcept override {
        try {
            return runCapture(runner_, packageListCommand(), packageListLimitMs);
        } catch (...) {
            return {};
        }
    }

    void removePackage(int row) noexcept override {
        try {
            runner_.wait(packageRemovalCommand(row), packageRemovalLimitMs);
        } catch (...) {
            // Nothing ran; the check that follows still sees the package.
        }
    }

    std::string checkPackage(int row) noexcept override {
        try {
            return runCapture(runner_, packageCheckCommand(row), packageCheckLimitMs);
        } catch (...) {
            return {};
        }
    }

private:
    CommandRunner& runner_;
};

} // namespace

std::unique_ptr<DebloatSystem> makeDebloatSystem() {
    return makeDebloatSystem(systemCommandRunner());
}

std::unique_ptr<DebloatSystem> makeDebloatSystem(CommandRunner& runner) {
    return std::make_unique<WindowsDebloatSystem>(runner);
}

} // namespace tools
