// The network model: the latency probe and its history, the throughput meter, the DNS provider
// and its changes, the resolver comparison, the DNS cache flush, the connection card's texts and
// the writes of the six network switches. It decides; the network page draws it and calls its
// operations, and ui/network_texts.h turns the events its tick returns into toasts.
//
// Everything that touches the machine goes through one network::System and, apart from the
// provider detection at start-up, runs as a job of the job service with copies of its inputs; the
// model polls the jobs on the UI thread and never waits. UI thread only. Portable.
#pragma once

#include "network/latency.h"
#include "network/network_config.h"
#include "support/jobs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace network {

// The connection card's texts are fetched again after this many seconds while the page is shown.
inline constexpr double connectionRefreshSeconds = 5.0;
// The two custom address fields: 31 characters and a terminator.
inline constexpr std::size_t customDnsCapacity = 32;

// What the model probes: the latency card's address and the comparison's addresses, in the order
// of compareList. The program probes the addresses it was built with (network/network_config.h).
struct ProbeTargets {
    std::string latency;
    std::array<std::string, compareCount> compare;
};
ProbeTargets builtInProbeTargets();

// A comparison entry that was not measured yet; a failed probe reads -1.
inline constexpr int compareNotMeasured = -2;

// The totals of received and sent bytes over the interfaces that count (see the system side).
struct InterfaceOctets {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The connection card's three texts (network/adapter_select.h).
struct ConnectionTexts {
    std::string adapter;
    std::string address;
    std::string gateway;
};

// Everything the network features ask of the machine. The Windows build implements it in
// network_system_win32.cpp; tests pass recording fakes. Every operation may block and runs on a
// job, except detectDnsProvider, which start-up calls once. None of them throws.
class System {
public:
    virtual ~System() = default;
    // Round-trip milliseconds of one ICMP echo to a dotted IPv4 address, or -1 on any failure;
    // at most about 900 ms.
    virtual std::int32_t probeLatency(const std::string& address) noexcept = 0;
    virtual InterfaceOctets readInterfaceOctets() noexcept = 0;
    // The provider index the active adapter's DNS servers stand for (0: Automatic).
    virtual int detectDnsProvider() noexcept = 0;
    // The provider applied to the active adapter; true when its first command succeeded.
    virtual bool setDnsProvider(int index) noexcept = 0;
    // The two addresses on every adapter with a gateway; true when at least one took the primary.
    virtual bool setCustomDns(const std::string& primary, const std::string& secondary) noexcept = 0;
    // DNS over HTTPS for the provider's two addresses switched on or off.
    virtual bool setDnsOverHttps(int index, bool enable) noexcept = 0;
    virtual bool flushDnsCache() noexcept = 0;
    virtual ConnectionTexts connectionTexts() noexcept = 0;
    // One of the six network switches written; the result is not shown.
    virtual bool applyNetworkTweak(int index, bool on) noexcept = 0;
    // The DNS configuration the changes above remember before their first change of an adapter
    // or of DNS over HTTPS (network/dns_memory.h): whether something is remembered, and putting
    // it back (true when nothing is left remembered afterwards).
    virtual bool dnsRemembered() noexcept { return false; }
    virtual bool restoreRememberedDns() noexcept { return false; }
};

// What a tick hands to the interface to announce.
enum class EventKind {
    ProviderChanged, // the selector's change finished: `ok`, `provider` is the index applied
    DnsChanged,      // a custom DNS or DNS over HTTPS change finished: `ok`
    CacheFlushed,    // the flush finished: `ok`
    DnsRestored,     // the remembered configuration was put back: `ok` when nothing is left
};
struct Event {
    EventKind kind = EventKind::DnsChanged;
    bool ok = false;
    int provider = 0;
};

// What the DNS over HTTPS switch did.
enum class DohRequest {
    Started,       // the change is running
    NeedsProvider, // Automatic is selected: the switch went back off and nothing ran
};

class Model {
public:
    // The system and the job service must outlive the model's jobs (start-up shuts the service
    // down before they go away).
    Model(System& system, jobs::JobService& jobs, ProbeTargets targets = builtInProbeTargets());
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Start-up, before the first frame: the provider detected, the latency history filled with
    // the initial latency and the first probe started.
    void startUp() noexcept;

    // ---- Latency and throughput (the frame driver's sampling step) ----
    // One sampling step at GUI time `now`: the finished probe folded in, the next probe started
    // when none is running, the history advanced, and the interface totals read on the previous
    // step folded into the rates (each step starts the next reading).
    void sample(double now) noexcept;
    const LatencyStats& latency() const noexcept { return latency_; }
    const ThroughputMeter& throughput() const noexcept { return meter_; }
    float lossPercent() const noexcept { return ::lossPercent(latency_); }
    float jitterMs() const noexcept { return ::jitterMs(latency_); }
    bool probeRunning() const noexcept { return probe_.valid(); }

    // ---- DNS provider ----
    // The selector's index: detected at start-up, then the user's last pick, whether or not
    // applying it worked.
    int providerIndex() const noexcept { return provider_; }
    // Picks a provider: the index changes at once and its change starts as a job. Refused (false)
    // for an index outside 0..3, the current index, or while a change of the provider runs.
    bool selectProvider(int index) noexcept;
    bool providerChangeRunning() const noexcept { return providerJob_.valid(); }

    // ---- Flush ----
    // Starts "ipconfig /flushdns" unless a flush runs; true when it started.
    bool startFlush() noexcept;
    bool flushRunning() const noexcept { return flushJob_.valid(); }

    // ---- Comparison ----
    // Starts probing the four resolvers' addresses one after another unless a comparison runs.
    bool startCompare() noexcept;
    bool compareRunning() const noexcept { return compareJob_.valid(); }
    // Round-trip milliseconds per entry of compareList; -1 failed, compareNotMeasured before the
    // first comparison.
    const std::array<std::int32_t, compareCount>& compareResults() const noexcept { return compare_; }

    // ---- Custom DNS and DNS over HTTPS ----
    // The two text buffers (customDnsCapacity bytes each), empty at start.
    char* customPrimary() noexcept { return primary_.data(); }
    char* customSecondary() noexcept { return secondary_.data(); }
    // Starts applying copies of the two texts to every adapter with a gateway.
    void startCustomDns() noexcept;
    // The switch, off at every start.
    bool dohEnabled() const noexcept { return doh_; }
    bool* dohToggle() noexcept { return &doh_; }
    // The switch was flipped to `enable`: with Cloudflare, Google or Quad9 selected its change
    // starts; otherwise the switch goes back off.
    DohRequest requestDnsOverHttps(bool enable) noexcept;
    // Custom and DNS over HTTPS changes still running.
    int dnsChangesRunning() const noexcept { return static_cast<int>(changeJobs_.size()); }

    // ---- The remembered configuration ----
    // Something is remembered: read at start-up and again after every DNS change and restore.
    bool dnsRemembered() const noexcept { return remembered_; }
    // Starts putting back what is remembered (the provider card's button, the settings page's
    // restore) unless a restore runs; true when it started. When it is back the provider is
    // detected again and the DNS over HTTPS switch is off.
    bool startDnsRestore() noexcept;
    bool dnsRestoreRunning() const noexcept { return restoreJob_.valid(); }

    // ---- Connection card ----
    // Called while the page is shown: fetches the texts on the first call and again when more
    // than 5 seconds have passed since the last fetch started (never two at once).
    void refreshConnection(double now) noexcept;
    // The last texts fetched; false until the first fetch is back.
    bool connectionKnown() const noexcept { return connectionKnown_; }
    const ConnectionTexts& connection() const noexcept { return connection_; }

    // ---- Network switches ----
    // Starts writing switch 0..5 with the user's new value; the switch keeps that value whatever
    // the write gives. Writes of the same switch follow each other in the order they were made.
    void startTweakWrite(int index, bool on) noexcept;
    int tweakWritesRunning() const noexcept;

    // Once per frame: folds in the finished comparison, provider change, flush, DNS changes,
    // connection fetch and switch writes, and returns what to announce, in order. Custom and DNS
    // over HTTPS changes that finish in the same frame report once (the latest started wins).
    std::vector<Event> tick(double now);

private:
    // Starts the next latency probe; the caller knows none is pending.
    void startProbe() noexcept;
    // Reads again whether something is remembered (after a change came back).
    void recheckRemembered() noexcept;

    System& system_;
    jobs::JobService& jobs_;
    ProbeTargets targets_;

    LatencyStats latency_ = makeLatencyStats();
    ThroughputMeter meter_;
    jobs::Job<std::int32_t> probe_;
    struct OctetReading {
        InterfaceOctets octets;
        double time = -1.0;
        bool done = false;
    };
    jobs::Job<OctetReading> octets_;

    int provider_ = 0;
    struct ProviderOutcome {
        int index = 0;
        bool ok = false;
    };
    jobs::Job<ProviderOutcome> providerJob_;
    jobs::Job<bool> flushJob_;
    jobs::Job<std::array<std::int32_t, compareCount>> compareJob_;
    std::array<std::int32_t, compareCount> compare_{compareNotMeasured, compareNotMeasured,
                                                    compareNotMeasured, compareNotMeasured};

    std::array<char, customDnsCapacity> primary_{};
    std::array<char, customDnsCapacity> secondary_{};
    bool doh_ = false;
    std::vector<jobs::Job<bool>> changeJobs_;

    struct RestoreOutcome {
        bool ok = false;
        bool remembered = false;
        int provider = 0;
    };
    jobs::Job<RestoreOutcome> restoreJob_;
    jobs::Job<bool> rememberedJob_;
    bool remembered_ = false;
    bool recheckPending_ = false;
    jobs::Job<ConnectionTexts> connectionJob_;
    ConnectionTexts connection_;
    bool connectionKnown_ = false;
    double lastConnectionFetch_ = -1.0;

    // One chain per switch: a write starts when the one before it on the same switch is back.
    struct PendingWrite {
        bool on = false;
        bool waiting = false;
    };
    std::array<jobs::Job<bool>, 6> tweakJobs_;
    std::array<PendingWrite, 6> tweakNext_{};
};

} // namespace network
