/*
 * Formats the network model's figures and outcomes as UTF-8 text in the current language. The
 * number helpers print into fixed buffers and return strings, while the label functions return
 * pointers to text that outlives the call. Events go from showEvents through eventToast, which
 * picks one toast by kind and result, to show, which posts it.
 */
#include "ui/network_texts.h"

#include "network/dns_providers.h"
#include "ui/language.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/toasts.h"

#include <cstdio>

namespace netui {

namespace {

// Bytes C2 B7 are the UTF-8 form of U+00B7, written as escapes so the source file's encoding does
// not matter.
constexpr const char* kMiddleDot = "\xC2\xB7";
constexpr const char* kCompareSeparator = "   \xC2\xB7   ";
constexpr int unknownText = -1;

// The resolvers' names are plain ASCII in the provider table; the selector needs them as UTF-8.
std::string narrowAscii(const wchar_t* text) {
    std::string out;
    // A null pointer yields an empty string, and each unit from 0x80 up becomes a question mark.
    for (const wchar_t* c = text; c && *c; ++c) out += *c < 0x80 ? static_cast<char>(*c) : '?';
    return out;
}

} // namespace

std::string latencySubtitle(float lossPercent, double downloadMBps, double uploadMBps) {
    char text[128];
    // %% prints a literal percent sign, so a loss of 0.5 reads 0.5%; the escapes before the speeds
    // are the down and up arrows.
    std::snprintf(
        text, sizeof(text), "%s %s %s %s %.1f%% %s %s \xE2\x86\x93 %.2f MB/s  \xE2\x86\x91 %.2f MB/s",
        uiText(txt::NetLatencySubtitle), kMiddleDot, network::latencyProbeAddress, kMiddleDot,
        static_cast<double>(lossPercent), uiTextPair("loss", "perte"), kMiddleDot, downloadMBps, uploadMBps);
    return text;
}

std::string latencyText(float milliseconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f ms", static_cast<double>(milliseconds));
    return text;
}

std::string jitterText(float jitterMs) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s %.1f ms", uiText(txt::NetJitter), static_cast<double>(jitterMs));
    return text;
}

std::string compareLine(const std::array<std::int32_t, network::compareCount>& results) {
    std::string line;
    for (int i = 0; i < network::compareCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const char* name = network::compareList[at].name;
        const std::int32_t ms = results[at];
        char entry[64];
        // The not-measured marker is tested first, so it shows a dash even if its value is
        // negative; any other negative is a failed probe.
        if (ms == network::compareNotMeasured)
            std::snprintf(entry, sizeof(entry), "%s -", name);
        else if (ms < 0)
            std::snprintf(entry, sizeof(entry), "%s ?", name);
        else
            std::snprintf(entry, sizeof(entry), "%s %d ms", name, static_cast<int>(ms));
        if (i > 0) line += kCompareSeparator;
        line += entry;
    }
    return line;
}

const char* providerName(int index) noexcept {
    // Automatic is translated, so it is looked up on each call and never enters the cached table.
    if (index == 0) return uiText(txt::NetAutomatic);
    if (index < 0 || index >= dnsProviderCount) return uiText(unknownText);
    // Built once, on the first call that gets here. Being static, the strings stay put, so the
    // returned c_str pointers remain valid. Slot 0 stays empty because index 0 has already
    // returned.
    static const std::array<std::string, dnsProviderCount> names = [] {
        std::array<std::string, dnsProviderCount> out;
        for (int i = 1; i < dnsProviderCount; ++i)
            out[static_cast<std::size_t>(i)] = narrowAscii(dnsProvider(i)->name);
        return out;
    }();
    return names[static_cast<std::size_t>(index)].c_str();
}

const char* dnsFailureTitle() noexcept {
    return uiTextPair("DNS not changed", "DNS non modifi\xC3\xA9");
}

const char* dnsFailureBody() noexcept {
    return uiTextPair("Could not apply (check the addresses and administrator rights).",
                      "Impossible d'appliquer (v\xC3\xA9rifiez les adresses et les droits administrateur).");
}

const char* dohHintText() noexcept {
    return uiTextPair("Pick Cloudflare, Google or Quad9 first.",
                      "Choisissez d'abord Cloudflare, Google ou Quad9.");
}

const char* restorePreviousDnsLabel() noexcept {
    switch (currentLanguage()) {
    case 1:
        // Dear ImGui takes the id from ### onward, so the button keeps its identity when the
        // language changes.
        return "\xC3\x96nceki DNS'i geri y\xC3\xBCkle###dnsrestore";
    case 2:
        // The literal is split because a hex escape swallows every hex digit after it: \xA9
        // followed directly by c or d would read as one longer value.
        return "Restaurer le DNS pr\xC3\xA9"
               "c\xC3\xA9"
               "dent###dnsrestore";
    default:
        return "Restore previous DNS###dnsrestore";
    }
}

const char* dnsRestoredTitle() noexcept {
    switch (currentLanguage()) {
    case 1:
        return "DNS geri y\xC3\xBCklendi";
    case 2:
        return "DNS restaur\xC3\xA9";
    default:
        return "DNS restored";
    }
}

ToastText eventToast(const network::Event& event) {
    switch (event.kind) {
    case network::EventKind::ProviderChanged:
        // A failed change leaves the switch and ends at the shared warning below.
        if (!event.ok) break;
        return {toastSuccess, uiText(txt::NetDNSUpdated),
                std::string(uiText(txt::NetDNSProvider)) + ": " + providerName(event.provider)};
    case network::EventKind::DnsChanged:
        if (!event.ok) break;
        return {toastSuccess, uiText(txt::NetDNSUpdated), ""};
    case network::EventKind::CacheFlushed:
        // The flush reports itself as done whatever the command's exit code said.
        return {toastSuccess, uiText(txt::NetDNSCacheFlushed), ""};
    case network::EventKind::DnsRestored:
        if (!event.ok) break;
        return {toastSuccess, dnsRestoredTitle(), ""};
    }
    return {toastWarning, dnsFailureTitle(), dnsFailureBody()};
}

ToastText dohHintToast() {
    return {toastInformation, "DoH", dohHintText()};
}

void show(const ToastText& toast) {
    pushToast(toast.kind, toast.title, toast.body, toast.seconds);
}

void showEvents(const std::vector<network::Event>& events) {
    for (const network::Event& event : events) show(eventToast(event));
}

} // namespace netui
