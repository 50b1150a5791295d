// The local HTTPS update server (tests/e2e/update_server.py) as the platform tests see it: ctest's
// update_server fixture starts it and leaves its description in tests/update-server/server.json
// beside the test programs. Loading it adds the server's test authority to the prefix's
// LocalMachine\Root store, so its "valid" port is trusted; the files folder it serves is reached
// through Wine's Z: drive.
#pragma once

#include "platform_test_support.h"
#include "support/https.h"
#include "support/json.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// A Linux path as Wine's Z: drive shows it.
inline std::wstring fromUnixPath(const std::string& path) {
    std::wstring out = L"Z:";
    for (const char c : path)
        out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

struct UpdateServer {
    bool loaded = false;
    int valid = 0, expired = 0, wrongHost = 0, untrusted = 0;
    std::wstring files;     // the folder it serves under /files/
    std::string keyA, keyB; // base64 DER SubjectPublicKeyInfo of the two signing keys

    // "https://localhost:PORT" + path on the given port.
    static std::string url(int port, const std::string& path) {
        return "https://localhost:" + std::to_string(port) + path;
    }
    std::string fileUrl(const std::string& name) const { return url(valid, "/files/" + name); }

    void put(const std::string& name, const std::string& bytes) const {
        writeFile(files + L"\\" + std::wstring(name.begin(), name.end()), bytes);
    }
    void remove(const std::string& name) const {
        DeleteFileW((files + L"\\" + std::wstring(name.begin(), name.end())).c_str());
    }
    // Signs files/NAME with key "a" or "b" into files/NAME.sig, as the maker does.
    void sign(const std::string& name, const std::string& key) const {
        std::string body, error;
        std::int32_t status = 0;
        ASSERT_TRUE(httpsGet(url(valid, "/sign/" + name + "/" + key), body, status, error, 20000, 4096))
            << error;
        ASSERT_EQ(status, 200) << body;
    }
    // Paths with queries the server has been asked for so far.
    std::vector<std::string> requests() const {
        std::string body, error;
        std::int32_t status = 0;
        std::vector<std::string> out;
        JsonValue list;
        if (httpsGet(url(valid, "/requests"), body, status, error, 10000, 1 << 24) && parseJson(body, list))
            for (std::size_t i = 0; i < list.count(); ++i) out.push_back(list.item(i).asString());
        return out;
    }
};

// Adds a DER certificate to the machine's trusted roots (no prompt under Wine); true when it is
// there afterwards.
inline bool trustRoot(const std::string& der) {
    const HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) return false;
    const BOOL ok = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
        CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return ok != FALSE;
}

// The running server, its authority trusted. Fails the test when there is none.
inline UpdateServer updateServer() {
    UpdateServer server;
    const std::string text = readFile(exeFolder() + L"\\update-server\\server.json");
    JsonValue root;
    if (text.empty() || !parseJson(text, root)) {
        ADD_FAILURE() << "no update server: tests/update-server/server.json is missing (run through ctest, "
                         "whose update_server fixture starts tests/e2e/update_server.py)";
        return server;
    }
    const JsonValue& ports = root.member("ports");
    server.valid = static_cast<int>(ports.member("valid").asInt64());
    server.expired = static_cast<int>(ports.member("expired").asInt64());
    server.wrongHost = static_cast<int>(ports.member("wronghost").asInt64());
    server.untrusted = static_cast<int>(ports.member("untrusted").asInt64());
    server.files = fromUnixPath(root.member("files").asString());
    server.keyA = root.member("keys").member("a").asString();
    server.keyB = root.member("keys").member("b").asString();
    const std::string ca = readFile(fromUnixPath(root.member("ca").asString()));
    EXPECT_FALSE(ca.empty()) << "the server's authority certificate cannot be read";
    EXPECT_TRUE(trustRoot(ca)) << "the test authority could not be added to LocalMachine\\Root";
    server.loaded = server.valid != 0 && !ca.empty();
    return server;
}

} // namespace testsupport
