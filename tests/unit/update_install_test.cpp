// The installer's rules: the refusals as pure checks, their order in the install task over a
// recording platform (nothing written before every check has passed, no script at download time),
// and the exact update.cmd: paths only as quoted literals with % doubled, programs only from the
// system folder, the retried move and the restart of the old program when it never happens.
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
    };
    for (const auto& c : cases) {
        FakeInstall fake;
        c.setup(fake);
        const updater::InstallOutcome outcome = updater::runInstall(c.info, fake);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(static_cast<int>(fake.gets.size()), c.downloads) << c.name;
        EXPECT_TRUE(fake.files.empty()) << c.name;
    }
}

// The download is the one file written; the script is only named (it is made at restart).
TEST(InstallTask, AcceptedDownloadWritesOnlyTheNewFile) {
    FakeInstall fake;
    fake.answer = response(100000);
    const updater::InstallOutcome outcome = updater::runInstall(manifest(), fake);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.scriptPath, cmdPath);
    EXPECT_EQ(fake.gets, std::vector<std::string>{"https://example.test/new.exe"});
    ASSERT_EQ(fake.files.size(), 1u);
    EXPECT_EQ(fake.files[newPath], std::string(100000, 'x'));
}

namespace {
updater::ScriptNames names(const std::string& folder, const std::string& data) {
    return {"C:\\Windows\\system32", folder + "\\x.exe.new", folder + "\\x.exe", data + "\\update.7-1-a.cmd"};
}
} // namespace

TEST(UpdateScript, ExactText) {
    EXPECT_EQ(updater::updateScriptText(names("C:\\App", "C:\\D")),
              "@echo off\r\n"
              "setlocal EnableExtensions DisableDelayedExpansion\r\n"
              "cd /d \"C:\\Windows\\system32\"\r\n"
              "\"C:\\Windows\\system32\\chcp.com\" 65001 >nul\r\n"
              "set tries=0\r\n"
              ":swap\r\n"
              "move /y \"C:\\App\\x.exe.new\" \"C:\\App\\x.exe\" >nul 2>nul\r\n"
              "if not exist \"C:\\App\\x.exe.new\" goto started\r\n"
              "set /a tries+=1\r\n"
              "if %tries% geq 30 goto failed\r\n"
              "\"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
              "goto swap\r\n"
              ":failed\r\n"
              "del /f /q \"C:\\App\\x.exe.new\" >nul 2>nul\r\n"
              "start \"\" \"C:\\App\\x.exe\" --update-not-installed\r\n"
              "goto done\r\n"
              ":started\r\n"
              "start \"\" \"C:\\App\\x.exe\"\r\n"
              ":done\r\n"
              "del \"C:\\D\\update.7-1-a.cmd\"\r\n");
}

// Whatever the folders are called, the script's own text stays fixed around them: every path sits
// inside double quotes with its % doubled, and nothing but the system folder's programs and cmd's
// own commands is named (no bare chcp, ping or any other program a folder could plant).
TEST(UpdateScript, OddFoldersStayQuotedLiterals) {
    const std::string fixed = updater::updateScriptText(names("C:\\App", "C:\\D"));
    const auto countOf = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    for (const std::string folder :
         {"C:\\Users\\Ann (Home)", "C:\\A&B", "C:\\x^y!z%PATH%", "C:\\100%%fast", "C:\\Users\\Jos\xC3\xA9"}) {
        SCOPED_TRACE(folder);
        const std::string text = updater::updateScriptText(names(folder, folder + "\\Varnhold"));
        const std::string quoted = updater::scriptQuoted(folder);
        // The folder appears only in its quoted form: 6 times for the download and the program
        // (move, exist, del / move, start, start) and once for the script.
        EXPECT_EQ(countOf(text, "\"" + quoted + "\\"), 7u);
        // Undo the substitution and the fixed text is back: nothing else changed.
        std::string back = text;
        for (const auto& [from, to] :
             {std::pair{quoted + "\\Varnhold", "C:\\D"}, std::pair{quoted, "C:\\App"}})
            for (std::size_t at; (at = back.find(from)) != std::string::npos;)
                back.replace(at, from.size(), to);
        EXPECT_EQ(back, fixed);
    }
    for (const std::string program : {"chcp", "ping"}) {
        const std::size_t at = fixed.find(program);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(fixed.substr(at - 18, 18), "\\Windows\\system32\\") << program;
    }
    EXPECT_EQ(updater::scriptQuoted("100%fast%%"), "100%%fast%%%%");
    EXPECT_EQ(updater::newExecutablePath("C:\\App\\x.exe"), "C:\\App\\x.exe.new");
    EXPECT_EQ(updater::scriptPath("C:\\D"), "C:\\D\\update.cmd");
}
