// The network page's words: the latency card's figures, the resolver comparison line, the
// provider names and the toasts of what the network model reports (provider and DNS changes, the
// cache flush, the DNS over HTTPS hint), in the current language. The network model decides what
// happened; this turns it into texts. UI thread only.
#pragma once

#include "network/network_model.h"
#include "ui/toasts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace netui {

// One toast: kind (toastSuccess ... toastError), title, body and seconds visible.
struct ToastText {
    int kind = 0;
    std::string title;
    std::string body;
    float seconds = toastSeconds;
};

// The latency card's subtitle: "Round-trip time · 1.1.1.1 · 0.0% loss · ↓ 0.00 MB/s  ↑ 0.00 MB/s"
// (at most 127 bytes).
std::string latencySubtitle(float lossPercent, double downloadMBps, double uploadMBps);
// The current latency ("20 ms") and the jitter line under it ("jitter 1.4 ms").
std::string latencyText(float milliseconds);
std::string jitterText(float jitterMs);
// The comparison results in list order, joined by "   ·   ": "Cloudflare -" before the first
// comparison, "Google ?" for a failed probe, "Quad9 14 ms" otherwise.
std::string compareLine(const std::array<std::int32_t, network::compareCount>& results);

// The selector's name of provider 0..3 ("Automatic" localised, then the resolvers' own names);
// "???" for any other index.
const char* providerName(int index) noexcept;

// The title of a DNS change that did not go through, and the body that says why.
const char* dnsFailureTitle() noexcept;
const char* dnsFailureBody() noexcept;
// What the DNS over HTTPS switch says when Automatic is selected.
const char* dohHintText() noexcept;

// The provider card's button while a DNS configuration is remembered ("Restore previous DNS"),
// with its hidden id, and the title of the toast when it was put back ("DNS restored"); three
// languages.
const char* restorePreviousDnsLabel() noexcept;
const char* dnsRestoredTitle() noexcept;

// The toast of one event of the network model.
ToastText eventToast(const network::Event& event);
// The information toast "DoH" / "Pick Cloudflare, Google or Quad9 first."
ToastText dohHintToast();

// Posts a toast (pushToast).
void show(const ToastText& toast);
// Every event's toast, in order.
void showEvents(const std::vector<network::Event>& events);

} // namespace netui
