// The repair tools: three Windows integrity tools (System File Checker and two DISM
// component-store operations), run hidden in the background one at a time, reporting only
// whether the tool finished cleanly (exit code 0 within its limit).
//
// The table and the model are portable; the model runs on the UI thread, starts a tool as a job
// of the job service and `pollRepair` collects it without waiting, whatever page is shown. The
// Windows side (repair_win32.cpp) runs the tools through the command runner and answers the
// elevation question; tests hand the model a recording fake instead.
#pragma once

#include "support/jobs.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace tools {

// ---- The table ----

struct RepairTool {
    const char* titleEn;       // UTF-8
    const char* titleFr;       // UTF-8
    const char* descriptionEn; // UTF-8
    const char* descriptionFr; // UTF-8
    const wchar_t* command;    // the command line (a bare system program name, resolved by the runner)
};

inline constexpr int repairToolCount = 3;
using RepairTable = std::array<RepairTool, repairToolCount>;
const RepairTable& repairTable() noexcept;
// Tool `tool` clamped into 0..2 (a negative number gives tool 0).
const RepairTool& repairTool(int tool) noexcept;

// A tool still running after 40 minutes is ended and counts as not finished cleanly.
inline constexpr unsigned long repairLimitMs = 2400000;

namespace repair {
// The result of one run.
struct Out {
    int tool = 0;
    bool ok = false; // the tool ended by itself within the limit with exit code 0
    bool operator==(const Out&) const = default;
};
} // namespace repair

// ---- The system side ----

// Everything the repair tools ask of the machine; none throws.
class RepairSystem {
public:
    virtual ~RepairSystem() = default;
    // Runs the tool's command line hidden and waits up to repairLimitMs: true exactly when it
    // ended by itself with exit code 0. May block for the whole limit (it runs on a job).
    virtual bool runTool(int tool) noexcept = 0;
    // Whether the process runs with administrator rights.
    virtual bool isElevated() noexcept = 0;
};

// ---- The model (UI thread only) ----

class RepairModel {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    RepairModel(RepairSystem& system, jobs::JobService& jobs) noexcept;
    RepairModel(const RepairModel&) = delete;
    RepairModel& operator=(const RepairModel&) = delete;

    // The tab's first draw: asks once, on a job, whether the process is elevated.
    void loadOnce() noexcept;
    // The answer has come back; before that the process counts as elevated (no note shown).
    bool elevationKnown() const noexcept { return elevationKnown_; }
    bool elevated() const noexcept { return elevated_; }
    // The question is on its way.
    bool askingElevation() const noexcept { return elevationJob_.valid(); }

    // Starts `tool` (0..2) as a job and remembers it; refused (false) while a tool runs, for a
    // number outside the table, or when no job could start.
    bool startRepair(int tool) noexcept;
    bool repairRunning() const noexcept { return job_.valid(); }
    // The tool last started (-1 before the first start); while one runs, the running one.
    int lastTool() const noexcept { return lastTool_; }

    // Once per frame: folds in the elevation answer, and when the running tool has finished,
    // clears the running state and returns its result. Never waits.
    std::optional<repair::Out> pollRepair();

private:
    RepairSystem& system_;
    jobs::JobService& jobs_;
    bool elevationStarted_ = false;
    bool elevationKnown_ = false;
    bool elevated_ = true;
    int lastTool_ = -1;
    jobs::Job<bool> elevationJob_;
    jobs::Job<repair::Out> job_;
};

// ---- Windows only ----

// The system side over the command runner and the process token.
std::unique_ptr<RepairSystem> makeRepairSystem();

} // namespace tools
