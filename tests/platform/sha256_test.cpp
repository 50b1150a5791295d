// SHA-256 through the CryptoAPI: standard digests, lower case, and the failure paths
// through the Sha256Platform seam.
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

bool allLowerHex(const std::string& s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// 1 MiB where byte i is i % 251 (251 is prime, so the pattern never lines up with 64-byte blocks).
std::string mebibytePattern() {
    std::string bytes(1u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// A recording fake that forwards to the real CryptoAPI, except for the one step told to fail.
enum class FailAt { Nothing, Acquire, Create, HashData, GetValue, ShortValue };
FailAt failAt = FailAt::Nothing;
int acquired = 0, released = 0, created = 0, destroyed = 0;

const Sha256Platform& real() {
    return sha256CryptoApi();
}

const Sha256Platform kFake{
    [](std::uintptr_t& provider) {
        if (failAt == FailAt::Acquire) return false;
        const bool ok = real().acquireContext(provider);
        acquired += ok;
        return ok;
    },
    [](std::uintptr_t provider, std::uintptr_t& hash) {
        if (failAt == FailAt::Create) return false;
        const bool ok = real().createHash(provider, hash);
        created += ok;
        return ok;
    },
    [](std::uintptr_t hash, const unsigned char* data, unsigned long length) {
        return failAt != FailAt::HashData && real().hashData(hash, data, length);
    },
    [](std::uintptr_t hash, unsigned char* out, unsigned long& length) {
        if (failAt == FailAt::GetValue) return false;
        const bool ok = real().getHashValue(hash, out, length);
        if (failAt == FailAt::ShortValue) length = 20; // a provider answering with the wrong size
        return ok;
    },
    [](std::uintptr_t hash) {
        ++destroyed;
        real().destroyHash(hash);
    },
    [](std::uintptr_t provider) {
        ++released;
        real().releaseContext(provider);
    },
};

std::string fakeHash(FailAt where, std::string_view bytes) {
    failAt = where;
    acquired = released = created = destroyed = 0;
    return sha256Hex(bytes, kFake);
}

} // namespace

TEST(Sha256, EmptyMessage) {
    const std::string digest = sha256Hex("");
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(std::string_view()), digest);
}

TEST(Sha256, StandardVectors) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, EmbeddedZerosAreHashed) {
    // "a\0b" must not hash like "a".
    EXPECT_NE(sha256Hex(std::string("a\0b", 3)), sha256Hex("a"));
    EXPECT_EQ(sha256Hex(std::string(1, '\0')),
              "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(Sha256, OneMebibyte) {
    // Expected value produced independently on the build machine with coreutils:
    //   python3 -c "import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(1<<20)))" | sha256sum
    EXPECT_EQ(sha256Hex(mebibytePattern()),
              "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769");
}

TEST(Sha256, AlwaysLowerCase) {
    for (const std::string& input : {std::string(), std::string("abc"), mebibytePattern(),
                                     std::string(55, 'x'), std::string(56, 'x'), std::string(64, 'x')}) {
        const std::string digest = sha256Hex(input);
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_TRUE(allLowerHex(digest)) << digest;
    }
}

TEST(Sha256Seam, RealStepsThroughTheSeamMatch) {
    EXPECT_EQ(fakeHash(FailAt::Nothing, "abc"), sha256Hex("abc"));
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(Sha256Seam, ContextRefusedGivesEmpty) {
    EXPECT_EQ(fakeHash(FailAt::Acquire, "abc"), "");
    EXPECT_EQ(released, 0); // nothing obtained, nothing released
    EXPECT_EQ(destroyed, 0);
}

TEST(Sha256Seam, HashRefusedGivesEmptyAndReleasesTheContext) {
    const std::string digest = fakeHash(FailAt::Create, "abc");
    EXPECT_TRUE(digest.empty());
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(destroyed, 0);
    // The caller's comparison with a manifest digest then fails.
    EXPECT_NE(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Seam, HashDataOrValueFailingGivesEmptyAndCleansUp) {
    for (FailAt where : {FailAt::HashData, FailAt::GetValue, FailAt::ShortValue}) {
        EXPECT_EQ(fakeHash(where, "abc"), "") << static_cast<int>(where);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(acquired, 1);
        EXPECT_EQ(released, 1);
    }
    failAt = FailAt::Nothing;
}
