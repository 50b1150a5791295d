// The data folder, asked for by data_folder_probe.exe in child processes: the folder is computed
// once per process, so every environment gets a fresh process with its own APPDATA and directory.
#include "storage/data_folder.h"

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

void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// A fresh folder under the temporary folder, removed at the end of the test.
struct TempFolder {
    std::wstring path;
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int made = 0;
        path = std::wstring(base) + L"varnhold_df_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++made);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(path); }
};

// This process's environment with APPDATA replaced, or removed when `appData` is empty.
std::vector<wchar_t> environmentWith(const std::optional<std::wstring>& appData) {
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p != L'\0'; p += wcslen(p) + 1) {
        if (_wcsnicmp(p, L"APPDATA=", 8) == 0) continue;
        block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(env);
    if (appData) {
        const std::wstring entry = L"APPDATA=" + *appData;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Runs the probe and returns the lines it wrote; fails the test if it does not end with 0.
std::vector<std::wstring> probe(const std::optional<std::wstring>& appData, const std::wstring& workDir,
                                int threads = 0) {
    const std::wstring output = workDir + L"\\probe_out.txt";
    std::wstring commandLine = L"\"" + exeFolder() + L"\\data_folder_probe.exe\" \"" + output + L"\"";
    if (threads > 0) commandLine += L" " + std::to_wstring(threads);
    std::vector<wchar_t> env = environmentWith(appData);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        env.data(), workDir.c_str(), &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return {};
    }
    CloseHandle(pi.hThread);
    // A hang-guard only: the probe takes milliseconds.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << "probe did not end";
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);

    std::vector<std::wstring> lines;
    const HANDLE in =
        CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return lines;
    std::wstring text(8192, L'\0');
    DWORD read = 0;
    ReadFile(in, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(in);
    DeleteFileW(output.c_str());
    text.resize(read / sizeof(wchar_t));
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::string narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

} // namespace

TEST(DataFolder, NormalAppDataGivesVarnholdInsideIt) {
    TempFolder temp;
    const std::wstring appData = temp.path + L"\\Roaming";
    ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));

    const auto lines = probe(appData, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], appData + L"\\Varnhold");
    EXPECT_TRUE(isFolder(appData + L"\\Varnhold"));
    EXPECT_FALSE(isFolder(temp.path + L"\\Varnhold"));
}

TEST(DataFolder, ExistingFolderIsKept) {
    TempFolder temp;
    const std::wstring folder = temp.path + L"\\Varnhold";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring marker = folder + L"\\settings.ini";
    const HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    const auto lines = probe(temp.path, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], folder);
    EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DataFolder, MissingOrTooLongAppDataFallsBackToCurrentDirectory) {
    struct Case {
        const char* what;
        std::optional<std::wstring> appData;
    };
    const Case cases[] = {
        {"unset", std::nullopt},
        {"260 characters", L"C:\\" + std::wstring(257, L'a')},
        {"261 characters", L"C:\\" + std::wstring(258, L'b')},
        {"1000 characters", L"C:\\" + std::wstring(997, L'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.appData) {
            ASSERT_GE(c.appData->size(), 260u);
        }
        TempFolder temp;
        const auto lines = probe(c.appData, temp.path);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], L".\\Varnhold");
        EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold")) << "relative to the working directory";
    }
}

TEST(DataFolder, AppDataOf259CharactersIsStillUsed) {
    TempFolder temp;
    const std::wstring appData = L"C:\\" + std::wstring(256, L'd');
    ASSERT_EQ(appData.size(), 259u);
    const auto lines = probe(appData, temp.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], appData + L"\\Varnhold");
    EXPECT_FALSE(isFolder(temp.path + L"\\Varnhold"));
}

TEST(DataFolder, ThreadsAskingAtOnceGetOnePath) {
    // A few rounds, each a new process whose first calls all race.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempFolder temp;
        const auto lines = probe(temp.path, temp.path, 16);
        ASSERT_EQ(lines.size(), 16u);
        for (const std::wstring& line : lines) EXPECT_EQ(line, temp.path + L"\\Varnhold") << narrow(line);
        EXPECT_TRUE(isFolder(temp.path + L"\\Varnhold"));
    }
}
