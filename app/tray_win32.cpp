#include "ui/shell_state.h"
#include "ui/window_chrome.h"
#include "support/text.h"
#include "ui/strings.h"
#include "ui/text_ids.h"

#include <windows.h>

#include <shellapi.h>

namespace {

constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr UINT_PTR kCommandOpen = 1;
constexpr UINT_PTR kCommandQuit = 2;

bool gTrayIconShown = false;

HWND mainWindow() {
    return static_cast<HWND>(appWindow);
}

void restoreFromTray() {
    removeTrayIcon();
    ShowWindow(mainWindow(), SW_SHOW);
    SetForegroundWindow(mainWindow());
}

} // namespace

bool trayIconShown() {
    return gTrayIconShown;
}

void addTrayIcon() {
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = mainWindow();
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayCallbackMessage;
    nid.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    lstrcpynW(nid.szTip, L"Varnhold", ARRAYSIZE(nid.szTip));
    if (Shell_NotifyIconW(NIM_ADD, &nid)) gTrayIconShown = true;
}

void removeTrayIcon() {
    if (!gTrayIconShown) return;
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = mainWindow();
    nid.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    gTrayIconShown = false;
}

void onTrayMessage(unsigned int mouseMessage) {
    if (mouseMessage == WM_LBUTTONUP || mouseMessage == WM_LBUTTONDBLCLK) {
        restoreFromTray();
        return;
    }
    if (mouseMessage != WM_RBUTTONUP) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kCommandOpen, toUtf16(uiText(txt::TrayOpen)).c_str());
    AppendMenuW(menu, MF_STRING, kCommandQuit, toUtf16(uiText(txt::TrayQuit)).c_str());
    POINT cursor = {};
    GetCursorPos(&cursor);
    SetForegroundWindow(mainWindow()); // so the menu closes on a click elsewhere
    const UINT_PTR command =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, mainWindow(), nullptr);
    DestroyMenu(menu);
    if (command == kCommandOpen) {
        restoreFromTray();
    } else if (command == kCommandQuit) {
        quitRequested = true;
    }
}

void minimizeMainWindow(bool toTray) {
    if (toTray) {
        if (!gTrayIconShown) addTrayIcon();
        ShowWindow(mainWindow(), SW_HIDE);
    } else {
        ShowWindow(mainWindow(), SW_MINIMIZE);
    }
}

bool cursorAndWindowOrigin(int& cursorX, int& cursorY, int& windowX, int& windowY) {
    POINT p = {};
    RECT r = {};
    if (!GetCursorPos(&p) || !GetWindowRect(mainWindow(), &r)) return false;
    cursorX = p.x;
    cursorY = p.y;
    windowX = r.left;
    windowY = r.top;
    return true;
}

bool cursorPosition(int& x, int& y) {
    POINT p = {};
    if (!GetCursorPos(&p)) return false;
    x = p.x;
    y = p.y;
    return true;
}

void moveMainWindow(int x, int y) {
    SetWindowPos(mainWindow(), nullptr, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}
