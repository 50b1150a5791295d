// Helpers shared by the platform tests: the test executable's folder, files and folders, fresh
// temporary folders, child environments with their own APPDATA, and child processes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The full path of the running executable.
inline std::wstring exePath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

// The folder of the running executable, where the test programs are built too.
inline std::wstring exeFolder() {
    const std::wstring path = exePath();
    return path.substr(0, path.find_last_of(L"\\/"));
}

inline bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool isFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The names in a folder, without "." and "..".
inline std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// Deletes a folder with everything in it.
inline void removeTree(const std::wstring& path) {
    for (const std::wstring& name : namesIn(path)) {
        const std::wstring child = path + L"\\" + name;
        if (isFolder(child)) {
            removeTree(child);
        } else {
            DeleteFileW(child.c_str());
        }
    }
    RemoveDirectoryW(path.c_str());
}

// A fresh folder under the temporary folder, <prefix><process id>_<n>, removed with everything in
// it at the end of its scope.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& prefix) {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int made = 0;
        path = std::wstring(base) + prefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++made);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A path inside the folder.
    std::wstring file(const std::wstring& name) const { return path + L"\\" + name; }

    std::wstring path;
};

// At most `limit` bytes from the start of a file, the whole file by default; empty when it cannot
// be opened. Others may have the file open for anything meanwhile.
inline std::string readFile(const std::wstring& path, std::size_t limit = std::string::npos) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
        const std::size_t want = limit - out.size() < sizeof(buffer) ? limit - out.size() : sizeof(buffer);
        DWORD got = 0;
        if (!ReadFile(file, buffer, static_cast<DWORD>(want), &got, nullptr) || got == 0) break;
        out.append(buffer, got);
    }
    CloseHandle(file);
    return out;
}

// A file of UTF-16 units, as the test programs write their answers.
inline std::wstring readUtf16File(const std::wstring& path) {
    const std::string bytes = readFile(path);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// Creates or replaces a file with exactly `content`; fails the test when it cannot.
inline void writeFile(const std::wstring& path, const std::string& content) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok);
    ASSERT_EQ(wrote, content.size());
}

// For messages: the text with every unit cut to a byte.
inline std::string narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

// This process's environment block without the variables named in `dropped` (any letter case),
// with `added` ("NAME=value" entries) after it.
inline std::vector<wchar_t> environmentWithout(const std::vector<std::wstring>& dropped,
                                               const std::vector<std::wstring>& added) {
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p != L'\0'; p += wcslen(p) + 1) {
        bool drop = false;
        for (const std::wstring& name : dropped)
            drop = drop || (_wcsnicmp(p, name.c_str(), name.size()) == 0 && p[name.size()] == L'=');
        if (!drop) block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(env);
    for (const std::wstring& entry : added) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// This process's environment block with APPDATA replaced, or removed when `appData` is empty, and
// `extra` ("NAME=value" entries) added after it.
inline std::vector<wchar_t> environmentWith(const std::optional<std::wstring>& appData,
                                            const std::vector<std::wstring>& extra = {}) {
    std::vector<std::wstring> added;
    if (appData) added.push_back(L"APPDATA=" + *appData);
    added.insert(added.end(), extra.begin(), extra.end());
    return environmentWithout({L"APPDATA"}, added);
}

struct ChildRun {
    bool started = false; // false: CreateProcessW failed, and the test has been failed
    bool ended = false;   // ended by itself in time; otherwise it was ended with code 99
    DWORD exitCode = 0;
};

// Runs `commandLine` with `environment` (a block from environmentWith) in `workDir` and waits up
// to `timeoutMs` for it to end.
inline ChildRun runChild(std::wstring commandLine, std::vector<wchar_t> environment,
                         const std::wstring& workDir, DWORD timeoutMs) {
    ChildRun run;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), workDir.c_str(), &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return run;
    }
    run.started = true;
    CloseHandle(pi.hThread);
    run.ended = WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    return run;
}

// Starts the saver program `program` (in this executable's folder) with `arguments` and, as its
// last argument, an inheritable event it sets once its first save is done; waits for that, lets it
// save on for a while that depends on `round` (spread over a few milliseconds), and kills it.
// False (with the test failed) when it did not run as it should.
inline bool killSaverMidway(const std::wstring& program, const std::wstring& arguments, int round) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    const HANDLE ready = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    if (!ready) {
        ADD_FAILURE() << "CreateEventW: " << GetLastError();
        return false;
    }
    std::wstring commandLine = L"\"" + exeFolder() + L"\\" + program + L"\" " + arguments + L" " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(ready));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW: " << GetLastError();
        CloseHandle(ready);
        return false;
    }
    CloseHandle(pi.hThread);
    const HANDLE waitFor[2] = {ready, pi.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, 60000);
    bool ok = woke == WAIT_OBJECT_0;
    if (ok) {
        // Spin rather than sleep: the moments spread over a few milliseconds, finer than a tick.
        LARGE_INTEGER frequency = {}, start = {}, now = {};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        const long long spin = frequency.QuadPart * ((round * 389) % 4000) / 1000000;
        do {
            QueryPerformanceCounter(&now);
        } while (now.QuadPart - start.QuadPart < spin);
    }
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    if (!ok) ADD_FAILURE() << narrow(program) << " did not finish its first save (exit code " << code << ")";
    if (ok && code != 99) {
        ADD_FAILURE() << narrow(program) << " ended by itself with " << code;
        ok = false;
    }
    return ok;
}

} // namespace testsupport
