// Crash dumps: crash_victim.exe installs the handler and dies; the dump must be in the crash folder
// of the APPDATA it was given, and the process must end by itself with the exception's code.
#include "app/crash_dump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::wstring exeFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\'));
}

bool isFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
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

void removeTree(const std::wstring& path) {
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

struct TempFolder {
    std::wstring path;
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int made = 0;
        path = std::wstring(base) + L"varnhold_cd_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++made);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(path); }
};

std::vector<wchar_t> environmentWithAppData(const std::wstring& appData) {
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p != L'\0'; p += wcslen(p) + 1) {
        if (_wcsnicmp(p, L"APPDATA=", 8) == 0) continue;
        block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(env);
    const std::wstring entry = L"APPDATA=" + appData;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Runs crash_victim.exe with `arguments`; the exit code, or nothing when it had to be killed
// (a debugger or an error dialog would keep it alive).
std::optional<DWORD> runVictim(const std::wstring& arguments, const std::wstring& appData,
                               const std::wstring& workDir) {
    std::wstring commandLine = L"\"" + exeFolder() + L"\\crash_victim.exe\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    std::vector<wchar_t> env = environmentWithAppData(appData);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        env.data(), workDir.c_str(), &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return std::nullopt;
    }
    CloseHandle(pi.hThread);
    std::optional<DWORD> result;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result = code;
    } else {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hProcess);
    return result;
}

// Local time as 100 ns units, for "roughly now" comparisons.
std::int64_t ticks(const SYSTEMTIME& t) {
    FILETIME f = {};
    SystemTimeToFileTime(&t, &f);
    return (static_cast<std::int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// crash_YYYYMMDD_hhmmss.dmp -> the time it names; false when the name does not match.
bool parseDumpName(const std::wstring& name, SYSTEMTIME& out) {
    const std::wstring prefix = L"crash_";
    const std::wstring suffix = L".dmp";
    if (name.size() != prefix.size() + 15 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::wstring stamp = name.substr(prefix.size(), 15);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        if (i == 8 ? stamp[i] != L'_' : (stamp[i] < L'0' || stamp[i] > L'9')) return false;
    }
    auto number = [&](std::size_t at, std::size_t len) {
        return static_cast<WORD>(std::stoi(stamp.substr(at, len)));
    };
    out = {};
    out.wYear = number(0, 4);
    out.wMonth = number(4, 2);
    out.wDay = number(6, 2);
    out.wHour = number(9, 2);
    out.wMinute = number(11, 2);
    out.wSecond = number(13, 2);
    FILETIME check = {};
    return SystemTimeToFileTime(&out, &check) != FALSE;
}

std::string firstBytes(const std::wstring& path, DWORD count) {
    std::string bytes(count, '\0');
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    DWORD read = 0;
    ReadFile(h, bytes.data(), count, &read, nullptr);
    CloseHandle(h);
    bytes.resize(read);
    return bytes;
}

std::string narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

} // namespace

TEST(CrashDump, CrashLeavesTimestampedMinidumpAndEndsQuietly) {
    TempFolder temp;
    SYSTEMTIME before = {};
    GetLocalTime(&before);
    const std::optional<DWORD> code = runVictim(L"", temp.path, temp.path);
    SYSTEMTIME after = {};
    GetLocalTime(&after);

    ASSERT_TRUE(code.has_value()) << "the crashed process did not end by itself";
    EXPECT_EQ(*code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::wstring folder = temp.path + L"\\Varnhold\\crash";
    const std::vector<std::wstring> names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    SYSTEMTIME named = {};
    ASSERT_TRUE(parseDumpName(names[0], named)) << narrow(names[0]);
    // The name holds whole seconds, so it can be up to a second before the start.
    constexpr std::int64_t second = 10'000'000;
    EXPECT_GE(ticks(named), ticks(before) - 2 * second) << narrow(names[0]);
    EXPECT_LE(ticks(named), ticks(after) + second) << narrow(names[0]);

    const std::string header = firstBytes(folder + L"\\" + names[0], 32);
    ASSERT_GE(header.size(), 32u) << "a minidump has a 32-byte header";
    EXPECT_EQ(header.substr(0, 4), "MDMP");
    // The header's stream count; a normal dump with an exception has several streams.
    const std::uint32_t streams = static_cast<unsigned char>(header[8]) |
                                  static_cast<unsigned char>(header[9]) << 8 |
                                  static_cast<unsigned char>(header[10]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(header[11])) << 24;
    EXPECT_GE(streams, 3u);
}

TEST(CrashDump, UnwritableDataFolderWritesNothingAndStillEndsQuietly) {
    TempFolder temp;
    // A file where the data folder should be, so neither it nor the crash folder can be made.
    const std::wstring blocker = temp.path + L"\\Varnhold";
    const HANDLE h = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "keep", 4, &written, nullptr);
    CloseHandle(h);

    const std::optional<DWORD> code = runVictim(L"", temp.path, temp.path);
    ASSERT_TRUE(code.has_value()) << "the crashed process did not end by itself";
    EXPECT_EQ(*code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::vector<std::wstring> names = namesIn(temp.path);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"Varnhold");
    EXPECT_FALSE(isFolder(blocker));
    EXPECT_EQ(firstBytes(blocker, 16), "keep");
}

TEST(CrashDump, CrashFolderIsCreatedOnRequest) {
    TempFolder temp;
    const std::wstring output = temp.path + L"\\folder.txt";
    const std::optional<DWORD> code = runVictim(L"folder \"" + output + L"\"", temp.path, temp.path);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);

    const std::string bytes = firstBytes(output, 4096);
    const std::wstring reported(reinterpret_cast<const wchar_t*>(bytes.data()),
                                bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(reported, temp.path + L"\\Varnhold\\crash");
    EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold\\crash"));
    EXPECT_TRUE(namesIn(temp.path + L"\\Varnhold\\crash").empty());
}
