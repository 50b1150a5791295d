#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/pages/network_page.h"

#include "ui/shell_state.h"
#include "network/dns_providers.h"
#include "network/network_model.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/icons.h"
#include "ui/network_texts.h"
#include "ui/strings.h"
#include "ui/text_ids.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr float kLatencyCardHeight = 210;
constexpr float kProviderCardHeight = 136;
// Three 30-high rows from y 64 and the card's bottom padding.
constexpr float kConnectionCardHeight = 64 + 3 * 30 + 16;
constexpr float kFlushWidth = 160;
// The button that puts back the remembered configuration, at the card's top right.
constexpr float kRestoreWidth = 200, kRestoreHeight = 30;

// The title and subtitle of a card painted directly (not through cardBegin).
void drawCardHeading(ImDrawList* list, ImVec2 corner, const char* title, const std::string& subtitle) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    drawText(list, fontBold, 15, corner + ImVec2(18 * s, 16 * s), warmText(0.96f, alpha), title);
    drawText(list, fontRegular, 12.5f, corner + ImVec2(18 * s, 38 * s), warmText(0.45f, alpha), subtitle);
}

// Text whose right edge stands `right` pixels from the card's left edge.
void drawRightAligned(ImDrawList* list, ImFont* font, float size, ImVec2 corner, float right, float y,
                      ImU32 color, const std::string& text) {
    const float width = measureText(font, size, text).x;
    drawText(list, font, size, ImVec2(corner.x + right - width, corner.y + y), color, text);
}

void drawLatencyCard(const network::Model& net, float width) {
    const float s = uiScale;
    const float alpha = ImGui::GetStyle().Alpha;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float height = kLatencyCardHeight * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, height), -1, 0);

    const ThroughputMeter& meter = net.throughput();
    drawCardHeading(list, corner, uiText(txt::NetLatency),
                    netui::latencySubtitle(net.lossPercent(), meter.downloadMBps, meter.uploadMBps));

    const auto& history = net.latency().history;
    const float current = animateTo("##pingcur", history.back(), 6);
    drawRightAligned(list, fontBold, 18, corner, width - 18 * s, 14 * s, warmText(0.97f, alpha),
                     netui::latencyText(current));
    drawRightAligned(list, fontRegular, 12, corner, width - 18 * s, 40 * s, warmText(0.45f, alpha),
                     netui::jitterText(net.jitterMs()));

    const float largest = *std::max_element(history.begin(), history.end());
    const float scroll = static_cast<float>((ImGui::GetTime() - lastSampleTime()) * 2.0);
    sparkline(corner + ImVec2(18 * s, 70 * s), corner + ImVec2(width - 18 * s, height - 18 * s),
              history.data(), static_cast<int>(history.size()), 0.0f, std::max(60.0f, 1.3f * largest),
              scroll);

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, height));
}

void drawProviderCard(network::Model& net, float width) {
    const float s = uiScale;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float height = kProviderCardHeight * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, height), -1, 0);
    drawCardHeading(list, corner, uiText(txt::NetDNSProvider), uiText(txt::NetDnsProviderSubtitle));

    const char* names[dnsProviderCount];
    for (int i = 0; i < dnsProviderCount; ++i) names[i] = netui::providerName(i);
    int selected = net.providerIndex();
    ImGui::SetCursorScreenPos(corner + ImVec2(18 * s, 78 * s));
    // While a change runs the selector is dimmed and takes no clicks.
    ImGui::BeginDisabled(net.providerChangeRunning());
    if (segmented("##dns", names, dnsProviderCount, &selected,
                  std::min(440 * s, width - (36 + kFlushWidth + 14) * s)))
        net.selectProvider(selected);
    ImGui::EndDisabled();

    char label[96];
    std::snprintf(label, sizeof(label), "%s###dnsflush", uiText(txt::NetFlushDNSCache));
    ImGui::SetCursorScreenPos(corner + ImVec2(width - (18 + kFlushWidth) * s, 78 * s));
    if (pillButton(label, ImVec2(kFlushWidth * s, 38 * s), kPillSecondary, kIconRefresh, net.flushRunning()))
        net.startFlush();

    // While the configuration from before the first change is remembered, it can be put back.
    if (net.dnsRemembered() || net.dnsRestoreRunning()) {
        ImGui::SetCursorScreenPos(corner + ImVec2(width - (18 + kRestoreWidth) * s, 16 * s));
        if (pillButton(netui::restorePreviousDnsLabel(), ImVec2(kRestoreWidth * s, kRestoreHeight * s),
                       kPillGhost, kIconRefresh, net.dnsRestoreRunning()))
            net.startDnsRestore();
    }

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, height));
}

void drawConnectionCard(network::Model& net, float width) {
    const float s = uiScale;
    // The texts are fetched on the first frame the page is drawn and again every few seconds.
    net.refreshConnection(ImGui::GetTime());
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float height = kConnectionCardHeight * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawCardBackground(list, corner, corner + ImVec2(width, height), -1, 0);
    drawCardHeading(list, corner, uiText(txt::NetConnection), uiText(txt::NetConnectionSubtitle));

    const bool known = net.connectionKnown();
    const network::ConnectionTexts& texts = net.connection();
    const struct {
        const char* name;
        const std::string& value;
        bool separator;
    } rows[] = {{"Adapter", texts.adapter, true},
                {"Local IP", texts.address, true},
                {"Gateway", texts.gateway, false}};
    float y = 64 * s;
    for (const auto& row : rows) {
        ImGui::SetCursorScreenPos(corner + ImVec2(18 * s, y));
        keyValueRow(row.name, known ? row.value.c_str() : "", width - 36 * s, row.separator);
        y += 30 * s;
    }

    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(width, height));
}

void drawDnsToolsCard(network::Model& net, float width) {
    const float s = uiScale;
    if (cardBegin("##dnstools", width, uiTextPair("DNS tools", "Outils DNS"),
                  uiTextPair("Compare providers, set your own, or encrypt DNS (DoH, Windows 11).",
                             "Comparez les fournisseurs, utilisez le v\xC3\xB4tre, ou chiffrez le DNS (DoH, "
                             "Windows 11)."))) {
        const float available = ImGui::GetContentRegionAvail().x;

        const ImVec2 row = ImGui::GetCursorScreenPos();
        if (pillButton(uiTextPair("Compare###dnsb", "Comparer###dnsb"), ImVec2(140 * s, 34 * s),
                       kPillSecondary, kIconBolt, net.compareRunning()))
            net.startCompare();
        drawText(ImGui::GetWindowDrawList(), fontSemibold, 12.5f, row + ImVec2(154 * s, 8 * s),
                 warmText(0.78f, ImGui::GetStyle().Alpha), netui::compareLine(net.compareResults()));
        ImGui::SetCursorScreenPos(row);
        ImGui::Dummy(ImVec2(available, 34 * s));

        const float field = std::floor((available - 10 * s) / 2);
        textField("##dnsa", "1.1.1.1", net.customPrimary(), network::customDnsCapacity, kIconGlobe, nullptr,
                  field);
        ImGui::SameLine(0, 10 * s);
        textField("##dnsb", "1.0.0.1", net.customSecondary(), network::customDnsCapacity, kIconGlobe, nullptr,
                  field);

        if (pillButton(uiTextPair("Apply to all adapters###dnsapply",
                                  "Appliquer \xC3\xA0 toutes les cartes###dnsapply"),
                       ImVec2(available, 38 * s), kPillPrimary, kIconCheck))
            net.startCustomDns();

        bool* doh = net.dohToggle();
        if (toggleRow(uiTextPair("DNS over HTTPS###doh", "DNS sur HTTPS###doh"),
                      uiTextPair("Uses the provider selected above (Cloudflare, Google or Quad9)",
                                 "Utilise le fournisseur choisi plus haut (Cloudflare, Google ou Quad9)"),
                      doh, available, false) &&
            net.requestDnsOverHttps(*doh) == network::DohRequest::NeedsProvider)
            netui::show(netui::dohHintToast());
    }
    cardEnd();
}

void drawOptimisations(network::Model& net, tweaks::Model& tweaks, float width) {
    const float s = uiScale;
    sectionLabel(uiText(txt::NetOptimizations));
    const float column = std::floor((width - 14 * s) / 2);
    ImVec2 pairCorner = ImGui::GetCursorScreenPos();
    for (int i = 0; i < networkTweakCount; ++i) {
        const bool right = i % 2 == 1;
        if (!right) pairCorner = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pairCorner + ImVec2(right ? column + 14 * s : 0, 0));
        const TweakEntry& entry = tweak(networkCategory, i);
        // A fixed id per switch, so a row keeps its animation when the language changes.
        char label[160];
        std::snprintf(label, sizeof(label), "%s###nettweak%d", entry.name, i);
        bool* on = tweaks.toggle(networkCategory, i);
        // The write runs as a job; the switch keeps the user's value whatever it gives.
        if (on && toggleRow(label, entry.description, on, column, true)) net.startTweakWrite(i, *on);
        if (right || i == networkTweakCount - 1) {
            ImGui::SetCursorScreenPos(pairCorner);
            ImGui::Dummy(ImVec2(width, 64 * s));
        }
    }
}

} // namespace

void drawNetworkPage(network::Model& net, tweaks::Model& tweaks, float width) {
    drawLatencyCard(net, width);
    drawProviderCard(net, width);
    drawConnectionCard(net, width);
    drawDnsToolsCard(net, width);
    drawOptimisations(net, tweaks, width);
}

void tickNetworkPage(network::Model& net, double now) {
    netui::showEvents(net.tick(now));
}
