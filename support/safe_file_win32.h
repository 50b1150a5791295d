// Files the program writes in places another program of the same user can write too (the data
// folder, %TEMP%, a report folder). An elevated Varnhold must never be steered into writing some
// other file through a name planted there (a hard link, a symbolic link, a folder), so every
// writer goes through one of these:
//   - a file made under a name of its own with CREATE_NEW (`createUnique`), which fails rather
//     than open anything that already exists;
//   - a fixed name opened only after its handle shows a regular file with one link whose final
//     path is the one asked for (`openChecked`);
//   - a whole file written to a unique temporary beside it and moved over it in one step
//     (`writeAtomically`), so a reader (or a crash) sees the old file or the new one.
// Windows-only. Nothing here throws; failures set the thread's last error as Windows does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace safefile {

// Owns a file handle; closes it when it goes.
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(HANDLE h) noexcept : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    bool valid() const noexcept { return h_ != nullptr; }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    HANDLE get() const noexcept { return h_; }
    HANDLE release() noexcept {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) noexcept {
        if (h_) CloseHandle(h_);
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
    // Closes now; false when CloseHandle failed.
    bool close() noexcept {
        if (!h_) return true;
        const bool ok = CloseHandle(h_) != FALSE;
        h_ = nullptr;
        return ok;
    }

private:
    HANDLE h_ = nullptr;
};

// The open handle is a regular file (not a folder, device, pipe or reparse point) with exactly
// one link, and its final path is `path`'s (compared through the final path of its folder, so
// short names, case and a linked folder above it do not matter). A file that is a symbolic link,
// or a hard link planted under that name, fails.
bool isPlainFile(HANDLE file, const std::wstring& path) noexcept;

// Opens the fixed name `path` with `access`, `share` and `disposition` (OPEN_EXISTING or
// OPEN_ALWAYS) and keeps the handle only when isPlainFile holds for it; otherwise an invalid
// handle and ERROR_ACCESS_DENIED. A file that OPEN_ALWAYS made just now is removed again when
// the check fails (it can only fail there through a race).
Handle openChecked(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL) noexcept;

// A file name beside `path` that no other call of this process hands out: `path` + "." + the
// process id, a counter and a tick count + `suffix`.
std::wstring uniqueSibling(const std::wstring& path, std::wstring_view suffix = L".tmp");

// Creates a new file beside `path` under a unique name (uniqueSibling) with CREATE_NEW, opened
// for writing with no sharing; retries a few names when one exists already. `made` receives the
// name. An invalid handle when none could be made.
Handle createUnique(const std::wstring& path, std::wstring& made, std::wstring_view suffix = L".tmp",
                    DWORD flags = FILE_ATTRIBUTE_NORMAL) noexcept;

// Writes all of `bytes`; false on a short or failed write.
bool writeAll(HANDLE file, std::string_view bytes) noexcept;

// Writes `bytes` to a new unique file beside `path`, flushes it and moves it over `path` in one
// step (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). On failure the temporary file is
// removed and `path` is as it was. A folder at `path` fails.
bool writeAtomically(const std::wstring& path, std::string_view bytes) noexcept;

// Reads the whole file at `path` into `out` when it is a regular file of at most `limit` bytes.
// False when it is missing, is not a regular file, is larger, or a read fails.
bool readWhole(const std::wstring& path, std::string& out, std::uint64_t limit) noexcept;

} // namespace safefile
