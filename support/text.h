// UTF-8 <-> UTF-16 conversion at the Windows boundary. Text inside the program is UTF-8;
// Windows calls take UTF-16 (wchar_t is 16-bit on Windows). Windows-only.
#pragma once

#include <string>
#include <string_view>

// Converts over the whole given length, so embedded zero characters are converted too.
// Invalid input is replaced the way the system conversion does by default. Empty in, empty out.
std::string toUtf8(std::wstring_view text);
std::wstring toUtf16(std::string_view text);
