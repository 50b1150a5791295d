// Registry access layer. The three changes record the value's original in the backup store
// before touching it, and the two writes the levels of the key they are about to create, so
// "Restore original values" can put the value back and remove the keys. Windows-only.
#pragma once

#include <cstdint>
#include <string>

enum class RegRoot : std::uint8_t { CurrentUser, LocalMachine };

// Reads never record. An empty valueName is the key's default value.
std::uint32_t regReadDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                           std::uint32_t fallback) noexcept;
[[nodiscard]] bool regReadString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                                 std::wstring& out) noexcept;

bool regWriteDword(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                   std::uint32_t value) noexcept;
bool regWriteString(RegRoot root, const std::wstring& subKey, const std::wstring& valueName,
                    const std::wstring& text) noexcept;
bool regDeleteValue(RegRoot root, const std::wstring& subKey, const std::wstring& valueName) noexcept;
