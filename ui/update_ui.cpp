#include "ui/update_ui.h"

#include "storage/settings.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/toasts.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstring>

namespace updui {

namespace {

constexpr const char* kForcedId = "##forced";

// The pill's and the dialog's update button: in the ready state the script starts and the
// program quits (the window fades out, then the loop ends and the job service stops every
// running job, the cleaner's folder walks included); otherwise the download starts (again).
void updateClicked(updater::Model& model) {
    if (model.installState() == updater::InstallReady) {
        if (model.launchUpdateScript()) closeRequested = true;
        return;
    }
    model.startUpdateInstall();
}

} // namespace

bool pillVisible(const updater::Info& info, int installState) {
    return info.available || installState != updater::InstallIdle;
}

std::string pillLabel(int installState, const std::string& version) {
    if (installState == updater::InstallReady)
        return uiTextPair("Restart to update", "Redémarrer pour mettre à jour");
    if (installState == updater::InstallFailed)
        return uiTextPair("Update failed - retry", "Échec - réessayer");
    return std::string(uiTextPair("Update to ", "Mettre à jour ")) + version;
}

void drawUpdatePill(updater::Model* model, float displayWidth) {
    if (!model) return;
    const int state = model->installState();
    const updater::Info info = model->updateInfoSnapshot();
    if (!pillVisible(info, state)) return;
    const float s = uiScale;
    // Left of the window buttons (two of 34) with their margins.
    ImGui::SetCursorPos(ImVec2(displayWidth - (190 + 12 + 2 * 34 + 4 + 14) * s, 13 * s));
    const bool managed = model->selfUpdateManaged();
    const std::string label =
        (managed ? managedPillLabel(info.version) : pillLabel(state, info.version)) + "###updpill";
    if (pillButton(label.c_str(), ImVec2(190 * s, 30 * s), kPillPrimary, 0,
                   state == updater::InstallDownloading) &&
        !managed)
        updateClicked(*model);
}

bool updateRequired(updater::Model* model) {
    return model && model->updateInfoSnapshot().required;
}

bool drawForcedUpdateModal(updater::Model* model) {
    if (!model) return false;
    const bool required = updateRequired(model);
    if (required && !ImGui::IsPopupOpen(kForcedId)) ImGui::OpenPopup(kForcedId);
    if (!beginModal(kForcedId, ImVec2(26, 24))) return false;
    const int state = model->installState();
    modalTitle(uiTextPair("Update required", "Mise à jour requise"), 18);
    modalBody(uiTextPair("This version is no longer supported. Please update to continue.",
                         "Cette version n'est plus prise en charge. Mettez à jour pour continuer."),
              340);
    modalSpace(6);
    if (model->selfUpdateManaged()) {
        // Nothing to click here: the administrator installs the new version.
        modalBody(managedStatusLine(model->updateInfoSnapshot().version), 340);
        modalSpace(6);
    } else {
        const char* update = state == updater::InstallReady
                                 ? uiTextPair("Restart to update###fu", "Redémarrer pour mettre à jour###fu")
                                 : uiTextPair("Update now###fu", "Mettre à jour###fu");
        if (modalButton(update, ImVec2(240, 40), kPillPrimary, state == updater::InstallDownloading))
            updateClicked(*model);
        modalButtonGap();
    }
    if (modalButton(uiTextPair("Quit###fq", "Quitter###fq"), ImVec2(110, 40), kPillSecondary))
        closeRequested = true;
    // A later check that no longer requires the update (or failed) takes the dialog away.
    if (!required) closeModal();
    endModal();
    return true;
}

void tickUpdater(updater::Model& model, double now) {
    for (const updater::Event& event : model.tick(now, settings().channel)) {
        switch (event.kind) {
        case updater::EventKind::Announcement:
            pushToast(toastInformation, "Varnhold", event.text, toastSeconds);
            break;
        case updater::EventKind::UpdateAvailable:
            pushToast(toastInformation, uiTextPair("Update available", "Mise à jour disponible"), event.text,
                      toastSeconds);
            break;
        case updater::EventKind::UpdateFailed:
            pushToast(toastError, uiTextPair("Update failed", "Échec de la mise à jour"), event.text,
                      toastSeconds);
            break;
        }
    }
}

SettingsUpdateStatus settingsStatus(const updater::Info& info, bool managed) {
    SettingsUpdateStatus status;
    status.checked = info.checked;
    status.failed = info.failed;
    status.available = info.available;
    status.version = info.version;
    status.notes = info.notes;
    status.announcement = info.announcement;
    status.managed = managed;
    return status;
}

std::optional<SettingsUpdateStatus> settingsSnapshot(updater::Model* model) {
    if (!model) return std::nullopt;
    SettingsUpdateStatus status = settingsStatus(model->updateInfoSnapshot(), model->selfUpdateManaged());
    status.checking = model->checkInFlight();
    return status;
}

void settingsCheck(updater::Model* model, const char* channel) {
    if (model) model->startUpdateCheck(channel && std::strcmp(channel, "beta") == 0 ? 1 : 0);
}

const char* notInstalledTitle() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "Güncelleme yüklenmedi";
    case 2:
        return "Mise à jour non installée";
    default:
        return "Update not installed";
    }
}

const char* notInstalledBody() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "Bu sürüm çalışmaya devam ediyor.";
    case 2:
        return "Cette version est toujours en service.";
    default:
        return "This version is still running.";
    }
}

std::string managedPillLabel(const std::string& version) {
    switch (currentLanguage()) {
    case 1:
        return "Yönetici kurar: " + version;
    case 2:
        return "L'admin installe " + version;
    default:
        return "Admin installs " + version;
    }
}

std::string managedStatusLine(const std::string& version) {
    switch (currentLanguage()) {
    case 1:
        return version + " mevcut. Güncellemeleri yöneticiniz kurar.";
    case 2:
        return version + " est disponible. Votre administrateur installe les mises à jour.";
    default:
        return version + " is available. Your administrator installs updates.";
    }
}

} // namespace updui
