#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/settings_page.h"

#include "network/network_model.h"
#include "storage/settings.h"
#include "tweaks/profile.h"
#include "tweaks/tweaks_model.h"
#include "ui/icons.h"
#include "ui/language.h"
#include "ui/settings_system.h"
#include "ui/shell_state.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"
#include "ui/update_ui.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t kNotesShown = 200;
constexpr int kAccentCount = 5;

// The network page's DNS configuration from before its first change is remembered.
bool dnsToRestore(const SettingsPageModels& m) {
    return m.network && m.network->dnsRemembered();
}
bool restoreRunning(const SettingsPageModels& m) {
    return (m.tweaks && m.tweaks->restoreRunning()) || (m.network && m.network->dnsRestoreRunning());
}

struct PageState {
    // GUI time of the first click on the restore button; far enough in the past that a lone click
    // never confirms.
    double restoreClickTime = -10;
    int languageSelection = 0;
    bool languageTaken = false; // languageSelection was read from currentLanguage
    // The backup store's list: read again when this is set (first draw, and whenever the tweaks
    // model's count, the store generation it reflects or its restore says the store changed), as
    // soon as no list job runs.
    bool recordsStale = true;
    bool recordsReading = false; // the list is being read again: the one shown is out of date
    int recordsModelCount = -1;
    std::uint64_t recordsModelGeneration = 0;
    bool recordsModelRestoring = false;
    std::string restoringValue; // the value name of the row being put back, for its toast
};
PageState pageState;

// Half of the card's content width for a pair of buttons 10 apart.
float halfWidth(float contentWidth) {
    return std::floor((contentWidth - 10 * uiScale) / 2);
}

// A pill with an icon holds its label in `width` (the pill's own natural width).
bool pillFits(const char* label, float width) {
    const char* end = std::strstr(label, "##");
    const std::string_view text(label, end ? static_cast<std::size_t>(end - label) : std::strlen(label));
    return measureText(fontSemibold, 14, text).x + (15 + 8 + 36) * uiScale <= width;
}

void space() {
    ImGui::Dummy(ImVec2(0, 2 * uiScale));
}

void greyLine(float size, float grey, const char* text) {
    labelText(fontRegular, size, grey, text, 1);
}

// A plain toggle row with a fixed id, so a row keeps its animation when the language changes.
void settingToggle(const char* text, const char* id, bool* value, float width) {
    char label[160];
    std::snprintf(label, sizeof(label), "%s###%s", text, id);
    toggleRow(label, nullptr, value, width, false);
}

// The model's count as of its last read, or the length of the backup store's list once the system
// side has read it and nothing has changed since (the list then says the same more recently).
int savedCount(const SettingsPageModels& m) {
    int saved = m.tweaks ? m.tweaks->backupEntryCount() : 0;
    if (settingsui::System* system = settingsui::registeredSystem())
        if (system->hasBackupRecords() && !pageState.recordsStale && !pageState.recordsReading)
            if (const std::vector<backuprecords::Row>* rows = system->backupRecords())
                saved = static_cast<int>(rows->size());
    return saved;
}

// The second click within the confirmation time starts the restore job; its toast comes with the
// job's result (the tweaks model's tick).
void pressRestore(const SettingsPageModels& m, double now) {
    const bool values = m.tweaks && m.tweaks->backupEntryCount() > 0;
    if ((!values && !dnsToRestore(m)) || restoreRunning(m)) return;
    if (now - pageState.restoreClickTime >= settingspage::restoreConfirmSeconds) {
        pageState.restoreClickTime = now;
        return;
    }
    if (values) m.tweaks->startRestoreAll();
    if (dnsToRestore(m)) m.network->startDnsRestore();
    pageState.restoreClickTime = -10;
}

// The list of remembered originals under the restore button, when the system side has it: each
// row's key, value name and original, and a "Restore" button that puts back that value alone.
// Reading the list and the restore are jobs of the system side; the page only polls them.
void drawRecordList(const SettingsPageModels& m, float width) {
    settingsui::System* system = settingsui::registeredSystem();
    if (!system || !system->hasBackupRecords()) return;
    const float s = uiScale;

    if (const std::optional<bool> restored = system->takeRecordRestored()) {
        if (*restored)
            pushToast(toastSuccess, uiTextPair("Restored", "Restauré"), pageState.restoringValue, 4.0f);
        else
            pushToast(toastWarning, uiTextPair("Not restored", "Non restauré"),
                      uiTextPair("The original value could not be put back.",
                                 "La valeur d'origine n'a pas pu être remise."),
                      4.0f);
    }
    if (m.tweaks) {
        const int count = m.tweaks->backupEntryCount();
        const std::uint64_t generation = m.tweaks->backupCountGeneration();
        const bool restoring = m.tweaks->restoreRunning();
        if (count != pageState.recordsModelCount || generation != pageState.recordsModelGeneration ||
            (pageState.recordsModelRestoring && !restoring))
            pageState.recordsStale = true;
        pageState.recordsModelCount = count;
        pageState.recordsModelGeneration = generation;
        pageState.recordsModelRestoring = restoring;
    }
    if (pageState.recordsStale && system->requestBackupRecords()) {
        pageState.recordsStale = false;
        pageState.recordsReading = true;
    }
    if (pageState.recordsReading && !system->backupRecordsBusy()) pageState.recordsReading = false;

    const std::vector<backuprecords::Row>* rows = system->backupRecords();
    if (!rows || rows->empty()) return;
    const bool busy = system->backupRecordsBusy() || (m.tweaks && m.tweaks->restoreRunning());

    // At most four rows in view; more scroll.
    constexpr int kRowsShown = 4;
    const float rowHeight = 3 * (15 * s + ImGui::GetStyle().ItemSpacing.y) + ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, rowHeight * kRowsShown));
    ImGui::BeginChild("##records", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY);
    const float inner = ImGui::GetContentRegionAvail().x;
    const float buttonWidth = 92 * s;
    char label[64];
    std::snprintf(label, sizeof(label), "%s###rec", uiTextPair("Restore", "Restaurer"));
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const backuprecords::Row& row = (*rows)[i];
        const ImVec2 top = ImGui::GetCursorPos();
        ImGui::PushID(static_cast<int>(i));
        ImGui::PushTextWrapPos(top.x + inner - buttonWidth - 8 * s);
        labelText(fontSemibold, 12.5f, 0.85f, row.value, 1);
        labelText(fontRegular, 11.5f, 0.5f, row.key, 1);
        labelText(fontRegular, 11.5f, 0.6f, row.original, 1);
        ImGui::PopTextWrapPos();
        const float bottom = ImGui::GetCursorPosY();
        ImGui::SetCursorPos(ImVec2(top.x + inner - buttonWidth, top.y));
        ImGui::BeginDisabled(busy);
        if (pillButton(label, ImVec2(buttonWidth, 28 * s), kPillGhost) && system->requestRestoreRecord(row))
            pageState.restoringValue = row.value;
        ImGui::EndDisabled();
        // The next row starts below the taller of the texts and the button.
        ImGui::SetCursorPos(ImVec2(top.x, std::max(bottom, ImGui::GetCursorPosY())));
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void exportProfile(const SettingsPageModels& m) {
    if (!m.tweaks) return;
    const profile::SaveOutcome outcome = m.tweaks->exportProfile();
    if (outcome.chosen) tweakui::show(tweakui::profileExportToast(outcome.pathUtf8, outcome.written));
}

void importProfile(const SettingsPageModels& m) {
    if (!m.tweaks) return;
    const tweaks::ImportOutcome outcome = m.tweaks->importProfile();
    if (outcome.chosen) tweakui::show(tweakui::profileImportToast(outcome.ok));
}

void openCrashFolder() {
    settingsui::System* system = settingsui::registeredSystem();
    if (!system) return;
    const std::wstring folder = system->crashFolder();
    if (!folder.empty()) system->shellOpen(folder);
}

void openSystemRestore() {
    if (settingsui::System* system = settingsui::registeredSystem()) system->shellOpen(L"rstrui.exe");
}

bool diagnosticsAvailable() {
    settingsui::System* system = settingsui::registeredSystem();
    return system && system->hasDiagnostics();
}

// The text is built on a job of the system information side, which puts it on the clipboard with
// its "Copied" toast when it is ready.
void copyDiagnostics() {
    if (!diagnosticsAvailable()) return;
    settingsui::registeredSystem()->requestDiagnostics();
}

bool diagnosticsRunning() {
    settingsui::System* system = settingsui::registeredSystem();
    return system && system->diagnosticsRunning();
}

const char* higherContrastLabel() {
    switch (currentLanguage()) {
    case 1:
        return "Daha yüksek kontrast";
    case 2:
        return "Contraste renforcé";
    default:
        return "Higher contrast";
    }
}

void drawVisualCard(float width) {
    Settings& st = settings();
    if (cardBegin("##visual", width, uiText(txt::SettingsVisualEffects),
                  uiText(txt::SettingsVisualEffectsSubtitle))) {
        const float w = ImGui::GetContentRegionAvail().x;
        settingToggle(uiText(txt::SettingsParticles), "particles", &st.particles, w);
        settingToggle(uiText(txt::SettingsConnectionLines), "lines", &st.lines, w);
        settingToggle(uiText(txt::SettingsMouseInteraction), "mouse", &st.mouse, w);
        settingToggle(uiText(txt::SettingsTopLight), "glow", &st.glow, w);
        settingToggle(uiText(txt::SettingsLightSweep), "sweep", &st.sweep, w);
        settingToggle(higherContrastLabel(), "contrast", &st.highContrast, w);
        space();
        char label[96];
        std::snprintf(label, sizeof(label), "%s###count", uiText(txt::SettingsParticleCount));
        intSlider(label, &st.particleCount, 20, 220, w);
        std::snprintf(label, sizeof(label), "%s###speed", uiText(txt::SettingsParticleSpeed));
        slider(label, &st.particleSpeed, 0.2f, 3.0f, "%.1fx", w);
    }
    cardEnd();
}

void drawAccentRow(float width) {
    const float s = uiScale;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int k = 0; k < kAccentCount; ++k) {
        const ImVec2 centre = start + ImVec2((16 + 38 * static_cast<float>(k)) * s, 16 * s);
        char id[16];
        std::snprintf(id, sizeof(id), "##acc%d", k);
        ImGui::SetCursorScreenPos(centre - ImVec2(14 * s, 14 * s));
        if (ImGui::InvisibleButton(id, ImVec2(28 * s, 28 * s), ImGuiButtonFlags_EnableNav)) setAccentIndex(k);
        list->AddCircleFilled(centre, 11 * s, faded(accentSwatch(k, 1.0f)), 24);
        if (k == accentIndex()) list->AddCircle(centre, 15 * s, faded(tintColor(0.9f)), 24, 1.6f * s);
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, 32 * s));
}

// "Open crash folder" and "Copy diagnostics": half-width side by side, or each on its own
// full-width row when a label does not fit half the width (the French ones at the usual size).
void drawFolderAndDiagnostics(float contentWidth) {
    const float s = uiScale;
    const char* folderLabel = uiTextPair("Open crash folder###crsh", "Ouvrir le dossier des rapports###crsh");
    const char* diagnosticsLabel = uiTextPair("Copy diagnostics###diag", "Copier le diagnostic###diag");
    // The diagnostics text belongs to the system information side; the button appears once the
    // system side has it.
    const bool diagnostics = diagnosticsAvailable();
    const float half = halfWidth(contentWidth);
    const bool pair = pillFits(folderLabel, half) && (!diagnostics || pillFits(diagnosticsLabel, half));
    const float w = pair ? half : contentWidth;
    if (pillButton(folderLabel, ImVec2(w, 36 * s), kPillGhost, kIconSearch)) openCrashFolder();
    if (!diagnostics) return;
    if (pair) ImGui::SameLine(0, 10 * s);
    if (pillButton(diagnosticsLabel, ImVec2(w, 36 * s), kPillGhost, kIconSystem, diagnosticsRunning()))
        copyDiagnostics();
}

void drawPerformanceCard(const SettingsPageModels& m, float width) {
    const float s = uiScale;
    Settings& st = settings();
    if (cardBegin("##perf", width, uiTextPair("Safety & performance", "Sécurité et performances"))) {
        const float w = ImGui::GetContentRegionAvail().x;
        const float half = halfWidth(w);
        settingToggle(uiTextPair("Preview mode (writes nothing)", "Mode aperçu (n'écrit rien)"), "dryrun",
                      &st.dryRun, w);
        settingToggle(uiTextPair("Eco mode in the background", "Mode éco en arrière-plan"), "eco", &st.eco,
                      w);

        space();
        greyLine(12.5f, 0.5f, uiTextPair("Update channel", "Canal de mise à jour"));
        const char* channels[2] = {"Stable", "Beta"};
        segmented("##chan", channels, 2, &st.channel, w);

        space();
        greyLine(12.5f, 0.5f, uiTextPair("Accent colour", "Couleur d'accent"));
        drawAccentRow(w);

        space();
        if (pillButton(uiTextPair("Export profile###pex", "Exporter le profil###pex"), ImVec2(half, 36 * s),
                       kPillSecondary, kIconCheck))
            exportProfile(m);
        ImGui::SameLine(0, 10 * s);
        if (pillButton(uiTextPair("Import profile###pim", "Importer le profil###pim"), ImVec2(half, 36 * s),
                       kPillSecondary, kIconRefresh))
            importProfile(m);

        space();
        // The model's count as its jobs last read it: the store's own count takes a lock a worker
        // (or another process) may hold across a file write.
        const int saved = savedCount(m);
        char line[160];
        std::snprintf(
            line, sizeof(line), "%d %s", saved,
            uiTextPair("original registry values saved", "valeurs d'origine du registre sauvegardées"));
        greyLine(12.5f, 0.5f, line);

        const double now = ImGui::GetTime();
        const bool confirming = now - pageState.restoreClickTime < settingspage::restoreConfirmSeconds;
        const char* restoreLabel =
            confirming ? uiTextPair("Click again to confirm###rst", "Cliquez à nouveau pour confirmer###rst")
                       : uiTextPair("Restore original values###rst", "Restaurer les valeurs d'origine###rst");
        ImGui::BeginDisabled((saved <= 0 && !dnsToRestore(m)) || restoreRunning(m));
        if (pillButton(restoreLabel, ImVec2(w, 38 * s), kPillSecondary, kIconRefresh)) pressRestore(m, now);
        ImGui::EndDisabled();
        drawRecordList(m, w);

        if (pillButton(uiTextPair("Open System Restore###rstui", "Ouvrir la restauration du système###rstui"),
                       ImVec2(w, 36 * s), kPillGhost, kIconShield))
            openSystemRestore();

        drawFolderAndDiagnostics(w);
    }
    cardEnd();
}

void drawGeneralCard(float width) {
    Settings& st = settings();
    if (cardBegin("##general", width, uiText(txt::SettingsGeneral), uiText(txt::SettingsGeneralSubtitle))) {
        const float w = ImGui::GetContentRegionAvail().x;
        settingToggle(uiText(txt::SettingsNotifications), "notifications", &st.notifications, w);
        settingToggle(uiText(txt::SettingsLaunchAtStartup), "startup", &st.launchAtStartup, w);
        settingToggle(uiText(txt::SettingsMinimizeToTray), "tray", &st.tray, w);
    }
    cardEnd();
}

void drawLanguageCard(float width) {
    if (!pageState.languageTaken) {
        pageState.languageSelection = currentLanguage();
        pageState.languageTaken = true;
    }
    if (cardBegin("##langcard", width, uiText(txt::SettingsLanguage))) {
        const char* names[languageCount];
        for (int i = 0; i < languageCount; ++i) names[i] = languageName(i);
        if (segmented("##lang", names, languageCount, &pageState.languageSelection,
                      ImGui::GetContentRegionAvail().x))
            setLanguage(pageState.languageSelection);
    }
    cardEnd();
}

void drawVersionLine() {
    settingsui::System* system = settingsui::registeredSystem();
    const std::string line = settingspage::versionLine(system ? system->buildDate() : __DATE__);
    labelText(fontRegular, 11.5f, 0.34f, line.c_str(), 1);
}

// The first `limit` bytes of `text`, cut back to the start of a character.
std::string clippedNotes(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void openLink(settingsui::System& system, const char* address) {
    if (address && settingspage::isWebAddress(address)) system.openWebAddress(address);
}

void drawLinksCard(settingsui::System& system, const SettingsUpdateStatus& status, float width) {
    const float s = uiScale;
    if (cardBegin("##links", width, uiTextPair("Updates & links", "Mises à jour et liens"))) {
        const float w = ImGui::GetContentRegionAvail().x;
        // The server's texts can be long: they wrap at the card's edge instead of running past it.
        ImGui::PushTextWrapPos(0);
        greyLine(12.5f, 0.6f, settingspage::updateStatusLine(status).c_str());
        if (status.available && !status.checking && !status.notes.empty())
            greyLine(12, 0.45f, clippedNotes(status.notes, kNotesShown).c_str());
        if (!status.announcement.empty()) labelText(fontSemibold, 12.5f, 0.8f, status.announcement, 1);
        ImGui::PopTextWrapPos();
        if (pillButton(uiTextPair("Check for updates###upchk", "Rechercher les mises à jour###upchk"),
                       ImVec2(w, 36 * s), kPillSecondary, kIconRefresh, status.checking))
            system.startUpdateCheck(settings().channel == 1 ? "beta" : "stable");

        const struct {
            const char* name;
            const char* address;
        } links[2] = {{"Support", system.supportAddress()},
                      {uiTextPair("What's new", "Nouveautés"), system.whatsNewAddress()}};
        for (int i = 0; i < 2; ++i) {
            if (!links[i].address || !*links[i].address) continue;
            char label[96];
            std::snprintf(label, sizeof(label), "%s###lnk%d", links[i].name, i);
            if (pillButton(label, ImVec2(w, 36 * s), kPillGhost, kIconGlobe))
                openLink(system, links[i].address);
        }
    }
    cardEnd();
}

} // namespace

void resetSettingsPage() {
    pageState = PageState{};
}

namespace settingspage {

bool isWebAddress(std::string_view address) noexcept {
    return address.starts_with("https://") || address.starts_with("http://");
}

std::string updateStatusLine(const SettingsUpdateStatus& status) {
    // A running check clears the last outcome, so a second failure shows as a new attempt.
    if (!status.checked || status.checking) return uiTextPair("Checking...", "Vérification...");
    if (status.failed)
        return uiTextPair("Could not check for updates.", "Impossible de vérifier les mises à jour.");
    if (status.available && status.managed) return updui::managedStatusLine(status.version);
    char line[160];
    if (status.available)
        std::snprintf(line, sizeof(line), "%s %s", status.version.c_str(),
                      uiTextPair("is available.", "est disponible."));
    else
        std::snprintf(line, sizeof(line), "%s (v%s)", uiTextPair("You are up to date", "Vous êtes à jour"),
                      profile::programVersion);
    return line;
}

std::string versionLine(std::string_view compilerDate) {
    std::string line = std::string("Varnhold v") + profile::programVersion + " \xC2\xB7 build";
    bool space = true; // the line ends in "build", a space goes before the first word
    for (const char c : compilerDate) {
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return line;
}

} // namespace settingspage

void drawSettingsPage(const SettingsPageModels& m, float width) {
    const float s = uiScale;
    const float column = std::floor((width - 14 * s) / 2);
    const ImVec2 corner = ImGui::GetCursorScreenPos();

    ImGui::BeginGroup();
    drawVisualCard(column);
    drawPerformanceCard(m, column);
    ImGui::EndGroup();
    const float leftHeight = ImGui::GetItemRectSize().y;

    ImGui::SetCursorScreenPos(corner + ImVec2(column + 14 * s, 0));
    ImGui::BeginGroup();
    drawGeneralCard(column);
    drawLanguageCard(column);
    drawVersionLine();
    // The update check owns the status; the card appears once the system side has a snapshot.
    if (settingsui::System* system = settingsui::registeredSystem())
        if (const std::optional<SettingsUpdateStatus> status = system->updateSnapshot())
            drawLinksCard(*system, *status, column);
    ImGui::EndGroup();
    const float rightHeight = ImGui::GetItemRectSize().y;

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, std::max(leftHeight, rightHeight)));
}
