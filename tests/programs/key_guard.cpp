// Makes registry keys refuse changes and gives them back their old security, for tests that need
// a registry write to fail (Wine's user is an administrator, so a missing right cannot be had any
// other way).
//
//   key_guard.exe lock <saved file> <HKLM or HKCU key>...    remembers each key's security
//       descriptor (SDDL, one line per key) in <saved file>, then puts an entry in front of its
//       access list that denies everyone setting values, creating subkeys and deleting
//   key_guard.exe unlock <saved file> <HKLM or HKCU key>...  gives each key the remembered one
// Exit code 0 when every key was handled.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr SECURITY_INFORMATION kDacl = DACL_SECURITY_INFORMATION;

bool openKey(const std::wstring& name, REGSAM access, HKEY& key) {
    HKEY root = nullptr;
    std::wstring rest;
    if (name.rfind(L"HKLM\\", 0) == 0) {
        root = HKEY_LOCAL_MACHINE;
        rest = name.substr(5);
    } else if (name.rfind(L"HKCU\\", 0) == 0) {
        root = HKEY_CURRENT_USER;
        rest = name.substr(5);
    } else {
        return false;
    }
    return RegOpenKeyExW(root, rest.c_str(), 0, access, &key) == ERROR_SUCCESS;
}

std::wstring securityOf(HKEY key) {
    DWORD size = 0;
    RegGetKeySecurity(key, kDacl, nullptr, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || RegGetKeySecurity(key, kDacl, buffer.data(), &size) != ERROR_SUCCESS) return {};
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, kDacl, &text,
                                                              nullptr))
        return {};
    std::wstring out = text;
    LocalFree(text);
    return out;
}

bool setSecurity(HKEY key, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const bool ok = RegSetKeySecurity(key, kDacl, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return ok;
}

// The old access list with a denying entry for everyone in front of it.
std::wstring lockedSecurity(const std::wstring& old) {
    const std::wstring deny =
        L"(D;;" + std::to_wstring(KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE) + L";;;WD)";
    const std::size_t dacl = old.find(L"D:");
    if (dacl == std::wstring::npos) return L"D:" + deny + L"(A;;KA;;;WD)";
    std::size_t entries = old.find(L'(', dacl);
    if (entries == std::wstring::npos) return old + deny + L"(A;;KA;;;WD)";
    return old.substr(0, entries) + deny + old.substr(entries);
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4) return 1;
    const std::wstring mode = argv[1];
    const std::wstring saved = argv[2];
    std::vector<std::wstring> keys(argv + 3, argv + argc);
    LocalFree(argv);
    bool ok = true;

    if (mode == L"lock") {
        std::string lines;
        for (const std::wstring& name : keys) {
            HKEY key = nullptr;
            if (!openKey(name, READ_CONTROL | WRITE_DAC, key)) return 2;
            const std::wstring old = securityOf(key);
            ok = !old.empty() && setSecurity(key, lockedSecurity(old)) && ok;
            RegCloseKey(key);
            for (const wchar_t c : old) lines.push_back(static_cast<char>(c)); // SDDL is ASCII
            lines.push_back('\n');
        }
        FILE* file = _wfopen(saved.c_str(), L"wb");
        if (file == nullptr) return 3;
        ok = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size() && ok;
        std::fclose(file);
        return ok ? 0 : 4;
    }
    if (mode == L"unlock") {
        FILE* file = _wfopen(saved.c_str(), L"rb");
        if (file == nullptr) return 3;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        std::fclose(file);
        std::size_t start = 0;
        for (const std::wstring& name : keys) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) return 5;
            const std::wstring old(text.begin() + static_cast<std::ptrdiff_t>(start),
                                   text.begin() + static_cast<std::ptrdiff_t>(end));
            start = end + 1;
            HKEY key = nullptr;
            if (!openKey(name, READ_CONTROL | WRITE_DAC, key)) return 2;
            ok = setSecurity(key, old) && ok;
            RegCloseKey(key);
        }
        return ok ? 0 : 4;
    }
    return 1;
}
