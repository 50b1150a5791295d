// The HTTPS client against WinHTTP under Wine and the local update server: the http scheme refused
// before any connection, malformed addresses, a 500 with its body, certificates that cannot be
// verified, a server that stops answering, and a body cut short by the server.
#include "support/https.h"

#include "update_server_support.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

using testsupport::UpdateServer;

namespace {

struct Call {
    bool ok = false;
    std::int32_t status = -1;
    std::string body;
    std::string error;
};

Call get(const std::string& url, std::int32_t timeoutMs = 10000, std::uint64_t maxBytes = 1 << 20) {
    Call c;
    c.body = "left over";
    c.ok = httpsGet(url, c.body, c.status, c.error, timeoutMs, maxBytes);
    return c;
}

bool asked(const UpdateServer& server, const std::string& path) {
    const auto seen = server.requests();
    return std::find(seen.begin(), seen.end(), path) != seen.end();
}

} // namespace

// A listening socket on 127.0.0.1 sees no connection at all from an http:// request.
TEST(HttpsClientOffline, PlainHttpIsRefusedBeforeAnyConnection) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    for (const std::string& url :
         {"http://127.0.0.1:" + port + "/api/update.json", "http://localhost:" + port + "/x"}) {
        const Call c = get(url);
        EXPECT_FALSE(c.ok) << url;
        EXPECT_EQ(c.error, httpsNotHttpsMessage) << url;
        EXPECT_EQ(c.status, 0) << url;
        EXPECT_TRUE(c.body.empty()) << url;
    }
    // The sockets below are plain TCP: a pending connection would make the listener readable.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval none = {0, 200000};
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &none), 0) << "the http request reached the socket";
    closesocket(listener);
    WSACleanup();
}

TEST(HttpsClientOffline, MalformedAddressesAreInvalid) {
    for (const char* url : {"", "not a url", "https//localhost/x", "://localhost/", "https://"}) {
        const Call c = get(url);
        EXPECT_FALSE(c.ok) << url;
        EXPECT_EQ(c.error, httpsInvalidUrlMessage) << "'" << url << "'";
    }
}

TEST(HttpsClient, TrustedServerAnswers) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const Call c = get(UpdateServer::url(server.valid, "/ping"));
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, "pong");
}

// The status is the caller's to judge: a 500 is a received response with its body.
TEST(HttpsClient, ServerErrorIsAResponseWithItsBody) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    for (const int code : {500, 404}) {
        const Call c = get(UpdateServer::url(server.valid, "/status/" + std::to_string(code)));
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.status, code);
        EXPECT_EQ(c.body, "status " + std::to_string(code));
        EXPECT_TRUE(c.error.empty());
    }
}

// Wine reports all three as 12157, Windows as 12037 / 12038 / 12045: one message either way, and
// the request itself never reaches the server.
TEST(HttpsClient, CertificatesThatCannotBeVerifiedAreRefused) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const struct {
        const char* name;
        int port;
    } cases[] = {
        {"expired", server.expired}, {"wronghost", server.wrongHost}, {"untrusted", server.untrusted}};
    for (const auto& k : cases) {
        const std::string path = std::string("/ping?certificate=") + k.name;
        const Call c = get(UpdateServer::url(k.port, path));
        EXPECT_FALSE(c.ok) << k.name;
        EXPECT_EQ(c.error, httpsInsecureMessage) << k.name;
        EXPECT_TRUE(c.body.empty()) << k.name;
        EXPECT_FALSE(asked(server, path)) << k.name;
    }
}

// The server stays silent for 30 s; a 1 s timeout ends the call long before the server would.
TEST(HttpsClient, SilentServerEndsAtTheTimeout) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const auto start = std::chrono::steady_clock::now();
    const Call c = get(UpdateServer::url(server.valid, "/stall"), 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, httpsConnectionFailedMessage);
}

// The server promises 1000 more bytes than it sends and closes: the bytes that came are kept.
TEST(HttpsClient, BodyCutShortKeepsWhatCame) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    const Call c = get(UpdateServer::url(server.valid, "/short/5000"));
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, std::string(5000, 's'));
}

// The body cap stops reading once the body is past it (the arithmetic is in the unit tests).
TEST(HttpsClient, BodyCapStopsReading) {
    const UpdateServer server = testsupport::updateServer();
    ASSERT_TRUE(server.loaded);
    server.put("cap.bin", std::string(4 << 20, 'c'));
    const Call c = get(server.fileUrl("cap.bin"), 10000, 1000);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_GT(c.body.size(), 1000u);
    EXPECT_LT(c.body.size(), std::size_t{4 << 20});
    server.remove("cap.bin");
}
