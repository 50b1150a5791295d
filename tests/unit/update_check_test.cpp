// The update check: version comparison, the manifest's reading, the request and signature
// addresses, the check task over a scripted platform (with and without a public key), the
// signature formats, and the updater model over a recording system and a real job service: the
// schedule, Check during a check, the announcement after every check, a failed check taking the
// pill away, the tools switched off, and the installer's states and events.
#include "fake_updater_system.h"
#include "tools/tool_gate.h"
#include "updater/signature.h"
#include "updater/update_check.h"
#include "updater/update_config.h"
#include "updater/updater_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using updater::Info;

namespace {

Info read(const std::string& json) {
    return updater::readManifest(json);
}

} // namespace

// ---- versions ----------------------------------------------------------------------------------

TEST(CompareVersions, Table) {
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"2.6.8", "2.6.8", 0},   {"2.6.9", "2.6.8", 1}, {"2.7", "2.6.8", 1},
        {"2.6.8.1", "2.6.8", 1}, {"2.6", "2.6.8", -1},  {"2.6.8-beta", "2.6.8", 0},
        {"v2.7", "", 0},         {"v2.7", "0", 0},      {"v2.7", "2.6.8", -1},
        {"2.7", "2.7.0", 0},     {"2.10", "2.9", 1},    {"2..8", "2.0.8", 0},
        {"3", "2.99.99", 1},     {"", "", 0},           {"2.6.8.", "2.6.8", 0},
        {"10.0", "9.9", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(updater::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// Numbers longer than 64 bits compare by their value, not wrapped (2^64 once read as 0).
TEST(CompareVersions, NumbersOfAnyLength) {
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"18446744073709551616", "18446744073709551615", 1},
        {"18446744073709551616", "1", 1},
        {"2.36893488147419103232", "2.6.8", 1},
        {"123456789012345678901234567890", "123456789012345678901234567891", -1},
        {"0000000000000000000000002.6.8", "2.6.8", 0},
        {"2.6.00000000000000000000000000000000009", "2.6.9", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(updater::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_TRUE(read(R"({"version": "18446744073709551616"})").available);
    EXPECT_TRUE(read(R"({"minVersion": "2.18446744073709551616"})").required);
}

// ---- the manifest ------------------------------------------------------------------------------

TEST(ReadManifest, AvailableAgainstTheRunningVersion) {
    const struct {
        const char* version;
        bool available;
    } cases[] = {{"2.6.8", false}, {"2.6.9", true},       {"2.7", true},   {"2.6.8.1", true},
                 {"2.6", false},   {"2.6.8-beta", false}, {"v2.7", false}, {"", false}};
    for (const auto& c : cases) {
        const Info info = read(std::string("{\"version\": \"") + c.version + "\"}");
        EXPECT_TRUE(info.checked);
        EXPECT_FALSE(info.failed);
        EXPECT_EQ(info.available, c.available) << c.version;
        EXPECT_EQ(info.version, c.version);
    }
    EXPECT_FALSE(read("{}").available);
}

TEST(ReadManifest, MinimumVersionForces) {
    EXPECT_FALSE(read(R"({"minVersion": "2.6.8"})").required);
    EXPECT_TRUE(read(R"({"minVersion": "2.6.9"})").required);
    EXPECT_FALSE(read(R"({"minVersion": "2.6"})").required);
    EXPECT_FALSE(read(R"({"minVersion": ""})").required);
    EXPECT_FALSE(read(R"({"version": "9"})").required);
}

TEST(ReadManifest, FieldsAndTheirForms) {
    const Info info = read(R"({"version": 2.7, "url": "https://a/x.exe", "sha256": "ABCdef",
        "notes": "n", "announcement": "hello", "disabled": ["Disk", "HOSTS", 3, null]})");
    EXPECT_EQ(info.version, "3"); // a number reads with "%.0f"
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.url, "https://a/x.exe");
    EXPECT_EQ(info.sha256, "abcdef");
    EXPECT_EQ(info.notes, "n");
    EXPECT_EQ(info.announcement, "hello");
    EXPECT_EQ(info.disabled, (std::vector<std::string>{"disk", "hosts", "3", ""}));
    EXPECT_TRUE(updater::isToolDisabledIn(info, "disk"));
    EXPECT_TRUE(updater::isToolDisabledIn(info, "Disk"));
    EXPECT_FALSE(updater::isToolDisabledIn(info, "dis"));

    // A single text instead of an array switches nothing off.
    EXPECT_TRUE(read(R"({"disabled": "disk"})").disabled.empty());
    EXPECT_TRUE(read(R"({"disabled": {"disk": 1}})").disabled.empty());
}

TEST(ReadManifest, NotAnObjectFails) {
    for (const char* body : {"", "[]", "\"x\"", "{\"version\": ", "nul", "42"}) {
        const Info info = read(body);
        Info failed;
        failed.checked = true;
        failed.failed = true;
        EXPECT_EQ(info, failed) << body;
    }
}

TEST(ReadManifest, NotesPreviewIsTheFirst200Bytes) {
    Info info;
    info.notes = std::string(150, 'a') + std::string(100, 'b');
    EXPECT_EQ(updater::notesPreview(info), std::string(150, 'a') + std::string(50, 'b'));
    info.notes = "short";
    EXPECT_EQ(updater::notesPreview(info), "short");
}

// ---- addresses ---------------------------------------------------------------------------------

TEST(RequestUrl, ChannelAndVersionAppended) {
    EXPECT_EQ(updater::requestUrl("https://u.test/api/update.json", "stable"),
              "https://u.test/api/update.json?channel=stable&v=2.6.8");
    EXPECT_EQ(updater::requestUrl("https://u.test/api/update.json?k=1", "beta"),
              "https://u.test/api/update.json?k=1&channel=beta&v=2.6.8");
    EXPECT_EQ(updater::requestUrl("https://u.test/a", "be ta", "1/2"),
              "https://u.test/a?channel=be%20ta&v=1%2F2");
    EXPECT_EQ(updater::channelName(0), "stable");
    EXPECT_EQ(updater::channelName(1), "beta");
    EXPECT_EQ(updater::channelName(7), "stable");
}

// The build's address (VARNHOLD_UPDATE_URL): https, with the manifest's path.
TEST(ManifestAddress, IsHttpsWithTheManifestPath) {
    const std::string_view address = updater::manifestAddress();
    EXPECT_EQ(address.substr(0, 8), "https://");
    ASSERT_GE(address.size(), 16u);
    EXPECT_EQ(address.substr(address.size() - 16), "/api/update.json");
}

TEST(SignatureUrl, PathGetsSigAndTheQueryStays) {
    EXPECT_EQ(updater::signatureUrl("https://u.test/api/update.json?channel=stable&v=2.6.8"),
              "https://u.test/api/update.json.sig?channel=stable&v=2.6.8");
    EXPECT_EQ(updater::signatureUrl("https://u.test/api/update.json"), "https://u.test/api/update.json.sig");
}

// ---- the check task ----------------------------------------------------------------------------

namespace {

struct FakeCheck : updater::CheckPlatform {
    std::map<std::string, Response> answers; // by URL; nothing received when absent
    std::vector<std::string> asked;
    std::vector<std::string> verified; // "key|message|signature"
    bool verifyAnswer = true;
    std::int64_t now = 1767225600; // 2026-01-01T00:00:00Z

    void serve(const std::string& url, std::string body, std::int32_t status = 200) {
        answers[url] = Response{true, status, std::move(body), ""};
    }
    Response get(const std::string& url, std::int32_t timeoutMs, std::uint64_t maxBytes) noexcept override {
        asked.push_back(url);
        EXPECT_EQ(timeoutMs, 8000);
        EXPECT_EQ(maxBytes, 1048576u);
        const auto it = answers.find(url);
        return it == answers.end() ? Response{false, 0, "", "Network unavailable"} : it->second;
    }
    bool verify(std::string_view key, std::string_view message,
                std::string_view signature) noexcept override {
        verified.push_back(std::string(key) + "|" + std::string(message) + "|" + std::string(signature));
        return verifyAnswer;
    }
    std::int64_t utcNow() noexcept override { return now; }
};

const std::string url = "https://u.test/api/update.json?channel=stable&v=2.6.8";
const std::string sigUrl = "https://u.test/api/update.json.sig?channel=stable&v=2.6.8";
const std::string body = R"({"version": "2.7", "minVersion": "2.7", "disabled": ["disk"]})";
// The same manifest, signed to count until the start of 2026-01-02.
const std::string signedBody =
    R"({"version": "2.7", "minVersion": "2.7", "disabled": ["disk"], "expires": "2026-01-02T00:00:00Z"})";

bool isFailed(const Info& info) {
    Info failed;
    failed.checked = true;
    failed.failed = true;
    return info == failed;
}

} // namespace

TEST(UpdateCheckTask, UnsignedManifestReadsWithoutASignature) {
    FakeCheck fake;
    fake.serve(url, body);
    const Info info = updater::runUpdateCheck(url, "", fake);
    EXPECT_TRUE(info.available);
    EXPECT_TRUE(info.required);
    EXPECT_EQ(fake.asked, std::vector<std::string>{url});
    EXPECT_TRUE(fake.verified.empty());
}

TEST(UpdateCheckTask, FetchFailuresFail) {
    for (const std::int32_t status : {404, 500, 302}) {
        FakeCheck fake;
        fake.serve(url, body, status);
        EXPECT_TRUE(isFailed(updater::runUpdateCheck(url, "", fake))) << status;
    }
    FakeCheck nothing;
    EXPECT_TRUE(isFailed(updater::runUpdateCheck(url, "", nothing)));
}

// With a key, the signature beside the manifest must be there and valid over the exact bytes.
TEST(UpdateCheckTask, WithAKeyOnlyAVerifiedManifestCounts) {
    FakeCheck signedOk;
    signedOk.serve(url, signedBody);
    signedOk.serve(sigUrl, "SIG");
    const Info info = updater::runUpdateCheck(url, "KEY", signedOk);
    EXPECT_TRUE(info.required);
    EXPECT_EQ(signedOk.verified, std::vector<std::string>{"KEY|" + signedBody + "|SIG"});

    FakeCheck unsigned_;
    unsigned_.serve(url, body);
    EXPECT_TRUE(isFailed(updater::runUpdateCheck(url, "KEY", unsigned_)));

    FakeCheck missing;
    missing.serve(url, body);
    missing.serve(sigUrl, "not found", 404);
    EXPECT_TRUE(isFailed(updater::runUpdateCheck(url, "KEY", missing)));
    EXPECT_TRUE(missing.verified.empty());

    FakeCheck invalid;
    invalid.serve(url, body);
    invalid.serve(sigUrl, "SIG");
    invalid.verifyAnswer = false;
    EXPECT_TRUE(isFailed(updater::runUpdateCheck(url, "KEY", invalid)));
}

// With a key, a validly signed manifest counts only until its "expires" time, so an old one
// served again is refused like a bad signature; without a key "expires" means nothing.
TEST(UpdateCheckTask, WithAKeyTheManifestMustNotHaveExpired) {
    const std::int64_t expiry = 1767312000; // 2026-01-02T00:00:00Z
    const auto withExpires = [](const std::string& member) {
        return R"({"version": "2.7", "minVersion": "2.7")" + member + "}";
    };
    const struct {
        const char* name;
        std::string manifest;
        std::int64_t now;
        bool counts;
    } cases[] = {
        {"a second before", signedBody, expiry - 1, true},
        {"at the time", signedBody, expiry, false},
        {"a year later", signedBody, expiry + 365 * 86400, false},
        {"no expires", body, expiry - 86400, false},
        {"a number", withExpires(R"(, "expires": 1767312000)"), expiry - 86400, false},
        {"no Z", withExpires(R"(, "expires": "2026-01-02T00:00:00")"), expiry - 86400, false},
        {"local offset", withExpires(R"(, "expires": "2026-01-02T00:00:00+01:00")"), expiry - 86400, false},
        {"date only", withExpires(R"(, "expires": "2026-01-02")"), expiry - 86400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheck fake;
        fake.now = c.now;
        fake.serve(url, c.manifest);
        fake.serve(sigUrl, "SIG");
        const Info info = updater::runUpdateCheck(url, "KEY", fake);
        EXPECT_EQ(isFailed(info), !c.counts);
        EXPECT_EQ(info.required, c.counts);
        // Without a key the same bytes always count.
        FakeCheck unsignedCheck;
        unsignedCheck.now = c.now;
        unsignedCheck.serve(url, c.manifest);
        EXPECT_TRUE(updater::runUpdateCheck(url, "", unsignedCheck).required);
    }
}

TEST(ParseUtcTime, ExactFormatAndRealDates) {
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-01-02T00:00:00Z", 1767312000},
        {"2000-02-29T23:59:59Z", 951868799},  // a leap day of a year divisible by 400
        {"2038-01-19T03:14:08Z", 2147483648}, // past 32 bits
        {"2024-12-31T12:30:45Z", 1735648245},
        {"2100-02-29T00:00:00Z", std::nullopt}, // 2100 is no leap year
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-04-31T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-00-10T00:00:00Z", std::nullopt},
        {"2026-01-00T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:60:00Z", std::nullopt},
        {"2026-01-01T00:00:60Z", std::nullopt},
        {"2026-01-01t00:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00z", std::nullopt},
        {"2026-1-01T00:00:00Z", std::nullopt},
        {" 2026-01-01T00:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00Z ", std::nullopt},
        {"2026-01-01T0a:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::parseUtcTime(c.text), c.seconds) << c.text;
}

// ---- signature formats -------------------------------------------------------------------------

TEST(Base64, DecodesStandardTextAndRefusesTheRest) {
    EXPECT_EQ(updater::decodeBase64("TWFu").value_or("?"), "Man");
    EXPECT_EQ(updater::decodeBase64("TWE=").value_or("?"), "Ma");
    EXPECT_EQ(updater::decodeBase64("TQ==").value_or("?"), "M");
    EXPECT_EQ(updater::decodeBase64(" TW\r\nFu\n").value_or("?"), "Man");
    EXPECT_EQ(updater::decodeBase64("").value_or("?"), "");
    for (const char* bad : {"TWF", "TW=u", "T===", "TWFu=", "TW-u", "TWFu TQ="})
        EXPECT_FALSE(updater::decodeBase64(bad).has_value()) << bad;
}

TEST(P256PublicKey, SubjectPublicKeyInfoGivesThePoint) {
    const std::string spki =
        "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE4uK3wZl1ToyYg8MGMDJszM4z+GUEW8XeFZaArJ5n0KADzgBEsv9L"
        "Rp933bM78DvHlqUdbo7NwYP+fxWGKeqcnw==";
    const unsigned char x0 = 0xe2, y31 = 0x9f;
    const auto key = updater::p256PublicKey(spki);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ((*key)[0], x0);
    EXPECT_EQ((*key)[1], 0xe2);
    EXPECT_EQ((*key)[32], 0x03); // Y begins 03ce...
    EXPECT_EQ((*key)[63], y31);
    const std::string pem = "-----BEGIN PUBLIC KEY-----\n" + spki.substr(0, 64) + "\n" + spki.substr(64) +
                            "\n-----END PUBLIC KEY-----\n";
    EXPECT_EQ(updater::p256PublicKey(pem), key);
    // Another curve's identifier, a cut key, a compressed point: not a key.
    std::string other = *updater::decodeBase64(spki);
    other[22] = 0x08;
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto encode = [&](const std::string& bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
            out += b64[(v >> 18) & 63];
            out += b64[(v >> 12) & 63];
            out += i + 1 < bytes.size() ? b64[(v >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? b64[v & 63] : '=';
        }
        return out;
    };
    EXPECT_FALSE(updater::p256PublicKey(encode(other)).has_value());
    EXPECT_FALSE(updater::p256PublicKey(encode(updater::decodeBase64(spki)->substr(0, 90))).has_value());
    EXPECT_FALSE(updater::p256PublicKey("").has_value());
}

namespace {
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (const int b : list) out.push_back(static_cast<char>(b));
    return out;
}
std::string integer(std::size_t length, int first, int fill) {
    std::string out = bytes({0x02, static_cast<int>(length)});
    if (length) out.push_back(static_cast<char>(first));
    for (std::size_t i = 1; i < length; ++i) out.push_back(static_cast<char>(fill));
    return out;
}
std::string sequence(const std::string& content) {
    return bytes({0x30, static_cast<int>(content.size())}) + content;
}
} // namespace

// What openssl writes (a DER SEQUENCE of two INTEGERs) becomes the 64 bytes r || s.
TEST(SignatureFromDer, IntegersArePaddedTo32Bytes) {
    // r with a leading zero (its high bit set), s of 31 bytes.
    const auto rs = updater::signatureFromDer(sequence(integer(33, 0x00, 0x81) + integer(31, 0x11, 0x22)));
    ASSERT_TRUE(rs.has_value());
    EXPECT_EQ((*rs)[0], 0x81);
    EXPECT_EQ((*rs)[31], 0x81);
    EXPECT_EQ((*rs)[32], 0x00);
    EXPECT_EQ((*rs)[33], 0x11);
    EXPECT_EQ((*rs)[63], 0x22);

    // A real one from openssl dgst -sha256 -sign.
    std::string der;
    const char* hex =
        "3046022100ae7cae05fd9a29f6869eb77cd1a1c22b0c536b6983d09e33b40da7fc36c7c8590221008f14a51caef39a9fb4"
        "41350f72a8e90b2b2444048c2892cb7951d2d0c8bc5fa4";
    for (const char* p = hex; p[0] && p[1]; p += 2)
        der.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    const auto real = updater::signatureFromDer(der);
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ((*real)[0], 0xae);
    EXPECT_EQ((*real)[32], 0x8f);
    EXPECT_EQ((*real)[63], 0xa4);

    const std::string good = integer(32, 0x11, 0x22);
    const struct {
        const char* name;
        std::string der;
    } bad[] = {
        {"33 significant bytes", sequence(integer(33, 0x01, 0x22) + good)},
        {"negative", sequence(integer(32, 0x81, 0x22) + good)},
        {"empty integer", sequence(integer(0, 0, 0) + good)},
        {"trailing byte", sequence(good + good) + bytes({0})},
        {"extra content", sequence(good + good + bytes({0x05, 0x00}))},
        {"one integer", sequence(good)},
        {"not a sequence", bytes({0x31, 0x44}) + good + good},
        {"empty", ""},
    };
    for (const auto& b : bad) EXPECT_FALSE(updater::signatureFromDer(b.der).has_value()) << b.name;
}

// ---- the model ---------------------------------------------------------------------------------

namespace {

bool settle(jobs::JobService& service) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service.runningCount() != 0) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Rig {
    testfake::UpdaterSystem fake;
    jobs::JobService service;
    updater::Model model{fake, service, "https://u.test/api/update.json"};
    ~Rig() {
        fake.release();
        service.shutdown(std::chrono::milliseconds(20000));
        tools::setDisabledTools({});
    }
    std::vector<updater::Event> tick(double now, int channel = 0) {
        EXPECT_TRUE(settle(service));
        return model.tick(now, channel);
    }
};

Info offer(const std::string& version, const std::string& announcement = "") {
    Info info = read("{\"version\": \"" + version + "\", \"announcement\": \"" + announcement +
                     "\", \"url\": \"https://u.test/v.exe\", \"sha256\": \"" + std::string(64, 'a') + "\"}");
    return info;
}

using Kind = updater::EventKind;

} // namespace

TEST(UpdaterModel, FirstFrameChecksThenEverySixHours) {
    Rig rig;
    EXPECT_FALSE(rig.model.updateInfoSnapshot().checked); // "Checking..."
    rig.tick(0.0);
    EXPECT_TRUE(rig.fake.urls().empty()); // the clock must pass 0 first
    rig.tick(0.016, 1);
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.fake.urls(),
              std::vector<std::string>{"https://u.test/api/update.json?channel=beta&v=2.6.8"});
    EXPECT_DOUBLE_EQ(rig.model.nextUpdateCheckTime(), 0.016 + 21600.0);
    rig.tick(100.0);
    rig.tick(21600.016);
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.fake.urls().size(), 1u);
    rig.tick(21600.02);
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.fake.urls().size(), 2u);
    EXPECT_EQ(rig.fake.urls()[1], "https://u.test/api/update.json?channel=stable&v=2.6.8");
}

TEST(UpdaterModel, CheckDuringACheckDoesNothing) {
    Rig rig;
    rig.fake.hold();
    EXPECT_TRUE(rig.model.startUpdateCheck(0));
    ASSERT_TRUE(rig.fake.waitInside(1));
    EXPECT_FALSE(rig.model.startUpdateCheck(0));
    EXPECT_FALSE(rig.model.startUpdateCheck(1));
    EXPECT_FALSE(rig.model.pollUpdateCheck()); // never waits
    EXPECT_TRUE(rig.model.checkInFlight());
    rig.fake.release();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_TRUE(rig.model.pollUpdateCheck());
    EXPECT_EQ(rig.fake.urls().size(), 1u);
    EXPECT_TRUE(rig.model.startUpdateCheck(0)); // a new one once collected
}

TEST(UpdaterModel, AnnouncementAfterEveryCheckAndUpdateAvailable) {
    Rig rig;
    rig.fake.answer(offer("2.7", "Maintenance tonight"));
    rig.fake.answer(offer("2.6.8", "Maintenance tonight"));
    rig.fake.answer(offer("2.6.8"));
    // The first frame starts the check; it may already be back within the same tick.
    std::vector<updater::Event> events = rig.tick(1.0);
    const std::vector<updater::Event> next = rig.tick(1.1);
    events.insert(events.end(), next.begin(), next.end());
    EXPECT_EQ(events, (std::vector<updater::Event>{{Kind::Announcement, "Maintenance tonight"},
                                                   {Kind::UpdateAvailable, "2.7"}}));
    EXPECT_TRUE(rig.tick(1.2).empty()); // posted once per check
    rig.model.startUpdateCheck(0);
    EXPECT_EQ(rig.tick(1.3), (std::vector<updater::Event>{{Kind::Announcement, "Maintenance tonight"}}));
    rig.model.startUpdateCheck(0);
    EXPECT_TRUE(rig.tick(1.4).empty());
}

TEST(UpdaterModel, FailedCheckReplacesTheSnapshotAndTheDisabledTools) {
    Rig rig;
    Info first = read(R"({"version": "2.9", "minVersion": "2.7", "disabled": ["Disk"]})");
    rig.fake.answer(first);
    rig.model.startUpdateCheck(0);
    rig.tick(1.0);
    EXPECT_TRUE(rig.model.updateInfoSnapshot().available); // the pill shows
    EXPECT_TRUE(rig.model.updateInfoSnapshot().required);
    EXPECT_TRUE(rig.model.isToolDisabled("DISK"));
    EXPECT_TRUE(tools::isToolDisabled("disk")); // the tools page's gate
    EXPECT_FALSE(tools::isToolDisabled("hosts"));

    rig.model.startUpdateCheck(0); // no answer left: the check fails
    EXPECT_TRUE(rig.tick(2.0).empty());
    const Info now = rig.model.updateInfoSnapshot();
    EXPECT_TRUE(now.checked);
    EXPECT_TRUE(now.failed);
    EXPECT_FALSE(now.available); // the pill is gone
    EXPECT_FALSE(now.required);
    EXPECT_FALSE(tools::isToolDisabled("disk"));
}

TEST(UpdaterModel, SingleTextDisabledSwitchesNothingOff) {
    Rig rig;
    rig.fake.answer(read(R"({"disabled": "disk"})"));
    rig.model.startUpdateCheck(0);
    rig.tick(1.0);
    EXPECT_FALSE(tools::isToolDisabled("disk"));
    EXPECT_FALSE(rig.model.isToolDisabled("disk"));
}

TEST(UpdaterModel, InstallStatesEventsAndTheScript) {
    Rig rig;
    rig.fake.answer(offer("2.7"));
    rig.model.startUpdateCheck(0);
    rig.tick(1.0);
    EXPECT_FALSE(rig.model.launchUpdateScript()); // idle
    EXPECT_EQ(rig.model.installState(), updater::InstallIdle);

    rig.fake.installAnswer({false, "Download failed", ""});
    rig.model.startUpdateInstall();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.tick(1.1), (std::vector<updater::Event>{{Kind::UpdateFailed, "Download failed"}}));
    EXPECT_EQ(rig.model.installState(), updater::InstallFailed);
    EXPECT_EQ(rig.model.installError(), "Download failed");
    EXPECT_TRUE(rig.tick(1.2).empty());
    EXPECT_FALSE(rig.model.launchUpdateScript());
    ASSERT_EQ(rig.fake.installed().size(), 1u);
    EXPECT_EQ(rig.fake.installed()[0].version, "2.7"); // a copy of the snapshot

    // A retry that fails again before the next frame is announced again.
    rig.fake.installAnswer({false, "Secure connection could not be verified", ""});
    rig.model.startUpdateInstall();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.tick(1.3),
              (std::vector<updater::Event>{{Kind::UpdateFailed, "Secure connection could not be verified"}}));

    rig.fake.installAnswer({true, "", "C:\\D\\update.cmd"});
    rig.model.startUpdateInstall();
    EXPECT_TRUE(rig.model.installError().empty());
    ASSERT_TRUE(settle(rig.service));
    EXPECT_TRUE(rig.tick(1.4).empty());
    EXPECT_EQ(rig.model.installState(), updater::InstallReady);
    EXPECT_TRUE(rig.model.launchUpdateScript());
    EXPECT_EQ(rig.fake.launched(), std::vector<std::string>{"C:\\D\\update.cmd"});
}

// A launch that could not start keeps the state ready for another click; a launch whose download
// was refused (it no longer matched its digest) fails the install with that reason, so the next
// click downloads again.
TEST(UpdaterModel, RefusedDownloadAtLaunchFailsTheInstall) {
    Rig rig;
    rig.fake.installAnswer({true, "", "C:\\D\\update.cmd"});
    rig.model.startUpdateInstall();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_TRUE(rig.tick(1.0).empty());

    rig.fake.launchAnswer(false, "");
    EXPECT_FALSE(rig.model.launchUpdateScript());
    EXPECT_EQ(rig.model.installState(), updater::InstallReady);
    EXPECT_TRUE(rig.tick(1.1).empty());

    rig.fake.launchAnswer(false, updater::digestMismatchText);
    EXPECT_FALSE(rig.model.launchUpdateScript());
    EXPECT_EQ(rig.model.installState(), updater::InstallFailed);
    EXPECT_EQ(rig.model.installError(), updater::digestMismatchText);
    EXPECT_EQ(rig.tick(1.2),
              (std::vector<updater::Event>{{Kind::UpdateFailed, updater::digestMismatchText}}));
    EXPECT_FALSE(rig.model.launchUpdateScript());
    EXPECT_EQ(rig.fake.launched().size(), 2u);

    rig.model.startUpdateInstall();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.model.installState(), updater::InstallReady);
    EXPECT_EQ(rig.fake.installed().size(), 2u);
}

TEST(UpdaterModel, InstallIsIgnoredWhileDownloading) {
    Rig rig;
    rig.fake.installAnswer({true, "", "C:\\D\\update.cmd"});
    rig.fake.hold();
    rig.model.startUpdateInstall();
    ASSERT_TRUE(rig.fake.waitInside(1));
    EXPECT_EQ(rig.model.installState(), updater::InstallDownloading);
    EXPECT_FALSE(rig.model.launchUpdateScript());
    rig.model.startUpdateInstall();
    EXPECT_TRUE(rig.model.tick(1.0, 0).empty());
    rig.fake.release();
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.model.installState(), updater::InstallReady);
    EXPECT_EQ(rig.fake.installed().size(), 1u);
}
