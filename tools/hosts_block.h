// The hosts telemetry block: a clearly marked block in the system hosts file that maps fourteen
// Microsoft telemetry, diagnostics and error-reporting host names to 0.0.0.0. Everything outside
// the block is kept; the first change keeps a one-time copy of the original beside the file
// (hosts.varnhold.bak), and every change ends with a flush of the DNS client cache.
//
// The text rules (stripping the block, adding it, line ends) and the switching algorithm are
// portable. The algorithm talks to the file only through `HostsSystem`, whose Windows side
// (hosts_block_win32.cpp) never leaves the hosts file empty or half-written: the new text goes to
// a new temporary file of its own in the same folder and replaces the hosts file in one step. The
// model runs on the UI thread: it reads the state and writes every switch as a job of the job
// service, and `tick` folds the results in without waiting.
#pragma once

#include "support/jobs.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// ---- The block ----

inline constexpr std::string_view hostsBeginMarker = "# >>> Varnhold telemetry block";
inline constexpr std::string_view hostsEndMarker = "# <<< Varnhold telemetry block";
// Each host of the block is mapped to this address ("0.0.0.0 " + name).
inline constexpr std::string_view hostsBlockAddress = "0.0.0.0";

inline constexpr int hostsBlockCount = 14;
using HostsBlockNames = std::array<const char*, hostsBlockCount>;
// The blocked host names, in the order they are written.
const HostsBlockNames& hostsBlockNames() noexcept;
// The number of blocked host names, shown on the tab: 14.
int hostsBlockSize() noexcept;

// ---- The text rules ----

// The text without the block. Lines are split at line feeds, and a line's trailing carriage
// return is ignored when it is compared with the markers. A begin-marker line starts skipping:
// it, every line after it and the end-marker line that ends the skipping are dropped (a block
// without its end marker takes everything after it along). Every other line is kept as it was,
// followed by a line feed, and empty lines at the end are dropped until at most one line feed
// ends the text.
std::string stripHostsBlock(std::string_view text);

// The text holds the begin marker anywhere.
bool hostsTextHasBlock(std::string_view text) noexcept;

// The block as it is added: the begin marker, one "0.0.0.0 <name>" line per host and the end
// marker, each followed by a line feed.
std::string hostsBlockText();

// The hosts file's new text: every carriage return dropped and the block stripped (so at most one
// line end ends the text); when enabling, a line feed after a last line that has none, one empty
// line and the block; every line feed written as CR LF.
std::string hostsFileText(std::string_view current, bool enable);

// A text the rules may rewrite: false for a UTF-16 file (it starts with a UTF-16 byte order
// mark), whose line ends are not single bytes.
bool hostsTextEditable(std::string_view text) noexcept;

// ---- The system side ----

// Everything the hosts block asks of the machine. Every call may block (they run on jobs); none
// throws.
class HostsSystem {
public:
    virtual ~HostsSystem() = default;
    // The whole hosts file as bytes; false when it cannot be opened or read (`text` is then left
    // as it was).
    virtual bool readHostsFile(std::string& text) noexcept = 0;
    // Copies the hosts file to the backup file unless the backup exists already: the backup is
    // made once and never refreshed. Whether the copy worked is not reported.
    virtual void backUpOnce() noexcept = 0;
    // Replaces the whole hosts file with `text` in one step: true when the new text is in place;
    // false when anything failed, and then the old file is still there, whole.
    virtual bool replaceHostsFile(const std::string& text) noexcept = 0;
    // Flushes the DNS client cache; its result does not matter.
    virtual void flushDnsCache() noexcept = 0;
    // Opens the hosts file in Notepad.
    virtual void openHostsFile() noexcept = 0;
};

// ---- The operations over a system (any thread; the model runs them on jobs) ----

// The hosts file can be read and holds the begin marker.
bool hostsBlockPresent(HostsSystem& system) noexcept;
// Reads the file (false when it cannot be read or is not editable), keeps the one-time backup,
// writes hostsFileText (with or without the block) in one step (false, with the old file whole,
// when that fails) and flushes the DNS cache. True when the new text is in place.
bool setHostsBlock(HostsSystem& system, bool enable) noexcept;

// ---- The model (UI thread only) ----

struct HostsEvent {
    enum class Kind { WriteFailed }; // a switch could not be written; it went back
    Kind kind = Kind::WriteFailed;
    bool wanted = false; // the value the user asked for (true: block)
    bool operator==(const HostsEvent&) const = default;
};

class HostsModel {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    HostsModel(HostsSystem& system, jobs::JobService& jobs) noexcept;
    HostsModel(const HostsModel&) = delete;
    HostsModel& operator=(const HostsModel&) = delete;

    // The tab's first draw in the process: starts reading whether the block is present; later
    // calls do nothing.
    void loadOnce() noexcept;
    bool reading() const noexcept { return readJob_.valid(); }
    // The state has been read (the switch shows it).
    bool stateKnown() const noexcept { return stateKnown_; }
    // The switch: the block is present (false before the state is known). A switch being
    // written already shows its new value.
    bool blocked() const noexcept { return blocked_; }
    bool writing() const noexcept { return writeJob_.valid(); }

    // The user flipped the switch to `enable`: it shows the new value at once and the change
    // starts as a job. Refused (false, nothing changes) before the state is known, while a change
    // is written, or for an unchanged value.
    bool requestSwitch(bool enable) noexcept;

    // Opens the hosts file in Notepad, on a job (nothing comes back).
    void openHostsFile() noexcept;

    // Once per frame: folds in the state and a finished change. A change that could not be
    // written puts the switch back and is reported.
    std::vector<HostsEvent> tick();

private:
    HostsSystem& system_;
    jobs::JobService& jobs_;
    bool loadStarted_ = false;
    bool stateKnown_ = false;
    bool blocked_ = false;
    bool wanted_ = false;
    jobs::Job<bool> readJob_;
    jobs::Job<bool> writeJob_;
};

// ---- Windows only ----

// The system folder (GetSystemDirectoryW) + "\drivers\etc\hosts"; empty when the folder cannot
// be found.
std::wstring hostsFilePath();
// The hosts path + ".varnhold.bak".
std::wstring hostsBackupPath(const std::wstring& hostsPath);
// The hosts path + ".varnhold.new": the stem of the temporary files a new text is written to
// before it replaces the hosts file. Each is a new file of its own (the stem, a part no other
// write uses, ".tmp"), so nothing already there under any name is ever opened for writing.
std::wstring hostsTemporaryPath(const std::wstring& hostsPath);

struct HostsFileOptions {
    std::wstring hostsPath; // empty: hostsFilePath()
    // Test seam: the write of the temporary file fails after this many bytes (a full disk).
    std::size_t writeLimit = static_cast<std::size_t>(-1);
    // Test seam: stands in for ReplaceFileW(replaced, replacement) without a backup name or flags
    // and, like it, sets the thread's last error when it returns false. Null: ReplaceFileW.
    bool (*replaceFile)(const wchar_t* replaced, const wchar_t* replacement) noexcept = nullptr;
};
// The system side over the hosts file, ipconfig and Notepad.
std::unique_ptr<HostsSystem> makeHostsSystem(HostsFileOptions options = {});

// The operations on the system's hosts file.
bool readHostsFile(std::string& text) noexcept;
bool hostsBlockPresent() noexcept;
bool setHostsBlock(bool enable) noexcept;

} // namespace tools
