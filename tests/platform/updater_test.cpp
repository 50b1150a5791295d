// The updater's Windows side end to end against the local update server: the refusal matrix of
// the download, each leaving neither "<exe>.new" nor a script; the signed manifest with the
// maker's openssl signature and its expiry; the accepted download (no script until the restart);
// and the swap itself, update.cmd run by cmd.exe under Wine replacing a copy of a program with the
// served one and starting it, from folders whose names cmd would otherwise read as its own
// syntax, while the old program still holds its file for a while, with programs planted under
// the names of chcp and ping that must never run; a download changed after it was verified, and a
// swap that never becomes possible, which starts the old program again.
#include "updater/updater_system.h"

#include "support/sha256.h"
#include "support/text.h"
#include "update_server_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testsupport::UpdateServer;
using updater::Info;
using updater::InstallOutcome;
using updater::WindowsOptions;
using updater::WindowsSystem;

namespace {

// A 100,000-byte (by default) payload that differs from one test to the next.
std::string payload(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + static_cast<unsigned char>(seed)) & 0xFF);
    return bytes;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

std::string manifest(const std::string& url, const std::string& sha256, const std::string& extra = "") {
    return "{\"version\": \"2.7.0\", \"url\": \"" + url + "\", \"sha256\": \"" + sha256 + "\"" + extra + "}";
}

// An application folder with a stand-in executable and a data folder, in a fresh temporary
// folder whose name may carry extra characters.
struct App {
    explicit App(const std::wstring& name = L"app", const std::wstring& user = L"user")
        : temp(L"varnhold_upd_") {
        folder = temp.file(name);
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW(temp.file(user).c_str(), nullptr);
        data = temp.file(user) + L"\\Varnhold";
        CreateDirectoryW(data.c_str(), nullptr);
        exe = folder + L"\\Varnhold.exe";
        testsupport::writeFile(exe, "old program");
    }
    WindowsOptions options(std::int32_t timeoutMs = 0) const {
        WindowsOptions o;
        o.executablePath = exe;
        o.dataFolder = data;
        o.publicKey = std::string();
        o.timeoutMs = timeoutMs;
        return o;
    }
    std::wstring newFile() const { return exe + L".new"; }
    // Every update.*.cmd script in the data folder.
    std::vector<std::wstring> scripts() const {
        std::vector<std::wstring> out;
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((data + L"\\update*.cmd").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return out;
        do out.push_back(data + L"\\" + found.cFileName);
        while (FindNextFileW(find, &found));
        FindClose(find);
        return out;
    }
    bool leftNothing() const { return !testsupport::fileExists(newFile()) && scripts().empty(); }

    testsupport::TempFolder temp;
    std::wstring folder, data, exe;
};

std::string checkUrl(const UpdateServer& server, const std::string& name = "update.json") {
    return updater::requestUrl(server.fileUrl(name), "stable");
}

} // namespace

// Every way a download is refused, through a served manifest, the check and the install task.
TEST(UpdaterInstall, RefusalsLeaveNoFiles) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string good = payload(100000, 'g');
    const std::string goodSha = sha256Hex(good);
    const std::string shortBody = payload(99999, 's');
    server.put("good.bin", good);
    server.put("short.bin", shortBody);
    server.remove("missing.bin");

    const struct {
        const char* name;
        std::string url;
        std::string sha256;
        std::string error;
    } cases[] = {
        {"http address", "http://localhost:" + std::to_string(server.valid) + "/files/good.bin", goodSha,
         updater::notHttpsText},
        {"capital scheme", "HTTPS://localhost:" + std::to_string(server.valid) + "/files/good.bin", goodSha,
         updater::notHttpsText},
        {"63-digit digest", server.fileUrl("good.bin"), goodSha.substr(0, 63), updater::noDigestText},
        {"99,999 bytes", server.fileUrl("short.bin"), sha256Hex(shortBody), updater::downloadFailedText},
        {"wrong digest", server.fileUrl("good.bin"), sha256Hex(shortBody), updater::digestMismatchText},
        {"status 404", server.fileUrl("missing.bin"), goodSha, updater::downloadFailedText},
        {"body cut short", UpdateServer::url(server.valid, "/short/50000"), goodSha,
         updater::downloadFailedText},
        {"long body cut short", UpdateServer::url(server.valid, "/short/150000"), goodSha,
         updater::digestMismatchText},
        {"stalled server", UpdateServer::url(server.valid, "/stall"), goodSha, httpsConnectionFailedMessage},
        {"untrusted certificate", UpdateServer::url(server.untrusted, "/files/good.bin"), goodSha,
         httpsInsecureMessage},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const App app;
        WindowsSystem system(app.options(1500));
        server.put("update.json", manifest(k.url, k.sha256));
        const Info info = system.checkForUpdate(checkUrl(server));
        ASSERT_FALSE(info.failed);
        ASSERT_EQ(info.url, k.url);
        const InstallOutcome outcome = system.installUpdate(info);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, k.error);
        EXPECT_TRUE(app.leftNothing());
        EXPECT_EQ(testsupport::readFile(app.exe), "old program");
    }
}

TEST(UpdaterInstall, UnwritableApplicationFolderIsRefused) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string good = payload(100000, 'w');
    server.put("good.bin", good);
    App app;
    WindowsOptions options = app.options();
    options.executablePath = app.folder + L"\\no such folder\\Varnhold.exe";
    WindowsSystem system(options);
    Info info;
    info.url = server.fileUrl("good.bin");
    info.sha256 = sha256Hex(good);
    const InstallOutcome outcome = system.installUpdate(info);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, updater::cannotCreateText);
    EXPECT_TRUE(app.scripts().empty());
}

// An upper-case digest in the manifest; the new file is the served bytes; the script is not
// written before the restart.
TEST(UpdaterInstall, AcceptedDownloadWritesOnlyTheFile) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string good = payload(100000, 'a');
    server.put("accepted.bin", good);
    server.put("update.json", manifest(server.fileUrl("accepted.bin"), upper(sha256Hex(good))));
    const App app;
    testsupport::writeFile(app.newFile(), "left over from before");
    WindowsSystem system(app.options());
    const Info info = system.checkForUpdate(checkUrl(server));
    ASSERT_TRUE(info.available);
    const InstallOutcome outcome = system.installUpdate(info);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.scriptPath, toUtf8(app.data + L"\\update.cmd"));
    EXPECT_EQ(testsupport::readFile(app.newFile()), good);
    EXPECT_EQ(testsupport::readFile(app.exe), "old program");
    EXPECT_TRUE(app.scripts().empty());
    // The manifest was asked for with the channel and the version.
    const auto seen = server.requests();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "/files/update.json?channel=stable&v=2.6.8"), seen.end());
}

// With a public key built in, only a manifest signed by that key over exactly its bytes counts.
TEST(UpdaterSigned, OnlyAManifestSignedByTheKeyCounts) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    ASSERT_FALSE(server.keyA.empty());
    const std::string good = payload(100000, 'k');
    server.put("signed.bin", good);
    const std::string body = manifest(
        server.fileUrl("signed.bin"), sha256Hex(good),
        ", \"minVersion\": \"2.7\", \"disabled\": [\"disk\"], \"expires\": \"2999-01-01T00:00:00Z\"");
    // The same manifest signed long ago, with a time that has passed: served again, it counts for
    // nothing.
    const std::string expired = manifest(
        server.fileUrl("signed.bin"), sha256Hex(good),
        ", \"minVersion\": \"2.7\", \"disabled\": [\"disk\"], \"expires\": \"2001-01-01T00:00:00Z\"");
    // Signed without any time.
    const std::string timeless = manifest(server.fileUrl("signed.bin"), sha256Hex(good),
                                          ", \"minVersion\": \"2.7\", \"disabled\": [\"disk\"]");
    server.put("expired.json", expired);
    server.put("timeless.json", timeless);
    server.put("other.json", body + " ");

    const struct {
        const char* name;
        void (*prepare)(const UpdateServer&);
    } refused[] = {
        {"unsigned", [](const UpdateServer& s) { s.remove("signed.json.sig"); }},
        {"signature of another body",
         [](const UpdateServer& s) {
             s.sign("other.json", "a");
             s.put("signed.json.sig", testsupport::readFile(s.files + L"\\other.json.sig"));
         }},
        {"signature by another key", [](const UpdateServer& s) { s.sign("signed.json", "b"); }},
        {"expired",
         [](const UpdateServer& s) {
             s.sign("expired.json", "a");
             s.put("signed.json", testsupport::readFile(s.files + L"\\expired.json"));
             s.put("signed.json.sig", testsupport::readFile(s.files + L"\\expired.json.sig"));
         }},
        {"without expires",
         [](const UpdateServer& s) {
             s.sign("timeless.json", "a");
             s.put("signed.json", testsupport::readFile(s.files + L"\\timeless.json"));
             s.put("signed.json.sig", testsupport::readFile(s.files + L"\\timeless.json.sig"));
         }},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.name);
        server.put("signed.json", body);
        k.prepare(server);
        const App app;
        WindowsOptions options = app.options();
        options.publicKey = server.keyA;
        WindowsSystem system(options);
        const Info info = system.checkForUpdate(checkUrl(server, "signed.json"));
        Info failed;
        failed.checked = true;
        failed.failed = true;
        EXPECT_EQ(info, failed); // no pill, no forced update, no disabled tools, no download address
        EXPECT_FALSE(system.installUpdate(info).ok);
        EXPECT_TRUE(app.leftNothing());
    }

    server.put("signed.json", body);
    server.sign("signed.json", "a");
    const App app;
    WindowsOptions options = app.options();
    options.publicKey = server.keyA;
    WindowsSystem system(options);
    const Info info = system.checkForUpdate(checkUrl(server, "signed.json"));
    EXPECT_FALSE(info.failed);
    EXPECT_TRUE(info.available);
    EXPECT_TRUE(info.required);
    EXPECT_EQ(info.disabled, std::vector<std::string>{"disk"});
    const InstallOutcome outcome = system.installUpdate(info);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(testsupport::readFile(app.newFile()), good);
    // The signature was fetched beside the manifest, with the same query.
    const auto seen = server.requests();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "/files/signed.json.sig?channel=stable&v=2.6.8"),
              seen.end());
}

// ---- The swap ----

namespace {

// Programs planted where a bare name would find them: copies of planted_program (which notes its
// start in "<copy>.ran") and batch files that note theirs the same way.
struct Planted {
    std::vector<std::wstring> files;
    void in(const std::wstring& folder) {
        const std::string program =
            testsupport::readFile(testsupport::exeFolder() + L"\\planted_program.exe");
        for (const wchar_t* name : {L"chcp.exe", L"chcp.com", L"ping.exe", L"cmd.exe", L"move.exe"}) {
            files.push_back(folder + L"\\" + name);
            testsupport::writeFile(files.back(), program);
        }
        for (const wchar_t* name : {L"chcp.bat", L"ping.bat", L"chcp.cmd", L"ping.cmd"}) {
            files.push_back(folder + L"\\" + name);
            testsupport::writeFile(files.back(), "@echo ran>\"%~f0.ran\"\r\n");
        }
    }
    std::vector<std::wstring> ran() const {
        std::vector<std::wstring> out;
        for (const std::wstring& file : files)
            if (testsupport::fileExists(file + L".ran")) out.push_back(file);
        return out;
    }
};

// Holds a file open the way a running program holds its executable (no sharing for deletion),
// so it cannot be replaced, until released.
struct Holder {
    explicit Holder(const std::wstring& path)
        : handle(
              CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Holder() { release(); }
    void release() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE handle;
};

bool waitUntil(const std::function<bool()>& done, int seconds) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return done();
}

// The served program ready to install: the manifest, the check and the download.
Info served(const UpdateServer& server, WindowsSystem& system, const std::string& program) {
    server.put("target.exe", program);
    server.put("update.json", manifest(server.fileUrl("target.exe"), sha256Hex(program)));
    return system.checkForUpdate(checkUrl(server));
}

// The current folder of this process, set to `folder` while it lives (a program's current folder
// is often Downloads, where anything may lie).
struct CurrentFolder {
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t old[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, old);
        saved = old;
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(saved.c_str()); }
    std::wstring saved;
};

} // namespace

// update.cmd under Wine's cmd.exe: the stand-in is replaced by the served program once it lets go
// of its file (the script tries again about every second), the program is started from the
// stand-in's path and the script deletes itself. The folders, of the program and of the data
// folder, hold what cmd would read as syntax: a space and ( ), &, ^ with ! and %PATH%, a % before
// a variable name (cmd would expand %windir% if the script did not double every %), and a
// non-ASCII letter. chcp and ping planted beside the program, in the data folder and in the
// current folder never run.
struct SwapFolders {
    const wchar_t* program;
    const wchar_t* user;
};
class UpdaterSwap : public ::testing::TestWithParam<SwapFolders> {};
const char* const swapCaseNames[] = {"PlainFolder",    "PercentVariable", "PercentAndAccent",
                                     "SpaceAndParens", "Ampersand",       "CaretBangPercent"};

TEST_P(UpdaterSwap, ScriptReplacesAndStartsTheProgram) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string target = testsupport::readFile(testsupport::exeFolder() + L"\\update_target.exe");
    ASSERT_GT(target.size(), updater::minimumDownloadBytes);

    const App app(GetParam().program, GetParam().user);
    const std::wstring current = app.temp.file(L"Downloads");
    CreateDirectoryW(current.c_str(), nullptr);
    Planted planted;
    planted.in(app.folder);
    planted.in(app.data);
    planted.in(current);
    const CurrentFolder cd(current);
    Holder running(app.exe); // the old program has not ended yet
    ASSERT_NE(running.handle, INVALID_HANDLE_VALUE);
    {
        WindowsSystem system(app.options());
        const InstallOutcome outcome = system.installUpdate(served(server, system, target));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        ASSERT_TRUE(app.scripts().empty());
        ASSERT_TRUE(system.launchScript(outcome.scriptPath));
        ASSERT_EQ(app.scripts().size(), 1u);
        // The verified download cannot be changed while the program lives.
        const HANDLE write =
            CreateFileW(app.newFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(write, INVALID_HANDLE_VALUE);
        if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    } // the program has ended: its handles are gone
    EXPECT_EQ(testsupport::readFile(app.exe), "old program") << "replaced while still in use";
    running.release();

    const std::wstring ran = app.exe + L".ran";
    const bool swapped = waitUntil([&] { return testsupport::fileExists(ran) && app.scripts().empty(); }, 40);
    EXPECT_EQ(planted.ran(), std::vector<std::wstring>{});
    ASSERT_TRUE(swapped) << "the served program was not started from the old path";
    // The program sees the path it was started from (the short form where the script used one).
    wchar_t longName[MAX_PATH] = {};
    const std::string started = testsupport::readFile(ran);
    const DWORD n = GetLongPathNameW(toUtf16(started).c_str(), longName, MAX_PATH);
    EXPECT_EQ(std::wstring(longName, n), app.exe) << started;
    EXPECT_EQ(testsupport::readFile(app.exe), target);
    EXPECT_FALSE(testsupport::fileExists(app.newFile()));
    EXPECT_TRUE(app.scripts().empty()) << "the script did not delete itself";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UpdaterSwap,
    ::testing::Values(SwapFolders{L"plain", L"user"}, SwapFolders{L"100%windir%fast", L"user"},
                      SwapFolders{L"100%fast Jos\u00e9", L"Jos\u00e9"},
                      SwapFolders{L"Ann (Home)", L"Ann (Home)"}, SwapFolders{L"A&B", L"A&B"},
                      SwapFolders{L"x^y!z%PATH%", L"x^y!z%PATH%"}),
    [](const ::testing::TestParamInfo<SwapFolders>& p) { return std::string(swapCaseNames[p.index]); });

// A download changed after it was verified is refused at the restart and removed; no script is
// made or started.
TEST(UpdaterSwapRefused, DownloadChangedAfterTheCheckIsRefused) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const App app;
    WindowsSystem system(app.options());
    const InstallOutcome outcome = system.installUpdate(served(server, system, payload(100000, 'c')));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    testsupport::writeFile(app.newFile(), payload(100000, 'd'));
    EXPECT_FALSE(system.launchScript(outcome.scriptPath));
    EXPECT_EQ(system.launchRefusal(), updater::digestMismatchText);
    EXPECT_TRUE(app.leftNothing());
    EXPECT_EQ(testsupport::readFile(app.exe), "old program");
}

// A swap that never becomes possible: after about 30 s of tries the script removes the download
// and starts the old program again with the switch that makes it say so.
TEST(UpdaterSwapRefused, OldProgramStartsAgainWhenTheSwapNeverHappens) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const App app(L"A&B (x^y!z%PATH%)", L"Ann (Home)");
    // The old program is a planted_program copy: started, it notes its command line.
    testsupport::writeFile(app.exe,
                           testsupport::readFile(testsupport::exeFolder() + L"\\planted_program.exe"));
    Holder running(app.exe);
    {
        WindowsSystem system(app.options());
        const InstallOutcome outcome = system.installUpdate(
            served(server, system, testsupport::readFile(testsupport::exeFolder() + L"\\update_target.exe")));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        ASSERT_TRUE(system.launchScript(outcome.scriptPath));
    }
    const std::wstring ran = app.exe + L".ran";
    ASSERT_TRUE(waitUntil([&] { return testsupport::fileExists(ran) && app.scripts().empty(); }, 60))
        << "the old program was not started again";
    const std::string line = testsupport::readFile(ran);
    EXPECT_NE(line.find(" --update-not-installed"), std::string::npos) << line;
    EXPECT_FALSE(testsupport::fileExists(app.newFile()));
    running.release();
}
