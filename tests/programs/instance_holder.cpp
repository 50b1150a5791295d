// Plays a first instance that a second start cannot open: holds the single-instance mutex with a
// security descriptor whose DACL grants nobody anything (as an elevated first instance's mutex
// looks to an unelevated second start) and shows a minimised window of the main window's class.
//   instance_holder <seconds>   prints "denied=<0|1>" (whether this process itself was refused
//                               when opening the mutex again) and runs its window for that long
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK holderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 30;
    ACL empty;
    InitializeAcl(&empty, sizeof(empty), ACL_REVISION);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), &sd, FALSE};
    HANDLE mutex = CreateMutexW(&sa, TRUE, L"Varnhold_SingleInstance");
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::printf("error=mutex\n");
        return 2;
    }
    HANDLE again = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"Varnhold_SingleInstance");
    const DWORD openError = again ? 0 : GetLastError();
    if (again) CloseHandle(again);
    std::printf("denied=%d open_error=%lu\n", openError == ERROR_ACCESS_DENIED ? 1 : 0,
                static_cast<unsigned long>(openError));
    std::fflush(stdout);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = holderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Varnhold_Window";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Varnhold", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    SetTimer(hwnd, 1, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) DestroyWindow(hwnd);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(mutex);
    return 0;
}
