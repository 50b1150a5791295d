/*
 * Keeps the network state on the UI thread and hands the slow calls to jobs. Each job gets copies
 * of its inputs and a plain System pointer, so it never touches the model. A job handle doubles as
 * a busy flag: while it is valid, a call is running or its result was not collected yet. sample()
 * collects the probe and the interface totals, tick() collects the rest, and the fields change
 * there on the UI thread. startUp() comes first, as it resets the latency history and starts the
 * first probe.
 */
#include "network/network_model.h"

#include "network/dns_providers.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace network {

ProbeTargets builtInProbeTargets() {
    ProbeTargets targets;
    targets.latency = latencyProbeAddress;
    for (std::size_t i = 0; i < targets.compare.size(); ++i) targets.compare[i] = compareList[i].address;
    return targets;
}

Model::Model(System& system, jobs::JobService& jobs, ProbeTargets targets)
    : system_(system), jobs_(jobs), targets_(std::move(targets)) {}

// The System calls here run directly, not as jobs, so the provider and the remembered state are
// known before anything is drawn. A detected index outside the provider list falls back to 0,
// Automatic.
void Model::startUp() noexcept {
    provider_ = system_.detectDnsProvider();
    if (provider_ < 0 || provider_ >= dnsProviderCount) provider_ = 0;
    remembered_ = system_.dnsRemembered();
    latency_ = makeLatencyStats();
    startProbe();
}

void Model::startProbe() noexcept {
    System* system = &system_;
    // A probe waits for its echo (up to its time-out) and only reads: the exit does not wait for it.
    probe_ = jobs_.start<std::int32_t>(
        [system, address = targets_.latency](const jobs::StopToken&) { return system->probeLatency(address); },
        jobs::AtExit::Abandon);
}

void Model::sample(double now) noexcept {
    // Latency: fold in a finished probe, start the next one, advance the history.
    if (probe_.ready())
        if (const auto result = probe_.take()) recordProbeResult(latency_, *result);
    // Collecting the result above frees the handle, so the next probe starts in the same step. A
    // probe still running is left alone, and the history advances without a new result.
    if (!probe_.valid()) startProbe();
    pushLatencySample(latency_);

    // Throughput: the totals read since the previous step, stamped with that step's time. A
    // reading that is not back yet is dropped; the next one is measured against the last reading
    // that came back, over the time between them.
    if (octets_.ready()) {
        // `done` is false in a default reading, so one that was never filled cannot enter the
        // meter as zero totals.
        if (const auto reading = octets_.take(); reading && reading->done)
            stepThroughput(meter_, reading->octets.received, reading->octets.sent, reading->time);
    } else if (octets_.valid()) {
        octets_.reset();
    }
    System* system = &system_;
    // The reading carries the time of the step that started it, not the time it is collected, so
    // the meter divides by the span between readings.
    octets_ = jobs_.start<OctetReading>([system, now](const jobs::StopToken&) {
        return OctetReading{system->readInterfaceOctets(), now, true};
    });
}

bool Model::selectProvider(int index) noexcept {
    if (index < 0 || index >= dnsProviderCount || index == provider_ || providerJob_.valid()) return false;
    provider_ = index;
    System* system = &system_;
    providerJob_ = jobs_.start<ProviderOutcome>([system, index](const jobs::StopToken&) {
        return ProviderOutcome{index, system->setDnsProvider(index)};
    });
    return true;
}

bool Model::startFlush() noexcept {
    if (flushJob_.valid()) return false;
    System* system = &system_;
    flushJob_ = jobs_.start<bool>([system](const jobs::StopToken&) { return system->flushDnsCache(); });
    return true;
}

bool Model::startCompare() noexcept {
    if (compareJob_.valid()) return false;
    System* system = &system_;
    compareJob_ = jobs_.start<std::array<std::int32_t, compareCount>>(
        [system, addresses = targets_.compare](const jobs::StopToken& stop) {
            std::array<std::int32_t, compareCount> results{};
            // Entries not reached because of a stop read as failed, not as compareNotMeasured.
            results.fill(-1);
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                // A stop is seen only between probes, so one already waiting for its echo runs to
                // its end first.
                if (stop.stopRequested()) break;
                results[i] = system->probeLatency(addresses[i]);
            }
            return results;
        },
        jobs::AtExit::Abandon);
    return true;
}

void Model::startCustomDns() noexcept {
    // The buffers are terminated by construction; copy up to the terminator in any case.
    const std::string primary(primary_.data(), strnlen(primary_.data(), primary_.size()));
    const std::string secondary(secondary_.data(), strnlen(secondary_.data(), secondary_.size()));
    System* system = &system_;
    // Nothing is refused while another change runs; the list keeps the jobs in the order they were
    // started, which tick() relies on.
    changeJobs_.push_back(jobs_.start<bool>([system, primary, secondary](const jobs::StopToken&) {
        return system->setCustomDns(primary, secondary);
    }));
}

DohRequest Model::requestDnsOverHttps(bool enable) noexcept {
    // Index 0 is Automatic and names no provider whose addresses could be switched, so the toggle
    // is put back off.
    if (provider_ < 1 || provider_ >= dnsProviderCount) {
        doh_ = false;
        return DohRequest::NeedsProvider;
    }
    doh_ = enable;
    // The index is copied, so a provider picked later does not redirect a change already started.
    const int index = provider_;
    System* system = &system_;
    changeJobs_.push_back(jobs_.start<bool>(
        [system, index, enable](const jobs::StopToken&) { return system->setDnsOverHttps(index, enable); }));
    return DohRequest::Started;
}

void Model::refreshConnection(double now) noexcept {
    if (connectionJob_.valid()) return;
    // A negative time means nothing was fetched yet. After a fetch started at 10.0, a call at 15.0
    // does nothing and one at 15.1 fetches again.
    if (lastConnectionFetch_ >= 0.0 && now - lastConnectionFetch_ <= connectionRefreshSeconds) return;
    lastConnectionFetch_ = now;
    System* system = &system_;
    connectionJob_ =
        jobs_.start<ConnectionTexts>([system](const jobs::StopToken&) { return system->connectionTexts(); });
}

void Model::startTweakWrite(int index, bool on) noexcept {
    if (index < 0 || index >= static_cast<int>(tweakJobs_.size())) return;
    const auto at = static_cast<std::size_t>(index);
    if (tweakJobs_[at].valid()) {
        // The latest value waits for the write before it.
        tweakNext_[at] = PendingWrite{on, true};
        return;
    }
    System* system = &system_;
    tweakJobs_[at] = jobs_.start<bool>(
        [system, index, on](const jobs::StopToken&) { return system->applyNetworkTweak(index, on); });
}

int Model::tweakWritesRunning() const noexcept {
    int running = 0;
    // A switch with a write running and another waiting counts as two.
    for (std::size_t i = 0; i < tweakJobs_.size(); ++i)
        running += (tweakJobs_[i].valid() ? 1 : 0) + (tweakNext_[i].waiting ? 1 : 0);
    return running;
}

void Model::recheckRemembered() noexcept {
    if (rememberedJob_.valid()) {
        // A reading already running may have looked before the latest change, so another is asked
        // for; tick() starts it once this one is collected.
        recheckPending_ = true;
        return;
    }
    recheckPending_ = false;
    try {
        System* system = &system_;
        rememberedJob_ =
            jobs_.start<bool>([system](const jobs::StopToken&) { return system->dnsRemembered(); });
    } catch (...) {
        // The request is kept when the job could not be started, and the next tick() tries again.
        recheckPending_ = true;
    }
}

bool Model::startDnsRestore() noexcept {
    if (restoreJob_.valid()) return false;
    try {
        System* system = &system_;
        restoreJob_ = jobs_.start<RestoreOutcome>([system](const jobs::StopToken&) {
            RestoreOutcome outcome;
            // The restore has to come first: the two readings after it describe the state it left,
            // and all three reach tick() together.
            outcome.ok = system->restoreRememberedDns();
            outcome.remembered = system->dnsRemembered();
            outcome.provider = system->detectDnsProvider();
            return outcome;
        });
    } catch (...) {
        return false;
    }
    return true;
}

std::vector<Event> Model::tick(double) {
    std::vector<Event> events;
    bool recheck = false;
    // take() can come back empty; the results of the previous comparison then stay.
    if (compareJob_.ready())
        if (const auto results = compareJob_.take()) compare_ = *results;
    if (providerJob_.ready())
        if (const auto outcome = providerJob_.take()) {
            events.push_back(Event{EventKind::ProviderChanged, outcome->ok, outcome->index});
            recheck = true;
        }
    if (flushJob_.ready())
        if (const auto ok = flushJob_.take())
            events.push_back(Event{EventKind::CacheFlushed, *ok, provider_});

    // Custom and DNS over HTTPS changes share one report per frame.
    bool changed = false;
    bool changeOk = false;
    // Jobs are visited in start order, so the last finished one sets the result: a failed first
    // change and a successful second one in the same frame report success.
    for (auto& job : changeJobs_)
        if (job.ready())
            if (const auto ok = job.take()) {
                changed = true;
                changeOk = *ok;
            }
    // Collected jobs are no longer valid and leave the list; running ones stay for a later frame.
    std::erase_if(changeJobs_, [](const jobs::Job<bool>& job) { return !job.valid(); });
    if (changed) {
        events.push_back(Event{EventKind::DnsChanged, changeOk, provider_});
        recheck = true;
    }

    if (restoreJob_.ready())
        if (const auto outcome = restoreJob_.take()) {
            remembered_ = outcome->remembered;
            // A provider change still running belongs to a newer pick by the user, so the detected
            // provider must not replace it.
            if (outcome->provider >= 0 && outcome->provider < dnsProviderCount && !providerJob_.valid())
                provider_ = outcome->provider;
            doh_ = false;
            events.push_back(Event{EventKind::DnsRestored, outcome->ok, provider_});
        }
    if (rememberedJob_.ready())
        if (const auto remembered = rememberedJob_.take()) remembered_ = *remembered;
    // This follows the collection of the finished reading, so its handle is free for the new one.
    // Several changes in a frame lead to one reading.
    if (recheck || recheckPending_) recheckRemembered();

    if (connectionJob_.ready())
        if (auto texts = connectionJob_.take()) {
            connection_ = std::move(*texts);
            connectionKnown_ = true;
        }

    for (std::size_t i = 0; i < tweakJobs_.size(); ++i) {
        if (!tweakJobs_[i].ready()) continue;
        // The result is dropped, but taking it frees the handle. Otherwise startTweakWrite would
        // find the switch busy and queue the value again.
        tweakJobs_[i].take();
        if (tweakNext_[i].waiting) {
            tweakNext_[i].waiting = false;
            startTweakWrite(static_cast<int>(i), tweakNext_[i].on);
        }
    }
    return events;
}

} // namespace network
