// The registry reader behind the tweaks page's preview, against the real (Wine) registry: each
// value type as written here with the raw registry calls, absent values and missing keys, key
// presence, and a preview of a real tweak read through it. Reads only: the test's own writes are
// the only changes, and it removes them.
#include "tweaks/preview_changes.h"
#include "tweaks/value_reader.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tweaks {
// How a failed comparison prints a value.
static void PrintTo(const RegValue& v, std::ostream* os) {
    *os << "{kind " << static_cast<int>(v.kind) << ", dword " << v.dword << ", " << v.text.size()
        << " units}";
}
} // namespace tweaks

namespace {

using tweaks::RegValue;
using tweaks::ValueKind;

// A scratch key under HKCU, removed with everything in it when the test ends.
class ScratchKey {
public:
    // The process ID in the path keeps test processes that run at the same time apart. IDs are
    // reused, and RegCreateKeyExW opens a key that already exists with its values intact, so a
    // tree left by a killed run is deleted first.
    ScratchKey() : path_(L"Software\\VarnholdTest\\ValueReader" + std::to_wstring(GetCurrentProcessId())) {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // The tree goes first, then the shared parent. RegDeleteKeyW refuses a key that still has
    // subkeys, so the parent stays while another process has its scratch key under it.
    ~ScratchKey() {
        if (key_) RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VarnholdTest");
    }
    // A copy would close the same handle and delete the same key a second time.
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // A failed ASSERT here returns from this helper only; the test itself runs on, with the
    // failure recorded.
    void set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    // The registry takes a size in bytes, and withZero decides whether the terminator that c_str()
    // supplies is counted: "no zero" is 7 units, so 16 bytes with it and 14 without.
    void setText(const wchar_t* name, DWORD type, const std::wstring& text, bool withZero = true) {
        set(name, type, text.c_str(),
            static_cast<DWORD>((text.size() + (withZero ? 1 : 0)) * sizeof(wchar_t)));
    }
    // wchar_t is a 16-bit unit on Windows, so copying unit by unit loses nothing.
    std::u16string path() const { return std::u16string(path_.begin(), path_.end()); }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

// The builders for expected values set the kind and at most one payload field; the rest keep their
// defaults.
RegValue dword(std::uint32_t d) {
    RegValue v;
    v.kind = ValueKind::Dword;
    v.dword = d;
    return v;
}
RegValue text(std::u16string t) {
    RegValue v;
    v.kind = ValueKind::Text;
    v.text = std::move(t);
    return v;
}
RegValue kind(ValueKind k) {
    RegValue v;
    v.kind = k;
    return v;
}

TEST(ValueReaderTest, ReadsEachTypeAsTheRegistryHoldsIt) {
    ScratchKey scratch;
    const DWORD one = 1, big = 0xFFFFFFFFu;
    const std::uint64_t quad = 7;
    const std::uint16_t shortDword = 3;
    const BYTE blob[] = {1, 2, 3};
    scratch.set(L"One", REG_DWORD, &one, sizeof one);
    scratch.set(L"Big", REG_DWORD, &big, sizeof big);
    scratch.set(L"Quad", REG_QWORD, &quad, sizeof quad);
    // Two bytes stored under a type that promises four: the reader must answer Other, not the
    // number 3.
    scratch.set(L"Short", REG_DWORD, &shortDword, sizeof shortDword);
    scratch.set(L"Blob", REG_BINARY, blob, sizeof blob);
    scratch.setText(L"Deny", REG_SZ, L"Deny");
    // Expected back with %SystemRoot% still in it, since a preview shows what is stored, not what
    // it expands to.
    scratch.setText(L"Expand", REG_EXPAND_SZ, L"%SystemRoot%\\x");
    // Stored without a terminator, so the reader must take the length from the stored size and
    // still return all 7 characters.
    scratch.setText(L"Bare", REG_SZ, L"no zero", false);
    scratch.setText(L"Empty", REG_SZ, L"");
    // The empty name addresses the key's default value.
    scratch.setText(L"", REG_SZ, L"the default");
    // Control characters must come back unchanged. The closing 0 ends the conversion to
    // std::wstring, so the text is five units long.
    const wchar_t mask[] = {0x0090, 0x0012, 0x0003, 0x0080, 0x0010, 0};
    scratch.setText(L"Mask", REG_SZ, mask);

    tweaks::WindowsValueReader reader;
    const struct {
        std::u16string name;
        RegValue value;
    } cases[] = {
        {u"One", dword(1)},
        {u"Big", dword(0xFFFFFFFFu)},
        {u"Deny", text(u"Deny")},
        {u"Expand", text(u"%SystemRoot%\\x")},
        {u"Bare", text(u"no zero")},
        {u"Empty", text(u"")},
        {u"", text(u"the default")},
        {u"Mask", text(std::u16string(u"\u0090\u0012\u0003\u0080\u0010"))},
        {u"Quad", kind(ValueKind::Other)},
        {u"Short", kind(ValueKind::Other)},
        {u"Blob", kind(ValueKind::Other)},
        {u"Absent", kind(ValueKind::Missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(reader.read(RegRoot::CurrentUser, scratch.path(), c.name), c.value);
    }
}

TEST(ValueReaderTest, AMissingKeyReadsAsAbsentAndKeysAreToldApart) {
    ScratchKey scratch;
    tweaks::WindowsValueReader reader;
    // Two levels are absent here, so not even the parent of the key can be opened.
    const std::u16string missing = scratch.path() + u"\\Not\\There";
    EXPECT_EQ(reader.read(RegRoot::CurrentUser, missing, u"Value"), kind(ValueKind::Missing));
    EXPECT_EQ(reader.read(RegRoot::CurrentUser, missing, u""), kind(ValueKind::Missing));
    EXPECT_EQ(reader.read(RegRoot::LocalMachine, u"SOFTWARE\\VarnholdTest\\Not\\There", u"Value"),
              kind(ValueKind::Missing));
    EXPECT_TRUE(reader.keyExists(RegRoot::CurrentUser, scratch.path()));
    EXPECT_FALSE(reader.keyExists(RegRoot::CurrentUser, missing));
    EXPECT_TRUE(reader.keyExists(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft"));
    // A key with no default value: absent, not an empty text.
    EXPECT_EQ(reader.read(RegRoot::CurrentUser, scratch.path(), u""), kind(ValueKind::Missing));
}

// The reader under the preview builder, on the classic context menu's key (HKCU): the key row
// follows the key's real presence and the default value's real text.
TEST(ValueReaderTest, APreviewReadsTheKeyItWouldDeleteAsItIsNow) {
    const wchar_t* parent = L"Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
    const std::wstring keyPath = std::wstring(parent) + L"\\InprocServer32";
    const auto exists = [](const std::wstring& path) {
        HKEY k = nullptr;
        const bool there = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
        if (k) RegCloseKey(k);
        return there;
    };
    // The test deletes this key at its end, so it must stop before its first write if the key was
    // already there.
    if (exists(keyPath)) GTEST_SKIP() << "the prefix already has the key; it is left alone";
    // RegCreateKeyExW also creates missing parents, so the earlier state decides whether the
    // parent is removed again.
    const bool parentWasThere = exists(parent);

    tweaks::WindowsValueReader reader;
    TweakStateGrid on{}, off{};
    // The grids differ in this one cell, so the two rows expected below belong to tweak 2 of
    // category 3.
    on[3][2] = true;
    const tweaks::PreviewWords words;
    // Builds the preview anew on each call, so the same lambda shows the registry before and after
    // the key is created.
    const auto rows = [&] {
        const tweaks::PreviewList list = tweaks::buildPreview({3}, on, off, reader);
        std::vector<std::string> out;
        for (const tweaks::PreviewTweak& t : list)
            for (const tweaks::PreviewRow& row : t.rows)
                out.push_back(tweaks::currentText(row, words) + " -> " + tweaks::newText(row, words));
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"(not set) -> (deleted)", "(no key) -> (key deleted)"}));

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // One terminator, 2 bytes: the default value now exists with empty text, which must show as ""
    // and not as (not set).
    const wchar_t empty[] = L"";
    RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof empty);
    RegCloseKey(key);
    // The rows are taken while the key exists and compared only after the cleanup.
    const std::vector<std::string> present = rows();
    RegDeleteKeyW(HKEY_CURRENT_USER, keyPath.c_str());
    // The subkey had to go first, as RegDeleteKeyW does not delete a key that has subkeys.
    if (!parentWasThere) RegDeleteKeyW(HKEY_CURRENT_USER, parent);
    EXPECT_EQ(present, (std::vector<std::string>{"\"\" -> (deleted)", "(key present) -> (key deleted)"}));
}

} // namespace
