/*
 * Lists a fixed table of Windows services and switches them between disabled and their earlier
 * start type. The table index identifies a service everywhere: in the listing, in requests, in
 * pending switches and in events. loadOnce reads the states on a job and tick takes them in; until
 * then requestSwitch refuses. An accepted switch shows its new state at once while
 * setServiceDisabled runs on a job, and tick puts the old state back if that fails.
 */
#include "tools/services.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace tools {
namespace {

// clang-format off
const ServiceTable table = {{
    {L"DiagTrack", "Connected User Experiences and Telemetry", "Sends diagnostic data to Microsoft",
     "Envoie des donn\xC3\xA9" "es de diagnostic \xC3\xA0 Microsoft", false},
    {L"dmwappushservice", "WAP Push Message Routing", "Telemetry helper service",
     "Service auxiliaire de t\xC3\xA9l\xC3\xA9m\xC3\xA9trie", false},
    {L"MapsBroker", "Downloaded Maps Manager", "Offline maps updates",
     "Mises \xC3\xA0 jour des cartes hors ligne", false},
    {L"lfsvc", "Geolocation Service", "System-wide location", "Localisation du syst\xC3\xA8me", true},
    {L"RetailDemo", "Retail Demo Service", "Store demo mode", "Mode d\xC3\xA9monstration magasin", false},
    {L"Fax", "Fax", "Fax sending and receiving", "Envoi et r\xC3\xA9" "ception de fax", false},
    {L"WerSvc", "Windows Error Reporting", "Crash report upload", "Envoi des rapports de plantage", true},
    {L"XblAuthManager", "Xbox Live Auth Manager", "Xbox sign-in (breaks Xbox apps)",
     "Connexion Xbox (casse les applis Xbox)", true},
    {L"XblGameSave", "Xbox Live Game Save", "Xbox cloud saves", "Sauvegardes cloud Xbox", true},
    {L"XboxNetApiSvc", "Xbox Live Networking", "Xbox multiplayer networking",
     "R\xC3\xA9seau multijoueur Xbox", true},
    {L"XboxGipSvc", "Xbox Accessory Management", "Xbox controllers management",
     "Gestion des manettes Xbox", true},
    {L"RemoteRegistry", "Remote Registry", "Remote registry editing",
     "Modification du registre \xC3\xA0 distance", false},
    {L"WSearch", "Windows Search", "File indexing (slower search)",
     "Indexation des fichiers (recherche plus lente)", true},
    {L"TabletInputService", "Touch Keyboard and Handwriting", "Touch keyboard panel",
     "Clavier tactile et \xC3\xA9" "criture manuscrite", true},
    {L"Spooler", "Print Spooler", "Printing (do not disable if you print)",
     "Impression (ne pas d\xC3\xA9sactiver si vous imprimez)", true},
    {L"WMPNetworkSvc", "Windows Media Player Network Sharing", "Media sharing over the network",
     "Partage multim\xC3\xA9" "dia sur le r\xC3\xA9seau", false},
    {L"PhoneSvc", "Phone Service", "Telephony features", "Fonctions de t\xC3\xA9l\xC3\xA9phonie", false},
    {L"icssvc", "Mobile Hotspot Service", "Share the connection as a hotspot",
     "Partage de connexion en point d'acc\xC3\xA8s", true},
}};
// clang-format on

bool isBlank(wchar_t c) noexcept {
    return c == L' ' || c == L'\t';
}

} // namespace

const ServiceTable& serviceTable() noexcept {
    return table;
}

const ServiceRow& serviceRow(int index) noexcept {
    return table[static_cast<std::size_t>(std::clamp(index, 0, serviceRowCount - 1))];
}

std::optional<int> startTypeToRemember(int current) noexcept {
    // Disabled is not worth remembering: disabling a service twice would otherwise overwrite a
    // remembered automatic, and enabling it would then give manual.
    if (current != startTypeAutomatic && current != startTypeManual) return std::nullopt;
    return current;
}

int startTypeToRestore(int remembered) noexcept {
    // Anything else, such as -1 for no usable value or a remembered disabled, becomes manual, so
    // enabling a service never writes disabled again.
    if (remembered != startTypeAutomatic && remembered != startTypeManual) return startTypeManual;
    return remembered;
}

// Accepts one whole decimal number with blanks around it and answers -1 for everything else: " 3 "
// gives 3, while "2x", "-5" and an empty text give -1.
int parseRememberedStartType(std::wstring_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text.front() == L'-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Reached with nothing left after the blanks or after a lone minus sign.
    if (text.empty()) return -1;
    long long value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
        // Checked after each digit, so the long long itself cannot overflow however long the text
        // is: 2147483647 passes and 2147483648 gives -1.
        if (value > INT_MAX) return -1;
    }
    return negative ? -1 : static_cast<int>(value);
}

int rememberedStartTypeOf(std::wstring_view text) noexcept {
    const int value = parseRememberedStartType(text);
    // Disabled passes here as a readable value; startTypeToRestore is what later turns it into
    // manual.
    if (value != startTypeAutomatic && value != startTypeManual && value != startTypeDisabled) return -1;
    return value;
}

// ---- The operations ----

bool serviceExists(ServicesSystem& system, int row) noexcept {
    // Without this check serviceRow would clamp a row past the end to the last entry and answer
    // for that service.
    if (row >= serviceRowCount) return false;
    return system.queryStartType(serviceRow(row).name).has_value();
}

bool isServiceDisabled(ServicesSystem& system, int row) noexcept {
    if (row >= serviceRowCount) return false;
    // An empty optional never equals a number, so a service whose start type cannot be read counts
    // as not disabled.
    return system.queryStartType(serviceRow(row).name) == startTypeDisabled;
}

// Runs on a job and returns whether the start type was changed. Disabling saves the current type
// first and then stops the service; enabling sets the saved type but does not start the service.
bool setServiceDisabled(ServicesSystem& system, int row, bool disable) noexcept {
    if (row >= serviceRowCount) return false;
    try {
        const std::wstring name = serviceRow(row).name;
        const std::unique_ptr<ServiceChange> service = system.openForChange(name);
        if (!service) return false;
        if (disable) {
            // The type must be read and saved before setStartType replaces it, or there would be
            // nothing to go back to.
            if (const std::optional<int> original = startTypeToRemember(service->startType()))
                system.rememberStartType(name, *original);
            if (!service->setStartType(startTypeDisabled)) return false;
            // The switch already counts as done once the start type is set, so no result of the
            // stop is looked at.
            service->stop();
            return true;
        }
        return service->setStartType(startTypeToRestore(system.rememberedStartType(name)));
    } catch (...) {
        return false;
    }
}

// Services without a readable start type are left out, so a place in the listing is not a table
// row: if row 4 is absent, row 5 follows row 3. Each entry therefore carries its row number.
ServicesListing listServices(ServicesSystem& system) noexcept {
    ServicesListing listing;
    try {
        for (int row = 0; row < serviceRowCount; ++row) {
            const std::optional<int> startType = system.queryStartType(serviceRow(row).name);
            if (startType) listing.services.push_back({row, *startType == startTypeDisabled});
        }
    } catch (...) {
        // Out of memory: what was listed so far.
    }
    // Asked outside the try block, so a listing cut short still carries the elevation answer.
    listing.elevated = system.isElevated();
    return listing;
}

// ---- The model ----

ServicesModel::ServicesModel(ServicesSystem& system, jobs::JobService& jobs) noexcept
    : system_(system), jobs_(jobs) {}

void ServicesModel::loadOnce() noexcept {
    if (loadStarted_) return;
    try {
        ServicesSystem* system = &system_;
        listJob_ =
            jobs_.start<ServicesListing>([system](const jobs::StopToken&) { return listServices(*system); });
        loadStarted_ = true;
    } catch (...) {
        // No job now: the next draw tries again.
    }
}

// Searches by row number because the list can have gaps. The pointer holds only until services_ is
// replaced.
ListedService* ServicesModel::find(int row) noexcept {
    for (ListedService& service : services_)
        if (service.row == row) return &service;
    return nullptr;
}

bool ServicesModel::switchRunning(int row) const noexcept {
    return std::any_of(switches_.begin(), switches_.end(),
                       [row](const PendingSwitch& p) { return p.row == row; });
}

bool ServicesModel::requestSwitch(int row, bool disable) noexcept {
    // One pending switch per row at most, which lets tick work out the earlier state from the
    // wanted one alone.
    if (!listKnown_ || switchRunning(row)) return false;
    ListedService* service = find(row);
    if (!service || service->disabled == disable) return false;
    try {
        PendingSwitch pending;
        pending.row = row;
        pending.wanted = disable;
        ServicesSystem* system = &system_;
        pending.job = jobs_.start<bool>([system, row, disable](const jobs::StopToken&) {
            return setServiceDisabled(*system, row, disable);
        });
        switches_.push_back(std::move(pending));
    } catch (...) {
        return false;
    }
    // Changed only after the job is under way, so a failed start leaves the row as it was.
    service->disabled = disable;
    return true;
}

std::vector<ServicesEvent> ServicesModel::tick() {
    std::vector<ServicesEvent> events;
    if (listJob_.ready()) {
        if (std::optional<ServicesListing> listed = listJob_.take()) {
            // loadOnce starts a single listing and requestSwitch refuses until it is in, so this
            // replacement cannot wipe out a state shown ahead of its job.
            services_ = std::move(listed->services);
            elevated_ = listed->elevated;
            listKnown_ = true;
        }
    }
    for (auto it = switches_.begin(); it != switches_.end();) {
        if (!it->job.ready()) {
            ++it;
            continue;
        }
        // A job that ended without a result counts as a failed switch.
        if (!it->job.take().value_or(false)) {
            // requestSwitch accepts only a real change, so the opposite of the wanted state is the
            // earlier one: a failed disable (wanted true) sets disabled back to false.
            if (ListedService* service = find(it->row)) service->disabled = !it->wanted;
            events.push_back({ServicesEvent::Kind::SwitchFailed, it->row, it->wanted});
        }
        // erase returns the next element, so the loop advances here without a separate increment.
        it = switches_.erase(it);
    }
    return events;
}

} // namespace tools
