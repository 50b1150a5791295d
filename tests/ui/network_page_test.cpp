// The network page in headless frames: the latency card's subtitle, the provider selector and its
// toasts, the cache flush, the resolver comparison, the custom addresses, DNS over HTTPS, the
// connection card and the six network switches. The page draws the real network model, whose jobs
// run on a real job service against a recording fake of the network system, and the real tweaks
// model over the tweak engine's fake for the switches' states.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_network_system.h"
#include "headless.h"
#include "network/network_model.h"
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweaks_model.h"
#include "ui/animation.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/network_texts.h"
#include "ui/pages/network_page.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 700;

const std::string kDot = "\xC2\xB7";
const std::string kDown = "\xE2\x86\x93";
const std::string kUp = "\xE2\x86\x91";

// ---------------------------------------------------------------------------------------------
// Reading the drawn text back from every draw list of the frame (the DNS tools card is a child
// window with its own list). Headless, the three fonts are the library's one font, so a run is
// known by its text; the sizes only tell the bakes apart.

struct TextRun {
    std::string text;
    ImVec2 pen;
    int maxAlpha = 0; // of its glyphs
};

struct Capture {
    std::vector<TextRun> runs;

    const TextRun* find(const std::string& text) const {
        for (const TextRun& r : runs)
            if (r.text == text) return &r;
        return nullptr;
    }
    bool has(const std::string& text) const { return find(text) != nullptr; }
    // Texts drawn side by side in one bake read as one run with the gap as spaces ("Adapter
    // Intel..."): the run that starts with `start`, its gaps squeezed to one space.
    std::string lineStarting(const std::string& start) const {
        for (const TextRun& r : runs) {
            if (r.text.rfind(start, 0) != 0) continue;
            std::string out;
            for (char ch : r.text)
                if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
            return out;
        }
        return "<no line " + start + ">";
    }
    int alphaOfLineStarting(const std::string& start) const {
        for (const TextRun& r : runs)
            if (r.text.rfind(start, 0) == 0) return r.maxAlpha;
        return -1;
    }
};

Capture readFrame() {
    const uitest::Face faces[] = {{fontRegular, 18}, {fontRegular, 16}, {fontRegular, 15}, {fontRegular, 14},
                                  {fontRegular, 13}, {fontRegular, 12}, {fontRegular, 11}, {fontRegular, 10}};
    Capture c;
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const uitest::GlyphRun& r : uitest::readGlyphRuns(data->CmdLists[i], faces, false))
            c.runs.push_back({r.text, r.pen, r.maxAlpha});
    return c;
}

class NetworkPageTest : public ::testing::Test {
public:
    void SetUp() override {
        settings().notifications = true;
        setLanguage(0);
        resetFrameState();
        clearAnimations();
        clearToasts();
        setupFontsAndStyle(1.0f);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    }
    void TearDown() override {
        fake.releaseAll();
        tweakSystem.releaseWrites();
        jobs.shutdown(std::chrono::milliseconds(10000));
        // The page and the frame driver's step never ask the machine for anything themselves:
        // every call ran on a job, apart from the provider detection that start-up makes.
        EXPECT_EQ(fake.callsOn(std::this_thread::get_id(), {"detectDnsProvider"}),
                  std::vector<std::string>{});
        // The network switches write through the network system only.
        EXPECT_EQ(tweakSystem.count("applyTweak"), 0);
        setLanguage(0);
        clearToasts();
        clearAnimations();
        resetFrameState();
    }

    // The models as start-up makes them: the provider detected, the first latency probe started,
    // the tweak states (network switches included) probed.
    void start() {
        net.emplace(fake, jobs);
        net->startUp();
        tweakModel.emplace(tweakSystem, tweakSystem, jobs);
        tweakModel->startUp();
    }

    Capture frame() {
        ui.beginFrame();
        // The frame driver's network step before the pages draw.
        tickNetworkPage(*net, ImGui::GetTime());
        uitest::beginTestWindow();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        ImGui::SetCursorScreenPos(kOrigin);
        drawNetworkPage(*net, *tweakModel, kWidth);
        ImGui::PopStyleVar();
        ImGui::End();
        ui.endFrame();
        return readFrame();
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Frames until `done` holds (jobs end on their own threads), with a guard of a few seconds.
    Capture until(const std::function<bool()>& done) {
        Capture last = frame();
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            last = frame();
        }
        EXPECT_TRUE(done());
        return frame();
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frame();
    }
    // Clicks inside the item whose label (or placeholder) is drawn as `text`.
    Capture clickText(const std::string& text, ImVec2 offset = ImVec2(4, 6)) {
        const Capture now = frames(2);
        const TextRun* run = now.find(text);
        EXPECT_TRUE(run) << "no text \"" << text << "\"";
        if (!run) return now;
        return click(run->pen + offset);
    }
    // Clicks segment `index` of the provider selector, which stands at (18, 78) in the provider
    // card, 440 wide (the width leaves room for the flush button), four segments of 108.
    Capture chooseProvider(int index) {
        const Capture now = frames(2);
        const TextRun* title = now.find("DNS provider");
        if (!title) title = now.find("Fournisseur DNS");
        EXPECT_TRUE(title);
        if (!title) return now;
        const ImVec2 card = title->pen - ImVec2(18, 16);
        return click(card + ImVec2(18 + 4 + 108 * (static_cast<float>(index) + 0.5f), 78 + 19));
    }
    std::vector<Toast> toasts() const { return toastQueue(); }

    HeadlessUi ui{ImVec2(1000, 1400)};
    testfake::NetworkSystem fake;
    testfake::TweaksSystem tweakSystem;
    jobs::JobService jobs;
    std::optional<network::Model> net;
    std::optional<tweaks::Model> tweakModel;
};

struct ToastSeen {
    int kind;
    std::string title;
    std::string body;
    bool operator==(const ToastSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ToastSeen& t) {
    return os << "{" << t.kind << ", \"" << t.title << "\", \"" << t.body << "\"}";
}
std::vector<ToastSeen> seen(const std::vector<Toast>& queue) {
    std::vector<ToastSeen> out;
    for (const Toast& t : queue) out.push_back({t.kind, t.title, t.body});
    return out;
}

// ---------------------------------------------------------------------------------------------
// Latency card

TEST_F(NetworkPageTest, LatencySubtitleRightAfterStartInEachLanguage) {
    struct Case {
        int language;
        std::string subtitle;
    };
    const Case cases[] = {
        {0, "Round-trip time " + kDot + " 1.1.1.1 " + kDot + " 0.0% loss " + kDot + " " + kDown +
                " 0.00 MB/s  " + kUp + " 0.00 MB/s"},
        {2, "Temps aller-retour " + kDot + " 1.1.1.1 " + kDot + " 0.0% perte " + kDot + " " + kDown +
                " 0.00 MB/s  " + kUp + " 0.00 MB/s"},
        // Turkish has the table's words and the English half of the inline pairs.
        {1, "Gidi\xC5\x9F-d\xC3\xB6n\xC3\xBC\xC5\x9F s\xC3\xBCresi " + kDot + " 1.1.1.1 " + kDot +
                " 0.0% loss " + kDot + " " + kDown + " 0.00 MB/s  " + kUp + " 0.00 MB/s"},
    };
    // The first probe stays out, so nothing is counted yet; the first sampling step only stores
    // the interface totals.
    fake.hold(testfake::NetworkSystem::Op::Probe);
    start();
    net->sample(0.0);
    for (const Case& c : cases) {
        setLanguage(c.language);
        frames(2);
        const ThroughputMeter& meter = net->throughput();
        EXPECT_EQ(netui::latencySubtitle(net->lossPercent(), meter.downloadMBps, meter.uploadMBps),
                  c.subtitle)
            << "language " << c.language;
    }
    setLanguage(0);
    const Capture shown = frames(2);
    EXPECT_TRUE(shown.has("Latency"));
    EXPECT_TRUE(shown.has("20 ms"));
    EXPECT_TRUE(shown.has("jitter 0.0 ms"));
    // The drawn subtitle up to the arrows (the headless font may draw those with its fallback).
    bool subtitle = false;
    for (const TextRun& r : shown.runs)
        subtitle |=
            r.text.rfind("Round-trip time " + kDot + " 1.1.1.1 " + kDot + " 0.0% loss " + kDot, 0) == 0;
    EXPECT_TRUE(subtitle);
}

TEST_F(NetworkPageTest, SubtitleCarriesTheLossAndBothRates) {
    EXPECT_EQ(netui::latencySubtitle(25.0f, 1.5, 0.25), "Round-trip time " + kDot + " 1.1.1.1 " + kDot +
                                                            " 25.0% loss " + kDot + " " + kDown +
                                                            " 1.50 MB/s  " + kUp + " 0.25 MB/s");
    // The longest figures still fit the 128-byte line.
    EXPECT_EQ(netui::latencySubtitle(100.0f, 12345.678, 9876.5),
              "Round-trip time " + kDot + " 1.1.1.1 " + kDot + " 100.0% loss " + kDot + " " + kDown +
                  " 12345.68 MB/s  " + kUp + " 9876.50 MB/s");
}

// ---------------------------------------------------------------------------------------------
// DNS provider

TEST_F(NetworkPageTest, PickingAProviderChangesTheIndexAtOnceAndToastsWhenItsJobIsBack) {
    struct Case {
        int language;
        bool result;
        ToastSeen toast;
    };
    const Case cases[] = {
        {0, true, {toastSuccess, "DNS updated", "DNS provider: Google"}},
        {0,
         false,
         {toastWarning, "DNS not changed",
          "Could not apply (check the addresses and administrator rights)."}},
        {2, true, {toastSuccess, "DNS mis \xC3\xA0 jour", "Fournisseur DNS: Google"}},
        {2,
         false,
         {toastWarning, "DNS non modifi\xC3\xA9",
          "Impossible d'appliquer (v\xC3\xA9rifiez les adresses et les droits administrateur)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "language " << c.language << ", result " << c.result);
        clearToasts();
        setLanguage(c.language);
        fake.providerAnswer = c.result;
        fake.detected = 0;
        fake.hold(testfake::NetworkSystem::Op::Provider);
        start();
        const std::string names = c.language == 2 ? "Automatique" : "Automatic";
        const int idleAlpha = frames(2).alphaOfLineStarting(names);
        const Capture picked = chooseProvider(2); // Google
        // The selector follows the pick before anything is applied, and is dimmed and inert while
        // the change runs.
        EXPECT_EQ(net->providerIndex(), 2);
        EXPECT_TRUE(net->providerChangeRunning());
        EXPECT_LT(picked.alphaOfLineStarting(names), idleAlpha);
        chooseProvider(3); // Quad9
        EXPECT_EQ(net->providerIndex(), 2);
        EXPECT_TRUE(toasts().empty());

        fake.release(testfake::NetworkSystem::Op::Provider);
        const Capture done = until([&] { return !net->providerChangeRunning(); });
        EXPECT_EQ(done.alphaOfLineStarting(names), idleAlpha);
        EXPECT_EQ(seen(toasts()), std::vector<ToastSeen>{c.toast});
        EXPECT_EQ(net->providerIndex(), 2); // the user's pick, whether or not it worked
    }
    EXPECT_EQ(fake.argumentsOf("setDnsProvider"), std::vector<std::string>(4, "2"));
}

// The provider card offers to put back what the first change remembered, only while something is
// remembered; the restore runs as a job, detects the provider again and toasts.
TEST_F(NetworkPageTest, RestorePreviousDnsIsOfferedWhileAConfigurationIsRememberedAndPutsItBack) {
    const std::string label = "Restore previous DNS";
    fake.detected = 0;
    start();
    EXPECT_FALSE(frames(2).has(label));
    chooseProvider(1); // Cloudflare: the system side remembers the adapter first
    Capture shot = until([&] { return !net->providerChangeRunning() && net->dnsRemembered(); });
    EXPECT_TRUE(shot.has(label));
    clearToasts();

    fake.hold(testfake::NetworkSystem::Op::Restore);
    fake.detected = 0; // what the adapter reads as once it is back on its own servers
    const TextRun* button = shot.find(label);
    ASSERT_TRUE(button);
    const ImVec2 at = button->pen + ImVec2(4, 6);
    click(at);
    EXPECT_TRUE(net->dnsRestoreRunning());
    EXPECT_FALSE(frames(2).has(label)); // busy: a spinner instead of the label
    click(at);                          // a click on the busy button starts nothing
    fake.release(testfake::NetworkSystem::Op::Restore);
    shot = until([&] { return !net->dnsRestoreRunning(); });
    EXPECT_EQ(fake.count("restoreRememberedDns"), 1);
    EXPECT_EQ(seen(toasts()), (std::vector<ToastSeen>{{toastSuccess, "DNS restored", ""}}));
    EXPECT_EQ(net->providerIndex(), 0);
    EXPECT_FALSE(shot.has(label));
}

TEST_F(NetworkPageTest, ARestoreThatLeavesSomethingRememberedWarnsAndKeepsTheButton) {
    fake.remembered = true; // left by an earlier run
    fake.restoreAnswer = false;
    start();
    EXPECT_TRUE(net->dnsRemembered());
    clickText("Restore previous DNS");
    const Capture shot = until([&] { return !net->dnsRestoreRunning(); });
    EXPECT_EQ(fake.count("restoreRememberedDns"), 1);
    EXPECT_EQ(seen(toasts()),
              (std::vector<ToastSeen>{{toastWarning, "DNS not changed",
                                       "Could not apply (check the addresses and administrator rights)."}}));
    EXPECT_TRUE(shot.has("Restore previous DNS"));
}

TEST_F(NetworkPageTest, RestorePreviousDnsInEachLanguage) {
    struct Case {
        int language;
        const char* label;
        const char* toast;
    };
    const Case cases[] = {
        {0, "Restore previous DNS", "DNS restored"},
        {1, "\xC3\x96nceki DNS'i geri y\xC3\xBCkle", "DNS geri y\xC3\xBCklendi"},
        {2,
         "Restaurer le DNS pr\xC3\xA9"
         "c\xC3\xA9"
         "dent",
         "DNS restaur\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        clearToasts();
        setLanguage(c.language);
        fake.remembered = true;
        start();
        clickText(c.label);
        until([&] { return !net->dnsRestoreRunning(); });
        ASSERT_EQ(toasts().size(), 1u);
        EXPECT_EQ(toasts().back().title, c.toast);
    }
}

TEST_F(NetworkPageTest, FlushIsBusyWhileItRunsAndToastsDoneWhateverTheCommandSaid) {
    for (const bool result : {true, false}) {
        SCOPED_TRACE(result);
        clearToasts();
        fake.flushAnswer = result;
        fake.hold(testfake::NetworkSystem::Op::Flush);
        start();
        const Capture busy = clickText("Flush DNS cache");
        EXPECT_TRUE(net->flushRunning());
        EXPECT_FALSE(busy.has("Flush DNS cache")); // a spinner instead of the label

        fake.release(testfake::NetworkSystem::Op::Flush);
        const Capture done = until([&] { return !net->flushRunning(); });
        EXPECT_TRUE(done.has("Flush DNS cache"));
        EXPECT_EQ(seen(toasts()), (std::vector<ToastSeen>{{toastSuccess, "DNS cache flushed", ""}}));
    }
    EXPECT_EQ(fake.count("flushDnsCache"), 2);
}

// ---------------------------------------------------------------------------------------------
// DNS tools

TEST_F(NetworkPageTest, CompareIsBusyUntilTheProbesAreBackAndShowsEachOutcome) {
    const std::string sep = "   " + kDot + "   ";
    fake.addressAnswers = {{"1.1.1.1", 12}, {"9.9.9.9", 31}, {"94.140.14.14", 7}}; // Google fails
    fake.hold(testfake::NetworkSystem::Op::Probe);
    start();
    const Capture before = frames(2);
    EXPECT_TRUE(before.has("Cloudflare -" + sep + "Google -" + sep + "Quad9 -" + sep + "AdGuard -"));

    const Capture busy = clickText("Compare");
    EXPECT_TRUE(net->compareRunning());
    EXPECT_FALSE(busy.has("Compare"));
    // A click on the busy button starts nothing more.
    const ImVec2 button = before.find("Compare")->pen + ImVec2(4, 6);
    click(button);
    EXPECT_TRUE(net->compareRunning());
    EXPECT_TRUE(frames(3).has("Cloudflare -" + sep + "Google -" + sep + "Quad9 -" + sep + "AdGuard -"));

    fake.release(testfake::NetworkSystem::Op::Probe);
    const Capture after = until([&] { return !net->compareRunning(); });
    EXPECT_TRUE(
        after.has("Cloudflare 12 ms" + sep + "Google ?" + sep + "Quad9 31 ms" + sep + "AdGuard 7 ms"));
    EXPECT_TRUE(after.has("Compare"));
    // Each resolver was probed once (the latency card's own probes also go to 1.1.1.1).
    const std::vector<std::string> probed = fake.argumentsOf("probeLatency");
    for (const char* address : {"8.8.8.8", "9.9.9.9", "94.140.14.14"})
        EXPECT_EQ(std::count(probed.begin(), probed.end(), address), 1) << address;
}

TEST_F(NetworkPageTest, ApplyToAllAdaptersSendsCopiesOfBothFieldsAndToastsTheOutcome) {
    struct Case {
        bool result;
        ToastSeen toast;
    };
    const Case cases[] = {
        {true, {toastSuccess, "DNS updated", ""}},
        {false,
         {toastWarning, "DNS not changed",
          "Could not apply (check the addresses and administrator rights)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        clearToasts();
        fake.customAnswer = c.result;
        fake.hold(testfake::NetworkSystem::Op::CustomDns);
        start();
        clickText("1.1.1.1");
        ImGui::GetIO().AddInputCharactersUTF8("9.9.9.9");
        frames(2);
        clickText("1.0.0.1");
        ImGui::GetIO().AddInputCharactersUTF8("149.112.112.112");
        frames(2);
        clickText("Apply to all adapters");
        // The job holds copies: what the fields say afterwards does not reach it.
        net->customPrimary()[0] = '\0';
        fake.release(testfake::NetworkSystem::Op::CustomDns);
        until([&] { return net->dnsChangesRunning() == 0; });
        EXPECT_EQ(seen(toasts()), std::vector<ToastSeen>{c.toast});
    }
    EXPECT_EQ(fake.argumentsOf("setCustomDns"), std::vector<std::string>(2, "9.9.9.9 149.112.112.112"));
}

TEST_F(NetworkPageTest, DnsOverHttpsNeedsAResolverFirst) {
    // Automatic selected: the switch goes back off with the hint, and nothing runs.
    fake.detected = 0;
    start();
    clickText("DNS over HTTPS");
    frames(5);
    EXPECT_FALSE(net->dohEnabled());
    EXPECT_EQ(seen(toasts()),
              (std::vector<ToastSeen>{{toastInformation, "DoH", "Pick Cloudflare, Google or Quad9 first."}}));
    EXPECT_EQ(fake.count("setDnsOverHttps"), 0);
    EXPECT_EQ(net->dnsChangesRunning(), 0);

    // Google selected: on and off again each run for Google, and each reports.
    clearToasts();
    fake.detected = 2;
    start();
    clickText("DNS over HTTPS");
    EXPECT_TRUE(net->dohEnabled());
    until([&] { return net->dnsChangesRunning() == 0; });
    EXPECT_EQ(fake.argumentsOf("setDnsOverHttps"), std::vector<std::string>{"2 on"});
    EXPECT_EQ(seen(toasts()), (std::vector<ToastSeen>{{toastSuccess, "DNS updated", ""}}));

    fake.dohAnswer = false;
    clickText("DNS over HTTPS");
    EXPECT_FALSE(net->dohEnabled());
    until([&] { return net->dnsChangesRunning() == 0; });
    EXPECT_EQ(fake.argumentsOf("setDnsOverHttps"), (std::vector<std::string>{"2 on", "2 off"}));
    EXPECT_EQ(toasts().back().kind, toastWarning);
    EXPECT_EQ(toasts().back().title, "DNS not changed");
}

TEST_F(NetworkPageTest, DohHintIsFrench) {
    setLanguage(2);
    start();
    clickText("DNS sur HTTPS");
    EXPECT_FALSE(net->dohEnabled());
    EXPECT_EQ(seen(toasts()), (std::vector<ToastSeen>{{toastInformation, "DoH",
                                                       "Choisissez d'abord Cloudflare, Google ou Quad9."}}));
}

// ---------------------------------------------------------------------------------------------
// Connection card

TEST_F(NetworkPageTest, ConnectionCardShowsTheFetchedTextsOnceTheyAreBackAndFetchesAgainAfterFiveSeconds) {
    fake.hold(testfake::NetworkSystem::Op::Connection);
    start();
    const Capture waiting = frames(3);
    EXPECT_TRUE(waiting.has("Adapter"));
    EXPECT_TRUE(waiting.has("Local IP"));
    EXPECT_TRUE(waiting.has("Gateway"));

    fake.release(testfake::NetworkSystem::Op::Connection);
    const Capture shown = until([&] { return net->connectionKnown(); });
    EXPECT_EQ(shown.lineStarting("Adapter"), "Adapter Intel(R) Ethernet I219-V");
    EXPECT_EQ(shown.lineStarting("Local IP"), "Local IP 192.168.1.20");
    EXPECT_EQ(shown.lineStarting("Gateway"), "Gateway 192.168.1.1");
    EXPECT_EQ(fake.count("connectionTexts"), 1);

    // Frames are 1/60 s apart: the page asks again once more than 5 s have passed.
    const double first = ImGui::GetTime();
    while (ImGui::GetTime() - first < 4.5) frame();
    EXPECT_EQ(fake.count("connectionTexts"), 1);
    while (ImGui::GetTime() - first < 5.6) frame();
    until([&] { return fake.count("connectionTexts") == 2; });
}

// ---------------------------------------------------------------------------------------------
// Network switches

TEST_F(NetworkPageTest, SwitchClickStartsAWriteWithTheNewValueAndTheSwitchKeepsIt) {
    tweakSystem.registry.network[2] = true; // "Network throttling index" reads on
    fake.tweakAnswer = false;               // and no write succeeds
    fake.hold(testfake::NetworkSystem::Op::Tweak);
    start();
    const Capture page = frames(2);
    EXPECT_TRUE(page.has("OPTIMIZATIONS"));
    for (int i = 0; i < networkTweakCount; ++i) EXPECT_TRUE(page.has(tweak(networkCategory, i).name)) << i;

    clickText(tweak(networkCategory, 2).name, ImVec2(60, 20));
    clickText(tweak(networkCategory, 4).name, ImVec2(60, 20));
    // The frames went on while both writes wait.
    EXPECT_FALSE(tweakModel->isOn(networkCategory, 2));
    EXPECT_TRUE(tweakModel->isOn(networkCategory, 4));
    EXPECT_EQ(net->tweakWritesRunning(), 2);
    EXPECT_EQ(fake.count("applyNetworkTweak"), 0);

    fake.release(testfake::NetworkSystem::Op::Tweak);
    until([&] { return net->tweakWritesRunning() == 0; });
    frames(5);
    const std::vector<std::string> writes = fake.argumentsOf("applyNetworkTweak");
    EXPECT_EQ(std::set<std::string>(writes.begin(), writes.end()), (std::set<std::string>{"2 off", "4 on"}));
    EXPECT_EQ(writes.size(), 2u);
    // Failed writes leave the switches as the user set them.
    EXPECT_FALSE(tweakModel->isOn(networkCategory, 2));
    EXPECT_TRUE(tweakModel->isOn(networkCategory, 4));
    EXPECT_TRUE(toasts().empty());
}

} // namespace
