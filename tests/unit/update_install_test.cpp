// The installer's rules: the refusals as pure checks, their order in the install task over a
// recording platform (nothing written before every check has passed, nothing left after a failure),
// and the exact update.cmd, with % doubled and non-ASCII paths kept as UTF-8.
#include "updater/update_install.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using updater::CheckPlatform;
using updater::Info;
using updater::InstallPlatform;

namespace {

const std::string digestA(64, 'a');

Info manifest(std::string url = "https://example.test/new.exe", std::string sha = digestA) {
    Info info;
    info.checked = true;
    info.url = std::move(url);
    info.sha256 = std::move(sha);
    return info;
}

CheckPlatform::Response response(std::size_t size, std::int32_t status = 200) {
    CheckPlatform::Response r;
    r.received = true;
    r.status = status;
    r.body.assign(size, 'x');
    return r;
}

class FakeInstall : public InstallPlatform {
public:
    CheckPlatform::Response answer = response(100000);
    std::string digest = digestA;
    std::map<std::string, WriteResult> writeAnswers; // by path; Written when absent
    std::vector<std::string> gets;
    std::map<std::string, std::string> files; // what was written and is still there
    std::vector<std::string> removed;

    CheckPlatform::Response get(const std::string& url, std::int32_t timeoutMs,
                                std::uint64_t maxBytes) noexcept override {
        gets.push_back(url);
        EXPECT_EQ(timeoutMs, 120000);
        EXPECT_EQ(maxBytes, 268435456u);
        return answer;
    }
    std::string sha256(std::string_view) noexcept override { return digest; }
    std::string executablePath() noexcept override { return "C:\\App\\x.exe"; }
    std::string dataFolder() noexcept override { return "C:\\Users\\u\\AppData\\Roaming\\Varnhold"; }
    WriteResult writeFile(const std::string& path, std::string_view bytes) noexcept override {
        const auto it = writeAnswers.find(path);
        const WriteResult r = it == writeAnswers.end() ? WriteResult::Written : it->second;
        if (r == WriteResult::Written) files[path] = std::string(bytes);
        return r;
    }
    void removeFile(const std::string& path) noexcept override {
        removed.push_back(path);
        files.erase(path);
    }
    std::string scriptName(const std::string& path) noexcept override { return path; }
};

const std::string newPath = "C:\\App\\x.exe.new";
const std::string cmdPath = "C:\\Users\\u\\AppData\\Roaming\\Varnhold\\update.cmd";

} // namespace

TEST(InstallRefusals, ManifestChecks) {
    const struct {
        std::string url, sha;
        const char* error; // nullptr: passes
    } cases[] = {
        {"https://a/x.exe", digestA, nullptr},
        {"http://a/x.exe", digestA, updater::notHttpsText},
        {"HTTPS://a/x.exe", digestA, updater::notHttpsText},
        {"Https://a/x.exe", digestA, updater::notHttpsText},
        {"", digestA, updater::notHttpsText},
        {"https:/", digestA, updater::notHttpsText},
        {"https://a/x.exe", std::string(63, 'a'), updater::noDigestText},
        {"https://a/x.exe", std::string(65, 'a'), updater::noDigestText},
        {"https://a/x.exe", "", updater::noDigestText},
        {"ftp://a", "", updater::notHttpsText}, // the address is judged first
    };
    for (const auto& c : cases) {
        const auto refused = updater::refuseManifest(manifest(c.url, c.sha));
        if (c.error) {
            ASSERT_TRUE(refused.has_value()) << c.url;
            EXPECT_EQ(*refused, c.error) << c.url;
        } else {
            EXPECT_FALSE(refused.has_value()) << c.url;
        }
    }
}

TEST(InstallRefusals, DownloadAndDigestChecks) {
    CheckPlatform::Response none;
    none.error = "Secure connection could not be verified";
    EXPECT_EQ(updater::refuseDownload(none).value_or(""), "Secure connection could not be verified");
    EXPECT_EQ(updater::refuseDownload(CheckPlatform::Response{}).value_or(""), "Download failed");
    EXPECT_EQ(updater::refuseDownload(response(99999)).value_or(""), "Download failed");
    EXPECT_EQ(updater::refuseDownload(response(100000, 404)).value_or(""), "Download failed");
    EXPECT_FALSE(updater::refuseDownload(response(100000)).has_value());

    const Info info = manifest("https://a", std::string(64, 'b'));
    EXPECT_FALSE(updater::refuseDigest(std::string(64, 'b'), info).has_value());
    EXPECT_FALSE(updater::refuseDigest(std::string(64, 'B'), info).has_value());
    EXPECT_EQ(updater::refuseDigest(std::string(64, 'c'), info).value_or(""), updater::digestMismatchText);
    EXPECT_EQ(updater::refuseDigest("", manifest("https://a", "")).value_or(""), updater::digestMismatchText);
}

// Each refusal in the task, what it leaves: no ".new", no script, and no download for the
// manifest's own refusals.
TEST(InstallTask, RefusalsWriteNothing) {
    const struct {
        const char* name;
        Info info;
        void (*setup)(FakeInstall&);
        std::string error;
        int downloads;
    } cases[] = {
        {"http", manifest("http://a/x.exe"), [](FakeInstall&) {}, updater::notHttpsText, 0},
        {"digest", manifest("https://a/x.exe", "abc"), [](FakeInstall&) {}, updater::noDigestText, 0},
        {"client", manifest(),
         [](FakeInstall& f) {
             f.answer = {false, 0, "", "Network unavailable"};
         },
         "Network unavailable", 1},
        {"short", manifest(), [](FakeInstall& f) { f.answer = response(99999); }, updater::downloadFailedText,
         1},
        {"mismatch", manifest(), [](FakeInstall& f) { f.digest = std::string(64, 'f'); },
         updater::digestMismatchText, 1},
        {"no digest", manifest(), [](FakeInstall& f) { f.digest.clear(); }, updater::digestMismatchText, 1},
        {"create", manifest(),
         [](FakeInstall& f) { f.writeAnswers[newPath] = InstallPlatform::WriteResult::CannotCreate; },
         updater::cannotCreateText, 1},
        {"write", manifest(),
         [](FakeInstall& f) { f.writeAnswers[newPath] = InstallPlatform::WriteResult::CannotWrite; },
         updater::cannotWriteText, 1},
        {"script", manifest(),
         [](FakeInstall& f) { f.writeAnswers[cmdPath] = InstallPlatform::WriteResult::CannotCreate; },
         updater::cannotWriteScriptText, 1},
    };
    for (const auto& c : cases) {
        FakeInstall fake;
        c.setup(fake);
        const updater::InstallOutcome outcome = updater::runInstall(c.info, fake);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(static_cast<int>(fake.gets.size()), c.downloads) << c.name;
        EXPECT_TRUE(fake.files.empty()) << c.name; // the script's failure took the ".new" away again
    }
}

TEST(InstallTask, AcceptedDownloadWritesTheNewFileThenTheScript) {
    FakeInstall fake;
    fake.answer = response(100000);
    const updater::InstallOutcome outcome = updater::runInstall(manifest(), fake);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.scriptPath, cmdPath);
    EXPECT_EQ(fake.gets, std::vector<std::string>{"https://example.test/new.exe"});
    ASSERT_EQ(fake.files.count(newPath), 1u);
    EXPECT_EQ(fake.files[newPath], std::string(100000, 'x'));
    EXPECT_EQ(fake.files[cmdPath], "@echo off\r\n"
                                   "chcp 65001 >nul\r\n"
                                   "ping 127.0.0.1 -n 3 >nul\r\n"
                                   "move /y \"C:\\App\\x.exe.new\" \"C:\\App\\x.exe\" >nul\r\n"
                                   "start \"\" \"C:\\App\\x.exe\"\r\n"
                                   "del \"%~f0\"\r\n");
}

// cmd expands %NAME% inside double quotes in a script: every % of a path is doubled. Non-ASCII
// letters stay UTF-8 bytes (the script switches cmd to UTF-8 first).
TEST(UpdateScript, PercentIsDoubledAndUtf8IsKept) {
    EXPECT_EQ(
        updater::updateScriptText("C:\\Tools\\100%fast\\Varnhold.exe.new",
                                  "C:\\Tools\\100%fast\\Varnhold.exe"),
        "@echo off\r\n"
        "chcp 65001 >nul\r\n"
        "ping 127.0.0.1 -n 3 >nul\r\n"
        "move /y \"C:\\Tools\\100%%fast\\Varnhold.exe.new\" \"C:\\Tools\\100%%fast\\Varnhold.exe\" >nul\r\n"
        "start \"\" \"C:\\Tools\\100%%fast\\Varnhold.exe\"\r\n"
        "del \"%~f0\"\r\n");
    EXPECT_EQ(updater::updateScriptText("C:\\Users\\Jos\xC3\xA9\\%PATH%\\v.exe.new",
                                        "C:\\Users\\Jos\xC3\xA9\\%PATH%\\v.exe"),
              "@echo off\r\n"
              "chcp 65001 >nul\r\n"
              "ping 127.0.0.1 -n 3 >nul\r\n"
              "move /y \"C:\\Users\\Jos\xC3\xA9\\%%PATH%%\\v.exe.new\" "
              "\"C:\\Users\\Jos\xC3\xA9\\%%PATH%%\\v.exe\" >nul\r\n"
              "start \"\" \"C:\\Users\\Jos\xC3\xA9\\%%PATH%%\\v.exe\"\r\n"
              "del \"%~f0\"\r\n");
    EXPECT_EQ(updater::scriptQuoted("%%"), "%%%%");
    EXPECT_EQ(updater::newExecutablePath("C:\\App\\x.exe"), "C:\\App\\x.exe.new");
    EXPECT_EQ(updater::scriptPath("C:\\D"), "C:\\D\\update.cmd");
}
