// Store-app removal on PowerShell through the command runner. Every command line is built from a
// table row (debloat.cpp), so no text from outside reaches PowerShell.
#include "tools/debloat.h"

#include "support/command_runner.h"

#include <atomic>

namespace tools {
namespace {

std::atomic<DebloatWaitRunner> waitRunner{nullptr};
std::atomic<DebloatCaptureRunner> captureRunner{nullptr};

bool runWait(const std::wstring& command, unsigned long limitMs) noexcept {
    const DebloatWaitRunner runner = waitRunner.load();
    return runner != nullptr ? runner(command, limitMs) : runCommandWait(command, limitMs);
}

// The output of a command; what a command that was ended at its limit printed counts too, and a
// command that could not start leaves it empty.
std::string runCapture(const std::wstring& command, unsigned long limitMs) noexcept {
    std::string output;
    const DebloatCaptureRunner runner = captureRunner.load();
    if (runner != nullptr)
        runner(command, output, limitMs);
    else
        runCommandCapture(command, output, limitMs);
    return output;
}

class WindowsDebloatSystem final : public DebloatSystem {
public:
    std::string listPackages() noexcept override {
        try {
            return runCapture(packageListCommand(), packageListLimitMs);
        } catch (...) {
            return {};
        }
    }

    void removePackage(int row) noexcept override {
        try {
            runWait(packageRemovalCommand(row), packageRemovalLimitMs);
        } catch (...) {
            // Nothing ran; the check that follows still sees the package.
        }
    }

    std::string checkPackage(int row) noexcept override {
        try {
            return runCapture(packageCheckCommand(row), packageCheckLimitMs);
        } catch (...) {
            return {};
        }
    }
};

} // namespace

std::unique_ptr<DebloatSystem> makeDebloatSystem() {
    return std::make_unique<WindowsDebloatSystem>();
}

void setDebloatCommandRunners(DebloatWaitRunner wait, DebloatCaptureRunner capture) noexcept {
    waitRunner.store(wait);
    captureRunner.store(capture);
}

} // namespace tools
