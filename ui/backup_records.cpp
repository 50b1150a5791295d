/*
 * Turns remembered registry values into rows of display text, and runs the jobs that list those
 * values or put one back. makeRow builds a row's texts, with originalText choosing a form by
 * registry type and falling back to hexadecimal. Jobs holds one job at a time: a request starts
 * it, and poll, which busy, rows and takeRestored each call first, moves its finished outcome into
 * rows_ and restored_. A job works on copies and hands back an Outcome, so it does not touch the
 * members of Jobs.
 */
#include "ui/backup_records.h"

#include "support/utf16.h"
#include "support/utf8.h"
#include "ui/strings.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <utility>

namespace backuprecords {

namespace {

constexpr std::size_t kTextShown = 60; // characters of a string original
constexpr std::size_t kBytesShown = 16;

// Registry types (winnt.h).
constexpr std::int32_t kString = 1, kExpandString = 2, kDword = 4, kMultiString = 7, kQword = 11;

// The little-endian UTF-16 strings of the data, split at each zero unit (an odd last byte is
// dropped; a lone surrogate shows as U+FFFD). The empty strings after the last are left out.
std::vector<std::u16string> utf16Strings(std::span<const std::uint8_t> data) {
    // Starts with one empty string, so back() is valid from the first unit on and the result has
    // at least one element even for empty data.
    std::vector<std::u16string> strings(1);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            strings.emplace_back();
        else
            strings.back() += unit;
    }
    while (strings.size() > 1 && strings.back().empty()) strings.pop_back();
    return strings;
}

// UTF-8 of UTF-16 text (or of UTF-32 text, where wchar_t is 32-bit), at most `limit` characters,
// then "...". A lone surrogate shows as U+FFFD.
template <class Char>
std::string utf8Of(std::basic_string_view<Char> text, std::size_t limit = std::string::npos) {
    std::string out;
    std::size_t shown = 0;
    // Counts decoded characters, not units, so a surrogate pair is one. The limit is tested before
    // the next character is decoded: exactly 60 characters come out whole, and a 61st brings the
    // dots.
    for (std::size_t i = 0; i < text.size(); ++shown) {
        if (shown == limit) return out + "...";
        const utf16::Decoded d = utf16::decodeAt(text, i);
        utf8::append(out, d.code);
        i += d.length;
    }
    return out;
}

// Walks from the highest byte down: 78 56 34 12 gives 0x12345678. The caller must make sure that
// data holds at least `bytes` bytes, at most 8.
std::uint64_t littleEndian(std::span<const std::uint8_t> data, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | data[i];
    return value;
}

} // namespace

std::string originalText(std::int32_t type, std::span<const std::uint8_t> data) {
    if (type < 0) return uiTextPair("(did not exist)", "(n'existait pas)");
    char number[64];
    // The size is part of the test: a DWORD whose data is not four bytes long falls through to the
    // hexadecimal form below.
    if (type == kDword && data.size() == 4) {
        const auto value = static_cast<std::uint32_t>(littleEndian(data, 4));
        std::snprintf(number, sizeof(number), "%" PRIu32 " (0x%08" PRIx32 ")", value, value);
        return number;
    }
    if (type == kQword && data.size() == 8) {
        const std::uint64_t value = littleEndian(data, 8);
        std::snprintf(number, sizeof(number), "%" PRIu64 " (0x%016" PRIx64 ")", value, value);
        return number;
    }
    // Comes before the empty-data test, so a string value without data shows as a pair of quotes,
    // not as "(empty)".
    if (type == kString || type == kExpandString || type == kMultiString) {
        const std::vector<std::u16string> strings = utf16Strings(data);
        std::u16string joined;
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // Closes one string's quotes and opens the next one's; the outermost pair is added
            // after the loop, giving "a" | "b".
            if (i) joined += u"\" | \"";
            joined += strings[i];
            // A plain string ends at its first zero unit.
            if (type != kMultiString) break;
        }
        std::string text = "\"" + utf8Of(std::u16string_view(joined), kTextShown);
        // A text that was cut keeps its quote open. The size test comes first because the shortest
        // text is a single quote, for which size() - 3 would wrap round.
        if (text.size() < 3 || text.compare(text.size() - 3, 3, "...") != 0) text += '"';
        return text;
    }
    if (data.empty()) return uiTextPair("(empty)", "(vide)");
    std::string hex;
    for (std::size_t i = 0; i < data.size() && i < kBytesShown; ++i) {
        std::snprintf(number, sizeof(number), i ? " %02x" : "%02x", data[i]);
        hex += number;
    }
    if (data.size() > kBytesShown) hex += " ...";
    return hex;
}

Row makeRow(bool localMachine, const std::wstring& subKey, const std::wstring& valueName, std::int32_t type,
            std::span<const std::uint8_t> data, bool users) {
    Row row;
    // `users` wins over localMachine, so a row has at most one of the two flags set; neither means
    // the current user's hive.
    row.localMachine = localMachine && !users;
    row.users = users;
    row.subKey = subKey;
    row.valueName = valueName;
    row.key = (users ? "HKU\\" : localMachine ? "HKLM\\" : "HKCU\\") + utf8Of(std::wstring_view(subKey));
    row.value = valueName.empty() ? std::string(uiTextPair("(Default)", "(Par défaut)"))
                                  : utf8Of(std::wstring_view(valueName));
    row.original = originalText(type, data);
    return row;
}

bool Jobs::requestList() noexcept {
    // busy() also folds in a finished job, so its outcome is stored before job_ is assigned anew.
    if (!available() || busy()) return false;
    try {
        job_ = service_->start<Outcome>([read = read_](const jobs::StopToken&) { return Outcome{read()}; });
        return true;
    } catch (...) {
        return false;
    }
}

bool Jobs::requestRestore(const Row& row) noexcept {
    if (!available() || busy()) return false;
    try {
        // The row and both function pointers are captured by value, so the job does not depend on
        // the caller's row or on a later bind.
        job_ = service_->start<Outcome>([read = read_, restore = restore_, row](const jobs::StopToken&) {
            Outcome outcome;
            outcome.restoreAsked = true;
            outcome.restored = restore(row);
            // Read after the restore whether or not it succeeded, so the list shows the store as
            // the attempt left it.
            outcome.rows = read();
            return outcome;
        });
        return true;
    } catch (...) {
        return false;
    }
}

void Jobs::poll() noexcept {
    std::optional<Outcome> outcome = job_.take();
    if (!outcome) return;
    rows_ = std::move(outcome->rows);
    // A plain list job leaves restored_ alone, so a restore result nobody has taken yet survives
    // it.
    if (outcome->restoreAsked) restored_ = outcome->restored;
}

bool Jobs::busy() noexcept {
    poll();
    return job_.valid();
}

const std::vector<Row>* Jobs::rows() noexcept {
    poll();
    // Points into rows_, whose contents a later poll may replace; fetch it again instead of
    // keeping it.
    return rows_ ? &*rows_ : nullptr;
}

std::optional<bool> Jobs::takeRestored() noexcept {
    poll();
    return std::exchange(restored_, std::nullopt);
}

} // namespace backuprecords
