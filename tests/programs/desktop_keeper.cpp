// Keeps the Wine prefix's desktop alive while the test suite runs. The desktop process closes a
// little while after the last program attached to it ends; the next test that needs it then
// starts it again, and the new desktop process inherits that test's output pipes and holds them
// open, so the test runner waits for it. The test command starts this program, with its
// standard streams on /dev/null, before the Windows tests and ends it afterwards. Its one window
// is a message-only window: nothing appears on the display.
#include <windows.h>

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"test desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    if (!window) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
