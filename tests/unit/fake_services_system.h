// A recording fake of tools::ServicesSystem for the unit and UI tests: the services the machine
// holds with their start types, services.ini as a map, scripted refusals, a log of every call,
// a count of services left open, and a hold that keeps every call waiting for as long as a test
// wants. The model's jobs call it from their own threads, so every operation takes the fake's
// lock; tests change or read it through the locked helpers while jobs may run.
#pragma once

#include "support/jobs.h"
#include "tools/services.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testfake {

class ServicesSystem : public tools::ServicesSystem {
public:
    struct Service {
        int startType = tools::startTypeManual;
        bool queryFails = false;   // the configuration cannot be read (start type unknown)
        bool refuseOpen = false;   // the manager refuses the access for a change
        bool refuseChange = false; // the manager refuses the new start type
        int stopRequests = 0;
    };

    // ---- What the machine holds and how it answers (under the lock) ----

    void addService(const std::wstring& name, int startType) {
        std::lock_guard<std::mutex> lock(mutex_);
        services_[name].startType = startType;
    }
    void removeService(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        services_.erase(name);
    }
    // Changes one service's answers.
    template <class Edit> void editService(const std::wstring& name, Edit&& edit) {
        std::lock_guard<std::mutex> lock(mutex_);
        edit(services_.at(name));
    }
    std::optional<Service> service(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = services_.find(name);
        if (it == services_.end()) return std::nullopt;
        return it->second;
    }
    void setElevated(bool elevated) {
        std::lock_guard<std::mutex> lock(mutex_);
        elevated_ = elevated;
    }

    // services.ini, section "start": what is remembered per service name.
    void setRemembered(const std::wstring& name, int startType) {
        std::lock_guard<std::mutex> lock(mutex_);
        ini_[name] = startType;
    }
    std::map<std::wstring, int> ini() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ini_;
    }

    // ---- What was asked ----

    // One line per call: "query NAME", "open NAME", "startType NAME", "set NAME 4", "stop NAME",
    // "recall NAME", "remember NAME 2", "elevated".
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }
    // Services opened for a change and not yet closed.
    int openCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_;
    }

    // While held, every call waits (a listing or a change stays in progress).
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    // ---- The interface ----

    std::optional<int> queryStartType(const std::wstring& name) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("query", name);
        const auto it = services_.find(name);
        if (it == services_.end()) return std::nullopt;
        return it->second.queryFails ? tools::startTypeUnknown : it->second.startType;
    }
    std::unique_ptr<tools::ServiceChange> openForChange(const std::wstring& name) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("open", name);
        const auto it = services_.find(name);
        if (it == services_.end() || it->second.refuseOpen) return nullptr;
        ++open_;
        return std::make_unique<Change>(*this, name);
    }
    int rememberedStartType(const std::wstring& name) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("recall", name);
        const auto it = ini_.find(name);
        return it == ini_.end() ? -1 : it->second;
    }
    void rememberStartType(const std::wstring& name, int startType) noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("remember", name, std::to_string(startType));
        ini_[name] = startType;
    }
    bool isElevated() noexcept override {
        std::unique_lock<std::mutex> lock = waitReleased("elevated", L"");
        return elevated_;
    }

private:
    class Change final : public tools::ServiceChange {
    public:
        Change(ServicesSystem& owner, std::wstring name) : owner_(owner), name_(std::move(name)) {}
        ~Change() override {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            --owner_.open_;
        }
        int startType() noexcept override {
            std::unique_lock<std::mutex> lock = owner_.waitReleased("startType", name_);
            Service* s = owner_.find(name_);
            if (!s || s->queryFails) return tools::startTypeUnknown;
            return s->startType;
        }
        bool setStartType(int startType) noexcept override {
            std::unique_lock<std::mutex> lock = owner_.waitReleased("set", name_, std::to_string(startType));
            Service* s = owner_.find(name_);
            if (!s || s->refuseChange) return false;
            s->startType = startType;
            return true;
        }
        void stop() noexcept override {
            std::unique_lock<std::mutex> lock = owner_.waitReleased("stop", name_);
            if (Service* s = owner_.find(name_)) ++s->stopRequests;
        }

    private:
        ServicesSystem& owner_;
        const std::wstring name_;
    };

    Service* find(const std::wstring& name) {
        const auto it = services_.find(name);
        return it == services_.end() ? nullptr : &it->second;
    }
    static std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    std::unique_lock<std::mutex> waitReleased(const char* what, const std::wstring& name,
                                              const std::string& extra = {}) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string line = what;
        if (!name.empty()) line += " " + narrow(name);
        if (!extra.empty()) line += " " + extra;
        log_.push_back(std::move(line));
        released_.wait(lock, [this] { return !held_; });
        return lock;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool elevated_ = true;
    std::map<std::wstring, Service> services_;
    std::map<std::wstring, int> ini_;
    std::vector<std::string> log_;
    int open_ = 0;
};

// Ticks the model until its listing and changes are folded in (a wall-clock guard of about
// 10 s); the events of those ticks, in order.
inline std::vector<tools::ServicesEvent> settle(tools::ServicesModel& model) {
    std::vector<tools::ServicesEvent> events;
    for (int i = 0; i < 10000; ++i) {
        for (tools::ServicesEvent& e : model.tick()) events.push_back(e);
        if (!model.listing() && model.switchesRunning() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

} // namespace testfake
