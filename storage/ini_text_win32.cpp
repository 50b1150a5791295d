// Whole-file saves of the INI files: the old file read through a checked handle, the new text
// written beside it and moved over it in one step.
#include "storage/ini_text.h"

#include "support/safe_file_win32.h"
#include "support/write_hook.h"

#include <windows.h>

#include <mutex>
#include <string>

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

// Narrow bytes read as the profile functions read them, in the system's ANSI code page.
std::u16string codePageText(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return decodeText(bytes, Encoding::Narrow);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return std::u16string(wide.begin(), wide.end());
}

// `text` in the ANSI code page, as one unit per byte (the form the text rules take narrow files
// in); false when the code page cannot hold every character of it exactly.
bool codePageUnits(std::wstring_view text, std::u16string& units) {
    units.assign(text.begin(), text.end());
    if (isAscii(units) || text.empty()) return true;
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        bytes.data(), length, nullptr, &lossy);
    if (lossy || codePageText(bytes) != std::u16string(text.begin(), text.end())) return false;
    units = decodeText(bytes, Encoding::Narrow);
    return true;
}

// The new file's bytes.
std::string newFile(const std::string& old, std::wstring_view section,
                    const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
    const Encoding encoding = encodingOf(old);
    if (encoding == Encoding::Narrow) {
        // Byte for byte, when the code page holds what is written.
        Entries narrow;
        std::u16string narrowSection;
        bool fits = codePageUnits(section, narrowSection);
        for (const auto& [key, value] : entries) {
            Entry entry;
            fits = fits && codePageUnits(key, entry.key) && codePageUnits(value, entry.value);
            if (!fits) break;
            narrow.push_back(std::move(entry));
        }
        if (fits) return narrowBytes(setValues(decodeText(old, Encoding::Narrow), narrowSection, narrow));
    }
    Entries wide;
    for (const auto& [key, value] : entries)
        wide.push_back({std::u16string(key.begin(), key.end()), std::u16string(value.begin(), value.end())});
    const std::u16string text = encoding == Encoding::Narrow ? codePageText(old) : decodeText(old, encoding);
    return utf16Bytes(setValues(text, std::u16string(section.begin(), section.end()), wide));
}

} // namespace

bool writeValues(const std::wstring& path, std::wstring_view section,
                 const std::vector<std::pair<std::wstring, std::wstring>>& entries) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(saveMutex);
        std::string old;
        if (!readOld(path, old)) return false;
        if (!safefile::writeAtomically(path, newFile(old, section, entries))) return false;
        writehook::noteWrite("file");
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ini
