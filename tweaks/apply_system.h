// What one apply run asks of the machine, and who watches its writes. The run engine
// (tweaks/apply_plan.h) takes nothing else: the elevation check, the restore point, the tweak
// writes, the history-log append and the time stamp. The Windows build implements it in
// tweaks_system_win32.cpp, tests pass recording fakes.
//
// Every operation may run on any thread (the tweaks model calls them on its jobs). None of them
// throws.
#pragma once

#include <string>

namespace tweaks {

class ApplySystem {
public:
    virtual ~ApplySystem() = default;

    // The process has administrator rights.
    virtual bool isElevated() noexcept = 0;
    // A System Restore point with this description; true when it was made.
    virtual bool createRestorePoint(const std::wstring& description) noexcept = 0;
    // One tweak of categories 0..3 (or a single registry-file tweak) written; false on failure.
    virtual bool applyTweak(int category, int index, bool on) noexcept = 0;
    // The first `count` states of a registry-file category (4..6) as one import.
    virtual bool applyRegBatch(int category, const bool* states, int count) noexcept = 0;
    // Appends the text to the file in one write; false when the file cannot be opened.
    virtual bool appendLog(const std::wstring& path, const std::string& text) noexcept = 0;
    // The run's time stamp, "%Y-%m-%d %H:%M:%S" in local time.
    virtual std::string timeStamp() noexcept = 0;
};

// Told of every tweak write of a run as the system answered it, in run order, on the run's
// thread: a registry-file batch is told tweak by tweak, all accepted or all refused. A run that
// writes nothing (a preview, a stop before the first write) tells nothing.
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    // The system reported the tweak written in state `on`.
    virtual void accepted(int category, int index, bool on) noexcept = 0;
    // The system refused the write of the tweak in state `on`.
    virtual void refused(int category, int index, bool on) noexcept = 0;
};

} // namespace tweaks
