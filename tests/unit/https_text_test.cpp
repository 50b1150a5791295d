// The HTTPS client's portable part: the query encoder, the failure messages and the body loop's cap.
#include "support/https.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(UrlEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"2.6.8", "2.6.8"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"?&=%+", "%3F%26%3D%25%2B"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

// Wine (and some Windows builds) report an unverifiable certificate as 12157.
TEST(HttpsFailureMessage, CertificateErrorsAreInsecureOthersAreConnectionFailures) {
    for (const unsigned long code : {12037ul, 12038ul, 12045ul, 12175ul, 12157ul})
        EXPECT_STREQ(httpsFailureMessage(code), "Secure connection could not be verified") << code;
    for (const unsigned long code : {0ul, 12002ul, 12007ul, 12029ul, 12152ul, 5ul})
        EXPECT_STREQ(httpsFailureMessage(code), httpsConnectionFailedMessage) << code;
    EXPECT_STRNE(httpsConnectionFailedMessage, httpsInsecureMessage);
}

namespace {

// A response of `total` bytes handed out `chunk` at a time; counts the reads.
struct Source {
    std::size_t total, chunk, sent = 0;
    int reads = 0;
    bool failRead = false;
    bool available(std::uint32_t& ready) {
        ready = static_cast<std::uint32_t>(std::min(chunk, total - sent));
        return true;
    }
    bool read(char* buffer, std::uint32_t size, std::uint32_t& got) {
        ++reads;
        if (failRead) return false;
        got = size;
        for (std::uint32_t i = 0; i < size; ++i) buffer[i] = static_cast<char>('a' + (sent + i) % 26);
        sent += size;
        return true;
    }
};

std::string readAll(Source& s, std::uint64_t cap) {
    std::string body = "";
    readCappedBody([&](std::uint32_t& n) { return s.available(n); },
                   [&](char* b, std::uint32_t n, std::uint32_t& got) { return s.read(b, n, got); }, cap,
                   body);
    return body;
}

} // namespace

// The cap is looked at after each chunk: one chunk of 100 is kept whole; chunks of 4 stop at 12.
TEST(ReadCappedBody, CapIsCheckedAfterEachChunk) {
    const struct {
        std::size_t total, chunk;
        std::uint64_t cap;
        std::size_t expected;
    } cases[] = {
        {100, 100, 10, 100}, {100, 4, 10, 12}, {100, 4, 12, 16},
        {100, 4, 1000, 100}, {100, 7, 0, 7},   {0, 4, 10, 0},
    };
    for (const auto& c : cases) {
        Source s{c.total, c.chunk};
        const std::string body = readAll(s, c.cap);
        EXPECT_EQ(body.size(), c.expected) << c.total << "/" << c.chunk << " cap " << c.cap;
        EXPECT_EQ(body.substr(0, 3), std::string("abc").substr(0, std::min<std::size_t>(3, c.expected)));
    }
}

TEST(ReadCappedBody, FailuresEndTheLoopAndKeepWhatWasRead) {
    Source s{100, 10};
    std::string body;
    int calls = 0;
    readCappedBody(
        [&](std::uint32_t& n) {
            if (++calls == 3) return false;
            return s.available(n);
        },
        [&](char* b, std::uint32_t n, std::uint32_t& got) { return s.read(b, n, got); }, 1000, body);
    EXPECT_EQ(body.size(), 20u);

    Source failing{100, 10};
    failing.failRead = true;
    EXPECT_EQ(readAll(failing, 1000), "");
    EXPECT_EQ(failing.reads, 1);
}
