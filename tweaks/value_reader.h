// Reads registry values as the registry holds them now, so that the tweaks page can show what a
// run would change before anything runs. Reads only: nothing is recorded, created or written.
// The Windows side is value_reader_win32.cpp; tests pass a fake. Any thread (the preview reads on
// a job, never on the UI thread).
#pragma once

#include "registry/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tweaks {

// What one value holds.
enum class ValueKind : std::uint8_t {
    Missing,    // no such value (or no such key)
    Dword,      // REG_DWORD of four bytes
    Text,       // REG_SZ or REG_EXPAND_SZ
    Other,      // any other type, or a DWORD of another size
    Unreadable, // the key or the value exists but cannot be read (access denied, ...)
};

struct RegValue {
    ValueKind kind = ValueKind::Missing;
    std::uint32_t dword = 0; // Dword
    std::u16string text;     // Text, without its terminating zero
    bool operator==(const RegValue&) const = default;
};

class ValueReader {
public:
    virtual ~ValueReader() = default;
    // The value `valueName` (empty: the key's default value) of root\subKey.
    virtual RegValue read(RegRoot root, std::u16string_view subKey,
                          std::u16string_view valueName) noexcept = 0;
    // root\subKey opens for reading.
    virtual bool keyExists(RegRoot root, std::u16string_view subKey) noexcept = 0;
};

// ---- Windows only (value_reader_win32.cpp) ----

class WindowsValueReader final : public ValueReader {
public:
    RegValue read(RegRoot root, std::u16string_view subKey, std::u16string_view valueName) noexcept override;
    bool keyExists(RegRoot root, std::u16string_view subKey) noexcept override;
};

} // namespace tweaks
