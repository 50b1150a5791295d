// The updater's Windows side end to end against the local update server: the refusal matrix of
// the download, each leaving neither "<exe>.new" nor update.cmd; the signed manifest with the
// maker's openssl signature; the accepted download and the exact script; and the swap itself,
// update.cmd run by cmd.exe under Wine replacing a copy of a program with the served one and
// starting it, also from a folder whose name holds a % and a non-ASCII letter.
#include "updater/updater_system.h"

#include "support/sha256.h"
#include "support/text.h"
#include "update_server_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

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
    std::wstring script() const { return data + L"\\update.cmd"; }
    bool leftNothing() const {
        return !testsupport::fileExists(newFile()) && !testsupport::fileExists(script());
    }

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
    EXPECT_FALSE(testsupport::fileExists(app.script()));
}

// An upper-case digest in the manifest; the new file is the served bytes, the script exactly the
// six lines with both paths.
TEST(UpdaterInstall, AcceptedDownloadWritesTheFileAndTheScript) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string good = payload(100000, 'a');
    server.put("accepted.bin", good);
    server.put("update.json", manifest(server.fileUrl("accepted.bin"), upper(sha256Hex(good))));
    const App app;
    WindowsSystem system(app.options());
    const Info info = system.checkForUpdate(checkUrl(server));
    ASSERT_TRUE(info.available);
    const InstallOutcome outcome = system.installUpdate(info);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.scriptPath, toUtf8(app.script()));
    EXPECT_EQ(testsupport::readFile(app.newFile()), good);
    EXPECT_EQ(testsupport::readFile(app.exe), "old program");
    const std::string exe = toUtf8(app.exe);
    EXPECT_EQ(testsupport::readFile(app.script()), "@echo off\r\n"
                                                   "chcp 65001 >nul\r\n"
                                                   "ping 127.0.0.1 -n 3 >nul\r\n"
                                                   "move /y \"" +
                                                       exe + ".new\" \"" + exe +
                                                       "\" >nul\r\n"
                                                       "start \"\" \"" +
                                                       exe +
                                                       "\"\r\n"
                                                       "del \"%~f0\"\r\n");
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
    const std::string body = manifest(server.fileUrl("signed.bin"), sha256Hex(good),
                                      ", \"minVersion\": \"2.7\", \"disabled\": [\"disk\"]");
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

// update.cmd under Wine's cmd.exe: the stand-in is replaced by the served program, which is then
// started from the stand-in's path, and the script deletes itself. The other cases have the
// program in "100%windir%fast" (cmd would expand %windir% if the script did not double every %)
// and in "100%fast José" with the data folder under a user folder "José".
struct SwapFolders {
    const wchar_t* program;
    const wchar_t* user;
};
class UpdaterSwap : public ::testing::TestWithParam<SwapFolders> {};
const char* const swapCaseNames[] = {"PlainFolder", "PercentVariable", "PercentAndAccent"};

TEST_P(UpdaterSwap, ScriptReplacesAndStartsTheProgram) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const std::string target = testsupport::readFile(testsupport::exeFolder() + L"\\update_target.exe");
    ASSERT_GT(target.size(), updater::minimumDownloadBytes);
    server.put("target.exe", target);
    server.put("update.json", manifest(server.fileUrl("target.exe"), sha256Hex(target)));

    const App app(GetParam().program, GetParam().user);
    WindowsSystem system(app.options());
    const Info info = system.checkForUpdate(checkUrl(server));
    const InstallOutcome outcome = system.installUpdate(info);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_TRUE(system.launchScript(outcome.scriptPath));

    const std::wstring ran = app.exe + L".ran";
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while ((!testsupport::fileExists(ran) || testsupport::fileExists(app.script())) &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(testsupport::fileExists(ran)) << "the served program was not started from the old path";
    // The program sees the path it was started from (the short form where the script used one).
    wchar_t longName[MAX_PATH] = {};
    const std::string started = testsupport::readFile(ran);
    const DWORD n = GetLongPathNameW(toUtf16(started).c_str(), longName, MAX_PATH);
    EXPECT_EQ(std::wstring(longName, n), app.exe) << started;
    EXPECT_EQ(testsupport::readFile(app.exe), target);
    EXPECT_FALSE(testsupport::fileExists(app.newFile()));
    EXPECT_FALSE(testsupport::fileExists(app.script())) << "the script did not delete itself";
}

INSTANTIATE_TEST_SUITE_P(Folders, UpdaterSwap,
                         ::testing::Values(SwapFolders{L"plain", L"user"},
                                           SwapFolders{L"100%windir%fast", L"user"},
                                           SwapFolders{L"100%fast Jos\u00e9", L"Jos\u00e9"}),
                         [](const ::testing::TestParamInfo<SwapFolders>& p) {
                             return std::string(swapCaseNames[p.index]);
                         });
