#include "ui/tweak_texts.h"

#include "ui/language.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/toasts.h"

#include <cstdio>

namespace tweakui {

namespace {

constexpr int presetStringIds[3] = {txt::PresetSafe, txt::PresetBalanced, txt::PresetAggressive};
constexpr int presetLoadedStringId = txt::PresetLoaded;

// printf into a std::string of any length.
template <typename... Args> std::string formatText(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// A text of the preview list in the current language. These texts have Turkish too, so they
// pick among three rather than pair English with French.
const char* inLanguage(const char* english, const char* turkish, const char* french) noexcept {
    switch (currentLanguage()) {
    case 1:
        return turkish;
    case 2:
        return french;
    default:
        return english;
    }
}

} // namespace

const char* previewTitle() noexcept {
    return inLanguage("What Apply would change", "Uygula neleri değiştirir", "Ce qu'Appliquer changerait");
}

const char* previewHint() noexcept {
    return inLanguage("Preview mode: current value -> new value. Nothing is written.",
                      "Önizleme modu: geçerli değer -> yeni değer. Hiçbir şey yazılmaz.",
                      "Mode aperçu : valeur actuelle -> nouvelle valeur. Rien n'est écrit.");
}

const char* previewReading() noexcept {
    return inLanguage("Reading the current values...", "Geçerli değerler okunuyor...",
                      "Lecture des valeurs actuelles...");
}

const char* previewNothing() noexcept {
    return inLanguage("No tweak would change.", "Hiçbir ayar değişmez.", "Aucun réglage ne changerait.");
}

const char* previewRuns() noexcept {
    return inLanguage("runs", "çalıştırır", "exécute");
}

const char* previewRegistryFile() noexcept {
    return inLanguage("registry file", "kayıt dosyası", "fichier de registre");
}

tweaks::PreviewWords previewWords() noexcept {
    tweaks::PreviewWords words;
    words.notSet = inLanguage("(not set)", "(ayarlı değil)", "(non défini)");
    words.deleted = inLanguage("(deleted)", "(silinir)", "(supprimée)");
    words.otherType = inLanguage("(other type)", "(başka tür)", "(autre type)");
    words.unreadable = inLanguage("(unreadable)", "(okunamıyor)", "(illisible)");
    words.defaultValue = inLanguage("(default)", "(varsayılan)", "(par défaut)");
    words.keyPresent = inLanguage("(key present)", "(anahtar var)", "(clé présente)");
    words.keyAbsent = inLanguage("(no key)", "(anahtar yok)", "(pas de clé)");
    words.keyDeleted = inLanguage("(key deleted)", "(anahtar silinir)", "(clé supprimée)");
    return words;
}

std::string previewHeading(const tweaks::PreviewTweak& tweak) {
    const bool known = tweak.category >= 0 && tweak.category < tweakCategoryCount && tweak.index >= 0 &&
                       tweak.index < tweakCount(tweak.category);
    const TweakEntry* entry = known ? &::tweak(tweak.category, tweak.index) : nullptr;
    return formatText("%s / %s -> %s", categoryTitle(tweak.category), entry && entry->name ? entry->name : "",
                      tweak.on ? inLanguage("on", "açık", "activé")
                               : inLanguage("off", "kapalı", "désactivé"));
}

std::string cutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes so the first byte left out starts a sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

std::string applyToastBody(int onCount, int failures, int ineffective) {
    std::string body = failures < 1
                           ? formatText("%d %s - %s", onCount, uiText(txt::TweaksActive),
                                        uiText(txt::TweaksRestartRecommended))
                           : formatText("%d %s (%d %s) - %s", onCount, uiText(txt::TweaksActive), failures,
                                        uiText(txt::TweaksNeedAdmin), uiText(txt::TweaksRestartRecommended));
    if (ineffective > 0)
        body += formatText(" \xC2\xB7 %d %s", ineffective, uiTextPair("did not take effect", "sans effet"));
    return cutUtf8(body, maxToastBodyBytes);
}

ToastText applyResultToast(const tweaks::ApplyResult& result, int ineffective) {
    ToastText toast;
    toast.seconds = toastSeconds;
    if (result.dryRun) {
        toast.kind = toastInformation;
        toast.title = uiTextPair("Preview mode", "Mode aperçu");
        toast.body =
            uiTextPair("Nothing was written. See the history log.", "Rien n'a été écrit. Voir le journal.");
    } else {
        toast.kind = result.failed < 1 && ineffective < 1 ? toastSuccess : toastWarning;
        toast.title = uiText(txt::TweaksApplied);
        toast.body = applyToastBody(result.onCount, result.failed, ineffective);
    }
    return toast;
}

const char* categoryTitle(int category) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return uiText(-1);
    return uiText(txt::CategoryPerformance + category);
}

const char* driftToastTitle() {
    return uiTextPair("Settings changed outside Varnhold", "Réglages modifiés hors de Varnhold");
}

std::string driftToastBody(int count) {
    return std::to_string(count) + " " +
           uiTextPair("tweak(s) were changed by another program.",
                      "réglage(s) modifié(s) par un autre programme.");
}

ToastText driftToast(int count) {
    return {toastWarning, driftToastTitle(), driftToastBody(count), toastSeconds};
}

ToastText presetToast(TweakPreset preset) {
    const int p = static_cast<int>(preset);
    return {toastInformation, uiText(p >= 0 && p <= 2 ? presetStringIds[p] : -1),
            uiText(presetLoadedStringId), toastSeconds};
}

ToastText profileImportToast(bool ok) {
    if (!ok)
        return {toastWarning, uiTextPair("Import failed", "Échec de l'import"),
                uiTextPair("Not a Varnhold profile", "Ce n'est pas un profil Varnhold"), toastSeconds};
    return {toastInformation, uiTextPair("Profile loaded", "Profil chargé"), uiText(presetLoadedStringId),
            toastSeconds};
}

ToastText profileExportToast(const std::string& pathUtf8, bool written) {
    if (written)
        return {toastSuccess, uiTextPair("Profile exported", "Profil exporté"), pathUtf8, toastSeconds};
    return {toastError, uiTextPair("Export failed", "Échec de l'export"), pathUtf8, toastSeconds};
}

ToastText restoreToast(int restored) {
    char body[96];
    std::snprintf(body, sizeof(body), "%d %s", restored, uiTextPair("values restored", "valeurs restaurées"));
    return {toastSuccess, uiTextPair("Restored", "Restauré"), body, toastSeconds};
}

ToastText ramProfileToast(bool ok) {
    if (ok)
        return {toastSuccess, uiText(txt::RamProfileApplied), uiText(txt::RamRestartRequired), toastSeconds};
    return {toastWarning, uiText(txt::RamProfileApplied), uiText(txt::TweaksNeedAdmin), toastSeconds};
}

ToastText eventToast(const tweaks::Event& event) {
    switch (event.kind) {
    case tweaks::EventKind::DriftFound:
        return driftToast(event.count);
    case tweaks::EventKind::RestoreFinished:
        return restoreToast(event.count);
    case tweaks::EventKind::RamProfileApplied:
        return ramProfileToast(event.ok);
    case tweaks::EventKind::ApplyFinished:
        break;
    }
    return applyResultToast(event.apply, static_cast<int>(event.ineffective.size()));
}

void show(const ToastText& toast) {
    pushToast(toast.kind, toast.title, toast.body, toast.seconds);
}

void showEvents(const std::vector<tweaks::Event>& events) {
    for (const tweaks::Event& event : events) show(eventToast(event));
}

void tick(tweaks::Model& model, double now) {
    try {
        showEvents(model.tick(now));
    } catch (...) {
        // No memory for a toast's text: the event goes unannounced, the model has folded it in.
    }
}

} // namespace tweakui
