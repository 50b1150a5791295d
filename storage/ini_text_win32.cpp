// Whole-file saves of the INI files: the old file read through a checked handle, the new text
// written beside it and moved over it in one step.
#include "storage/ini_text.h"

#include "support/safe_file_win32.h"
#include "support/write_hook.h"

#include <windows.h>

#include <string>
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

// The text in the system's ANSI code page when every character has its own byte sequence there
// (as the profile functions write files); false when anything would be lost or changed.
bool codePageText(const std::u16string& text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    const std::wstring wide(text.begin(), text.end());
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    bytes.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        bytes.data(), length, nullptr, &lossy);
    return !lossy && narrowText(bytes) == text;
}

// The bytes of the new file: UTF-16 for a file that was UTF-16; otherwise ASCII, or the ANSI code
// page when it holds the text exactly, or else UTF-16 with its mark.
std::string fileBytes(const std::u16string& text, Encoding old) {
    const bool wide = old == Encoding::Utf16Le || old == Encoding::Utf16Be;
    if (!wide && !isAscii(text)) {
        std::string bytes;
        if (codePageText(text, bytes)) return bytes;
    }
    return encodeText(text, wide);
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
        if (!safefile::writeAtomically(path, fileBytes(text, encoding))) return false;
        writehook::noteWrite("file");
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ini
