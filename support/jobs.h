// The job service: background work with copied inputs that hands back one result record, which
// the UI thread polls once per frame without waiting. Start-up owns the process's service and
// shuts it down before the program returns, so no job outlives the stores it writes to.
//
//   jobs::Job<Result> job = service.start<Result>([input](const jobs::StopToken& stop) { ... });
//   ...each frame:  if (auto result = job.take()) { ...turn it into texts and toasts... }
//
// Portable (std::thread); built for Windows and natively.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace jobs {

// What a running job tests between its steps: raised by shutdown or by the job's holder.
class StopToken {
public:
    StopToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    bool stopRequested() const noexcept { return flag_->load(std::memory_order_relaxed); }
    void requestStop() const noexcept { flag_->store(true, std::memory_order_relaxed); }
    // The flag itself, for walkers that take a plain atomic.
    const std::atomic<bool>& flag() const noexcept { return *flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

namespace detail {
template <class R> struct Slot {
    std::mutex mutex; // held only to store or take the result, never across the work
    std::optional<R> result;
    std::atomic<bool> done{false};
    StopToken stop;
};
} // namespace detail

// The holder's side of one job (UI thread). Empty when default-constructed or once taken.
template <class R> class Job {
public:
    Job() = default;
    // A job was started and its result not yet taken.
    bool valid() const noexcept { return slot_ != nullptr; }
    // The job has finished (take() will not be empty).
    bool ready() const noexcept { return slot_ && slot_->done.load(std::memory_order_acquire); }
    // The result once the job has finished (the holder becomes empty); nothing while it runs.
    // Never waits.
    std::optional<R> take() noexcept {
        if (!ready()) return std::nullopt;
        std::optional<R> out;
        {
            std::lock_guard<std::mutex> lock(slot_->mutex);
            out = std::move(slot_->result);
        }
        slot_.reset();
        return out;
    }
    // Asks the job to stop early; its result still arrives.
    void requestStop() const noexcept {
        if (slot_) slot_->stop.requestStop();
    }
    // Forgets the job without its result (it runs on to its end).
    void reset() noexcept { slot_.reset(); }

private:
    friend class JobService;
    template <class T> friend Job<T> finishedJob(T result);
    explicit Job(std::shared_ptr<detail::Slot<R>> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<detail::Slot<R>> slot_;
};

// A job that is already finished with `result` (tests, and work that needs no thread).
template <class R> Job<R> finishedJob(R result);

class JobService {
public:
    JobService() = default;
    JobService(const JobService&) = delete;
    JobService& operator=(const JobService&) = delete;
    // Joins what is left; call shutdown first to bound the wait.
    ~JobService() { shutdown(std::chrono::milliseconds(60000)); }

    // Runs work(stop) on its own thread; `work` holds copies of its inputs and returns the one
    // result record. A job that throws hands back a value-initialised R. After shutdown nothing
    // starts: the job is finished at once with a value-initialised R.
    template <class R, class Work> Job<R> start(Work work) {
        auto slot = std::make_shared<detail::Slot<R>>();
        std::unique_lock<std::mutex> lock(mutex_);
        reapLocked();
        if (stopping_) {
            finish(*slot, R{});
            return Job<R>(slot);
        }
        auto entry = std::make_shared<Entry>();
        entry->stop = slot->stop;
        try {
            entry->thread = std::thread([this, slot, entry, work = std::move(work)]() mutable {
                R value{};
                try {
                    value = work(static_cast<const StopToken&>(slot->stop));
                } catch (...) {}
                finish(*slot, std::move(value));
                std::lock_guard<std::mutex> guard(mutex_);
                entry->finished = true;
                idle_.notify_all();
            });
        } catch (...) {
            // No thread to spare: the work runs here.
            lock.unlock();
            R value{};
            try {
                value = work(static_cast<const StopToken&>(slot->stop));
            } catch (...) {}
            finish(*slot, std::move(value));
            return Job<R>(slot);
        }
        entries_.push_back(std::move(entry));
        return Job<R>(slot);
    }

    // Raises every running job's stop flag, refuses new jobs and waits up to `bound` for the
    // running ones to end, joining them. True when every job has ended; the threads of jobs still
    // running at the bound are detached (the process is about to end).
    bool shutdown(std::chrono::milliseconds bound) noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& entry : entries_) entry->stop.requestStop();
        const bool allEnded = idle_.wait_for(lock, bound, [this] {
            for (auto& entry : entries_)
                if (!entry->finished) return false;
            return true;
        });
        std::vector<std::shared_ptr<Entry>> entries = std::move(entries_);
        entries_.clear();
        lock.unlock();
        for (auto& entry : entries) {
            if (!entry->thread.joinable()) continue;
            if (entry->finished)
                entry->thread.join();
            else
                entry->thread.detach();
        }
        return allEnded;
    }

    // Jobs started and not yet ended.
    int runningCount() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (auto& entry : entries_)
            if (!entry->finished) ++n;
        return n;
    }
    bool stopping() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

private:
    struct Entry {
        std::thread thread;
        StopToken stop;
        bool finished = false; // under mutex_
    };

    template <class R> static void finish(detail::Slot<R>& slot, R value) {
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.result = std::move(value);
        }
        slot.done.store(true, std::memory_order_release);
    }

    // Joins the threads of jobs that have ended (their join does not wait).
    void reapLocked() noexcept {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if ((*it)->finished) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<Entry>> entries_;
    bool stopping_ = false;

    template <class R> friend Job<R> finishedJob(R result);
};

template <class R> Job<R> finishedJob(R result) {
    auto slot = std::make_shared<detail::Slot<R>>();
    JobService::finish(*slot, std::move(result));
    return Job<R>(slot);
}

} // namespace jobs
