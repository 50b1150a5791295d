#include "tools/hosts_block.h"

#include <algorithm>

namespace tools {
namespace {

// Endpoints that public telemetry block lists carry: the diagnostic data pipeline (vortex,
// events), the telemetry settings service, and error reporting (Watson, OCA, SQM).
constexpr HostsBlockNames kBlockNames = {
    "vortex.data.microsoft.com",           "vortex-win.data.microsoft.com",
    "settings-win.data.microsoft.com",     "v10.events.data.microsoft.com",
    "v20.events.data.microsoft.com",       "self.events.data.microsoft.com",
    "umwatson.events.data.microsoft.com",  "telemetry.microsoft.com",
    "watson.telemetry.microsoft.com",      "watson.microsoft.com",
    "oca.telemetry.microsoft.com",         "sqm.telemetry.microsoft.com",
    "telecommand.telemetry.microsoft.com", "diagnostics.support.microsoft.com",
};

std::string_view withoutTrailingCr(std::string_view line) noexcept {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The text ends with an empty line after another line ("\n\n"; a line holding only a carriage
// return counts as empty): its length, or 0.
std::size_t trailingEmptyLine(const std::string& text) noexcept {
    const std::size_t n = text.size();
    if (n >= 2 && text[n - 1] == '\n' && text[n - 2] == '\n') return 1;
    if (n >= 3 && text[n - 1] == '\n' && text[n - 2] == '\r' && text[n - 3] == '\n') return 2;
    return 0;
}

} // namespace

const HostsBlockNames& hostsBlockNames() noexcept {
    return kBlockNames;
}

int hostsBlockSize() noexcept {
    return hostsBlockCount;
}

std::string stripHostsBlock(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    bool skipping = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::string_view bare = withoutTrailingCr(line);
        if (skipping) {
            if (bare == hostsEndMarker) skipping = false;
            continue;
        }
        if (bare == hostsBeginMarker) {
            skipping = true;
            continue;
        }
        out.append(line);
        out.push_back('\n');
    }
    while (const std::size_t drop = trailingEmptyLine(out)) out.resize(out.size() - drop);
    return out;
}

bool hostsTextHasBlock(std::string_view text) noexcept {
    return text.find(hostsBeginMarker) != std::string_view::npos;
}

std::string hostsBlockText() {
    std::string block;
    block.append(hostsBeginMarker).push_back('\n');
    for (const char* name : kBlockNames) {
        block.append(hostsBlockAddress).push_back(' ');
        block.append(name).push_back('\n');
    }
    block.append(hostsEndMarker).push_back('\n');
    return block;
}

std::string hostsFileText(std::string_view current, bool enable) {
    // Every carriage return goes first (they come back before each line feed below), so a line
    // that holds the marker once they are gone is taken for the marker.
    std::string bare(current);
    bare.erase(std::remove(bare.begin(), bare.end(), '\r'), bare.end());
    std::string body = stripHostsBlock(bare);
    if (enable) {
        // One empty line before the block. The strip above ends a non-empty text with a line
        // feed; a text that is only an empty line already has it, so adding the block again
        // gives the same text.
        if (body != "\n") body.push_back('\n');
        body.append(hostsBlockText());
    }
    std::string out;
    out.reserve(body.size() + body.size() / 8 + 2);
    for (const char c : body) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool hostsTextEditable(std::string_view text) noexcept {
    return !(text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"));
}

// ---- The operations ----

bool hostsBlockPresent(HostsSystem& system) noexcept {
    try {
        std::string text;
        return system.readHostsFile(text) && hostsTextHasBlock(text);
    } catch (...) {
        return false;
    }
}

bool setHostsBlock(HostsSystem& system, bool enable) noexcept {
    try {
        std::string current;
        if (!system.readHostsFile(current) || !hostsTextEditable(current)) return false;
        system.backUpOnce();
        const std::string text = hostsFileText(current, enable);
        // Already as wanted: nothing to write, and nothing to flush.
        if (text == current) return true;
        if (!system.replaceHostsFile(text)) return false;
        system.flushDnsCache();
        return true;
    } catch (...) {
        return false;
    }
}

// ---- The model ----

HostsModel::HostsModel(HostsSystem& system, jobs::JobService& jobs) noexcept : system_(system), jobs_(jobs) {}

void HostsModel::loadOnce() noexcept {
    if (loadStarted_) return;
    try {
        HostsSystem* system = &system_;
        readJob_ = jobs_.start<bool>([system](const jobs::StopToken&) { return hostsBlockPresent(*system); });
        loadStarted_ = true;
    } catch (...) {
        // No job now: the next draw tries again.
    }
}

bool HostsModel::requestSwitch(bool enable) noexcept {
    if (!stateKnown_ || writing() || blocked_ == enable) return false;
    try {
        HostsSystem* system = &system_;
        writeJob_ = jobs_.start<bool>(
            [system, enable](const jobs::StopToken&) { return setHostsBlock(*system, enable); });
    } catch (...) {
        return false;
    }
    blocked_ = enable;
    wanted_ = enable;
    return true;
}

void HostsModel::openHostsFile() noexcept {
    try {
        HostsSystem* system = &system_;
        // Nothing comes back: the job's holder is let go at once and the job runs to its end.
        jobs_
            .start<bool>([system](const jobs::StopToken&) {
                system->openHostsFile();
                return true;
            })
            .reset();
    } catch (...) {
        // No job: the click does nothing.
    }
}

std::vector<HostsEvent> HostsModel::tick() {
    std::vector<HostsEvent> events;
    if (readJob_.ready()) {
        blocked_ = readJob_.take().value_or(false);
        stateKnown_ = true;
    }
    if (writeJob_.ready()) {
        if (!writeJob_.take().value_or(false)) {
            blocked_ = !wanted_;
            events.push_back({HostsEvent::Kind::WriteFailed, wanted_});
        }
    }
    return events;
}

} // namespace tools
