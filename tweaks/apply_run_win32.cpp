#include "tweaks/apply_run.h"

#include "storage/settings.h"

#include <windows.h>

#include <srrestoreptapi.h>

#include <algorithm>
#include <string>

bool createRestorePoint(const std::wstring& description) noexcept {
    HMODULE library = LoadLibraryW(L"srclient.dll");
    if (!library) return false;
    using SetRestorePoint = BOOL(WINAPI*)(RESTOREPOINTINFOW*, STATEMGRSTATUS*);
    const auto setRestorePoint = reinterpret_cast<SetRestorePoint>(
        reinterpret_cast<void*>(GetProcAddress(library, "SRSetRestorePointW")));
    if (!setRestorePoint) {
        FreeLibrary(library);
        return false;
    }
    RESTOREPOINTINFOW info = {};
    info.dwEventType = BEGIN_SYSTEM_CHANGE;
    info.dwRestorePtType = MODIFY_SETTINGS;
    info.llSequenceNumber = 0;
    const std::size_t length = std::min<std::size_t>(description.size(), 255);
    description.copy(info.szDescription, length);
    info.szDescription[length] = L'\0';
    STATEMGRSTATUS status = {};
    bool made = false;
    if (setRestorePoint(&info, &status) && status.nStatus == 0) {
        info.llSequenceNumber = status.llSequenceNumber;
        info.dwEventType = END_SYSTEM_CHANGE;
        (void)setRestorePoint(&info, &status);
        made = true;
    }
    FreeLibrary(library);
    return made;
}

std::wstring historyLogPath() {
    const std::wstring& settingsFile = settingsPath();
    const std::size_t slash = settingsFile.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : settingsFile.substr(0, slash);
    return folder + L"\\history.log";
}
