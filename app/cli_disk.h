// The disk report of the command line:
//   Varnhold.exe --disk PATH --report FILE [--depth N]
// scans PATH as the disk tab does (from the volume's file table when PATH is the root of an NTFS
// drive and the process has administrator rights, by a folder walk otherwise) and writes a JSON
// report to FILE, put in place atomically: the method and why, the seconds taken, the totals, and
// every folder down to depth N (default 2; the folders right in PATH are depth 1) with its path,
// size, allocated size (null when a walk measured it: a walk does not see clusters) and file
// count, largest first. Exit 0, or 1 when PATH is not a folder that can be listed, no report path
// was given, or the report cannot be written.
#pragma once

#include "app/command_line.h"
#include "tools/disk_analyzer.h"

#include <functional>
#include <string>

namespace cli {

inline constexpr int defaultDiskDepth = 2;
inline constexpr int maxDiskDepth = 64;

// "file table" or "folder walk", and the reason as a short code and a sentence.
const char* diskMethodName(tools::DiskMethod method) noexcept;
const char* diskReasonCode(tools::DiskMethodReason why) noexcept;
const char* diskReasonText(tools::DiskMethodReason why) noexcept;

// The report's document for a scan of `path` whose tree is `root` (the node the scan kept).
std::string diskReportText(const std::wstring& path, const tools::diskscan::Result& result,
                           const tools::FolderNode& root, int depth, double seconds);

// Runs the --disk request: the report is prepared first, then PATH scanned and the report
// committed. `seconds` reads a steady clock (the time taken is the difference of two readings).
int runDiskReport(const Request& request, tools::DiskSystem& system, ReportFile& report,
                  const std::function<double()>& seconds) noexcept;

} // namespace cli
