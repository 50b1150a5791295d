// Whole-file saves of the INI files: the old file read through a checked handle, the new text
// written beside it and moved over it in one step.
#include "storage/ini_text.h"

#include "support/safe_file_win32.h"
#include "support/write_hook.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace ini {
namespace {

// No INI file of the program comes near this; a larger one is not ours to rewrite.
constexpr DWORD maxFileBytes = 4u << 20;

// One save at a time in this process: each reads the file the one before wrote.
std::mutex saveMutex;

// The old file's bytes, empty when there is none. False when it is there but is not a plain
// file with one link under this very name, is too large, or cannot be read.
bool readOld(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    const safefile::Handle file = safefile::openChecked(
        path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > maxFileBytes) return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                      nullptr))
            return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

// Text without a byte order mark is in the system's ANSI code page, as the profile functions
// read it.
std::u16string narrowText(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return decodeText(bytes, Encoding::Narrow);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return std::u16string(wide.begin(), wide.end());
}

std::u16string units(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

bool writeValues(const std::wstring& path, std::wstring_view section,
                 const std::vector<std::pair<std::wstring, std::wstring>>& entries) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(saveMutex);
        std::string old;
        if (!readOld(path, old)) return false;
        const Encoding encoding = encodingOf(old);
        const std::u16string oldText =
            encoding == Encoding::Narrow ? narrowText(old) : decodeText(old, encoding);

        Entries values;
        values.reserve(entries.size());
        for (const auto& [key, value] : entries) values.push_back({units(key), units(value)});
        const std::u16string text = setValues(oldText, units(section), values);
        const bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
        if (!safefile::writeAtomically(path, encodeText(text, wide))) return false;
        writehook::noteWrite("file");
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ini
