/*
 * Turns the monitoring model's values and events into words in the current language. tickMonitor
 * advances the model and hands its events to showEvents, which builds the toast for each kind and
 * posts it through show. A support text takes two steps: requestSupportText remembers who asked in
 * pendingOrigin, and the later SupportTextReady event reads it to choose the toast. That shared
 * variable has no lock, so these calls belong on one thread.
 */
#include "ui/monitor_texts.h"

#include "monitor/quick_optimize.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/toasts.h"

#include <imgui.h>

#include <cstdio>

namespace monui {

namespace {

// The origin of the support text being built; the model builds one at a time.
SupportOrigin pendingOrigin = SupportOrigin::SystemInfo;

// printf of one table text that carries exactly one placeholder of the argument's type.
template <class T> std::string formatted(int id, T value) {
    // Output is cut at 127 bytes. The value passes through varargs, so T must match the table
    // text's placeholder, which is why callers cast to int for %d and to double for %.0f.
    char text[128];
    std::snprintf(text, sizeof(text), uiText(id), value);
    return text;
}

} // namespace

const char* factorLabel(monitor::HealthFactorId id) noexcept {
    switch (id) {
    case monitor::HealthFactorId::Memory:
        return uiTextPair("Memory", "Mémoire");
    case monitor::HealthFactorId::DiskSpace:
        return uiTextPair("Disk space", "Espace disque");
    case monitor::HealthFactorId::Processor:
        return uiTextPair("Processor", "Processeur");
    case monitor::HealthFactorId::JunkFiles:
        return uiTextPair("Junk files", "Fichiers inutiles");
    }
    // Reached only by a value outside the cases above; the empty string keeps the result non-null.
    return "";
}

const char* fixLabel(monitor::FixAction fix) noexcept {
    switch (fix) {
    case monitor::FixAction::QuickOptimize:
        return uiTextPair("Optimize", "Optimiser");
    case monitor::FixAction::AnalyzeDisk:
        return uiTextPair("Analyze", "Analyser");
    case monitor::FixAction::OpenCleanerAndScan:
        return uiTextPair("Clean", "Nettoyer");
    case monitor::FixAction::None:
        break;
    }
    return nullptr;
}

const char* bandText(float score) noexcept {
    // The score is first sorted into a band, then the band into a text id, so the thresholds stay
    // in the monitor code.
    return uiText(monitor::healthBandTextId(monitor::healthBand(score)));
}

std::string processorSubText(std::int32_t logicalProcessors) {
    return formatted(txt::DashLogicalThreads, static_cast<int>(logicalProcessors));
}

std::string memorySubText(float ramTotalGB) {
    return formatted(txt::DashOfGBInUse, static_cast<double>(ramTotalGB));
}

std::string storageSubText(float diskTotalGB) {
    return formatted(txt::DashFreeOfGBOn, static_cast<double>(diskTotalGB));
}

std::string scoreText(float score) {
    char text[32];
    // Rounds to a whole number: 87.6 becomes 88.
    std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(score));
    return text;
}

const char* powerText(bool onAcPower) noexcept {
    return onAcPower ? uiTextPair("on AC power", "sur secteur") : uiTextPair("on battery", "sur batterie");
}

ToastText memoryAdviceToast() {
    // seconds is left out of the braces, so it keeps its default, toastSeconds.
    return {toastWarning, uiTextPair("High memory usage", "Mémoire très utilisée"),
            uiTextPair("Try Quick optimize on the dashboard.",
                       "Essayez l'optimisation rapide du tableau de bord.")};
}

ToastText diskAdviceToast() {
    return {toastWarning, uiTextPair("Disk almost full", "Disque presque plein"),
            uiTextPair("Open Tools > Disk to see what takes space.",
                       "Ouvrez Outils > Disque pour voir ce qui prend de la place.")};
}

ToastText quickOptimizeToast(double gainMB) {
    return {toastSuccess, uiText(txt::DashSystemOptimized),
            monitor::optimizeToastBody(uiText(txt::DashMemoryTrimmed), gainMB)};
}

ToastText supportCopiedToast(SupportOrigin origin) {
    const char* body = origin == SupportOrigin::Settings
                           ? uiTextPair("Send it to support.", "Envoyez-le au support.")
                           : uiTextPair("System info is in your clipboard.",
                                        "Les infos système sont dans le presse-papiers.");
    return {toastSuccess, uiTextPair("Copied", "Copié"), body};
}

bool requestSupportText(monitor::Model& model, const monitor::SupportFacts& facts, SupportOrigin origin) {
    // A refused request leaves pendingOrigin alone, so the text already being built still gets its
    // own requester's toast.
    if (!model.requestSupportText(facts)) return false;
    pendingOrigin = origin;
    return true;
}

void show(const ToastText& toast) {
    pushToast(toast.kind, toast.title, toast.body, toast.seconds);
}

void showEvents(const std::vector<monitor::Event>& events) {
    for (const monitor::Event& event : events) {
        switch (event.kind) {
        case monitor::EventKind::MemoryAdvice:
            show(memoryAdviceToast());
            break;
        case monitor::EventKind::DiskAdvice:
            show(diskAdviceToast());
            break;
        case monitor::EventKind::QuickOptimized:
            show(quickOptimizeToast(event.gainMB));
            break;
        case monitor::EventKind::SupportTextReady:
            // The copy comes before the toast that announces it.
            ImGui::SetClipboardText(event.text.c_str());
            show(supportCopiedToast(pendingOrigin));
            // Reset after use: a Settings request shows "Send it to support." for its own text,
            // and the origin then returns to its initial value.
            pendingOrigin = SupportOrigin::SystemInfo;
            break;
        }
    }
}

void tickMonitor(monitor::Model& model, double now) {
    showEvents(model.tick(now));
}

} // namespace monui
