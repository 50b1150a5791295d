#include "tools/game_mode.h"
#include "support/ascii.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tools {
namespace {

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view piece) noexcept {
    while (!piece.empty() && isSpace(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && isSpace(piece.back())) piece.remove_suffix(1);
    return piece;
}

} // namespace

std::set<std::string> parseGameList(std::string_view text) {
    std::set<std::string> names;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trimmed(text.substr(0, comma));
        if (!piece.empty()) names.insert(ascii::lowered(piece));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

std::string fitGameList(std::string_view text) {
    std::size_t n = std::min(text.size(), gameListCapacity - 1);
    // Back off continuation bytes so the cut falls before a whole character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

RunningGame findGameIn(const std::vector<SnapshotEntry>& snapshot, const std::set<std::string>& watched) {
    for (const SnapshotEntry& entry : snapshot) {
        std::string name = ascii::lowered(entry.name);
        if (watched.count(name)) return {entry.pid, std::move(name)};
    }
    return {};
}

GameMode::GameMode(ProcessesSystem& system, jobs::JobService& jobs) noexcept : system_(system), jobs_(jobs) {
    setList(defaultGameList);
}

void GameMode::setList(std::string_view text) {
    const std::string fitted = fitGameList(text);
    buffer_.fill('\0');
    std::memcpy(buffer_.data(), fitted.data(), fitted.size());
    parsedText_ = fitted;
    watched_ = parseGameList(parsedText_);
}

void GameMode::loadSettingsOnce() noexcept {
    if (loaded_) return;
    loaded_ = true;
    try {
        const GameModeSettings read = system_.loadGameModeSettings();
        enabled_ = read.gameMode;
        setList(read.gameList.empty() ? std::string_view(defaultGameList) : std::string_view(read.gameList));
    } catch (...) {
        // Out of memory: the defaults stay.
    }
}

void GameMode::setEnabled(bool on, double now) noexcept {
    if (on == enabled_) return;
    enabled_ = on;
    saveAt_ = now + switchSaveDelay;
}

void GameMode::checkListBuffer(double now) noexcept {
    buffer_.back() = '\0';
    const std::string_view current(buffer_.data());
    if (current == parsedText_) return;
    try {
        parsedText_ = std::string(current);
        watched_ = parseGameList(parsedText_);
    } catch (...) {
        return;
    }
    saveAt_ = now + listSaveDelay;
}

int GameMode::boostsRunning() const noexcept {
    return static_cast<int>(
        std::count_if(boosts_.begin(), boosts_.end(), [](const jobs::Job<int>& j) { return j.valid(); }));
}

void GameMode::foldSearch(const RunningGame& found, std::vector<GameModeEvent>& events) {
    if (found.pid == 0) {
        if (boostedPid_ != 0) {
            boostedPid_ = 0;
            events.push_back({GameModeEvent::Kind::GameClosed, {}});
        }
        return;
    }
    if (found.pid == boostedPid_) return; // boosted once per game process
    boostedPid_ = found.pid;
    ProcessesSystem* system = &system_;
    const std::uint32_t pid = found.pid;
    boosts_.push_back(jobs_.start<int>([system, pid](const jobs::StopToken&) {
        system->setProcessPriority(pid, priorityHigh);
        return system->trimOtherWorkingSets(pid);
    }));
    events.push_back({GameModeEvent::Kind::Boosted, found.name});
}

std::vector<GameModeEvent> GameMode::tick(double now) {
    std::vector<GameModeEvent> events;
    std::erase_if(boosts_, [](jobs::Job<int>& j) {
        if (j.ready()) j.take();
        return !j.valid();
    });

    if (saveJob_.ready()) saveJob_.take();
    // The pending save runs whatever the switch says, so switching off is kept too. One save at a
    // time: a save due while another runs waits for it, so the last change is written last.
    if (saveAt_ >= 0 && now > saveAt_ && !saveJob_.valid()) {
        const GameModeSettings settings{enabled_, parsedText_};
        ProcessesSystem* system = &system_;
        saveJob_ = jobs_.start<bool>(
            [system, settings](const jobs::StopToken&) { return system->saveGameModeSettings(settings); });
        saveAt_ = -1;
    }

    if (!enabled_) {
        boostedPid_ = 0;
        searchJob_.reset(); // a search started before the switch went off is not folded in
        return events;
    }
    if (searchJob_.ready()) {
        const RunningGame found = searchJob_.take().value_or(RunningGame{});
        foldSearch(found, events);
    }
    if (!searchJob_.valid() && now - lastRun_ > watchSeconds) {
        lastRun_ = now;
        if (watched_.empty()) {
            // Nothing to look for: no snapshot.
            foldSearch({}, events);
        } else {
            const std::set<std::string> watched = watched_;
            ProcessesSystem* system = &system_;
            searchJob_ = jobs_.start<RunningGame>([system, watched](const jobs::StopToken&) {
                return findGameIn(system->processSnapshot(), watched);
            });
        }
    }
    return events;
}

} // namespace tools
