// The job service: background work with copied inputs that hands back one result record, which
// the UI thread polls once per frame without waiting. Start-up owns the process's service and
// shuts it down before the program returns, so no job outlives the stores it writes to.
//
//   jobs::Job<Result> job = service.start<Result>([input](const jobs::StopToken& stop) { ... });
//   ...each frame:  if (auto result = job.take()) { ...turn it into texts and toasts... }
//
// A job that only reads and whose result nobody needs once the program ends (a latency probe
// waiting for its echo) is started with AtExit::Abandon: shutdown does not wait for it.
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

// What shutdown does with a job still running: waits for it to end (it writes, or hands back
// something that must not be lost), or leaves it behind (it only reads; the process may end
// under it).
enum class AtExit { Finish, Abandon };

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

// Jobs run on worker threads that the service keeps for the next job once theirs has ended (a
// handful of idle ones at most), so starting a job is a hand-over, not a thread start: the
// sampling step starts two jobs every half second, and a thread start costs about 0.3 ms of the
// UI thread under Wine. A job never waits for another: with no idle worker a new one starts.
class JobService {
public:
    // Idle workers kept for the next jobs; more than this many idle ones end.
    static constexpr int maxIdleWorkers = 4;

    JobService() = default;
    JobService(const JobService&) = delete;
    JobService& operator=(const JobService&) = delete;
    // Joins what is left, and waits for the jobs shutdown left behind (they still report to this
    // service when they end); call shutdown first to bound the wait.
    ~JobService() {
        shutdown(std::chrono::milliseconds(60000));
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait_for(lock, std::chrono::milliseconds(60000), [this] {
            for (auto& worker : abandoned_)
                if (!worker->exited) return false;
            return true;
        });
    }

    // Runs work(stop) on a worker thread; `work` holds copies of its inputs and returns the one
    // result record. A job that throws hands back a value-initialised R. After shutdown nothing
    // starts: the job is finished at once with a value-initialised R.
    template <class R, class Work> Job<R> start(Work work, AtExit atExit = AtExit::Finish) {
        auto slot = std::make_shared<detail::Slot<R>>();
        auto task = std::make_shared<Task>();
        task->stop = slot->stop;
        task->atExit = atExit;
        task->run = [slot, work = std::move(work)]() mutable {
            R value{};
            try {
                value = work(static_cast<const StopToken&>(slot->stop));
            } catch (...) {}
            finish(*slot, std::move(value));
        };
        std::unique_lock<std::mutex> lock(mutex_);
        reapLocked();
        if (stopping_) {
            lock.unlock();
            finish(*slot, R{});
            return Job<R>(slot);
        }
        if (!idle_.empty()) {
            Worker* worker = idle_.back();
            idle_.pop_back();
            worker->task = std::move(task);
            worker->wake.notify_one();
            return Job<R>(slot);
        }
        auto worker = std::make_shared<Worker>();
        worker->task = task;
        try {
            worker->thread = std::thread([this, raw = worker.get()] { workerLoop(*raw); });
        } catch (...) {
            // No thread to spare: the work runs here.
            lock.unlock();
            task->run();
            return Job<R>(slot);
        }
        workers_.push_back(std::move(worker));
        return Job<R>(slot);
    }

    // Raises every running job's stop flag, refuses new jobs and waits up to `bound` for the
    // running ones to end, joining the workers; jobs started with AtExit::Abandon are not waited
    // for. True when every other job has ended. The threads of jobs still running at the bound,
    // and of the abandoned ones, are detached (the process is about to end); the service's
    // destructor still waits for the abandoned ones, which report to it when they end.
    bool shutdown(std::chrono::milliseconds bound) noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& worker : workers_) {
            if (worker->task) worker->task->stop.requestStop();
            worker->wake.notify_one();
        }
        idle_.clear();
        const bool allEnded = ended_.wait_for(lock, bound, [this] {
            for (auto& worker : workers_)
                if (!worker->exited && !(worker->task && worker->task->atExit == AtExit::Abandon))
                    return false;
            return true;
        });
        std::vector<std::shared_ptr<Worker>> workers = std::move(workers_);
        workers_.clear();
        for (auto& worker : workers)
            if (!worker->exited) abandoned_.push_back(worker);
        lock.unlock();
        for (auto& worker : workers) {
            if (!worker->thread.joinable()) continue;
            if (worker->exited)
                worker->thread.join();
            else
                worker->thread.detach(); // it holds its own reference to the worker
        }
        return allEnded;
    }

    // Jobs started and not yet ended.
    int runningCount() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (auto& worker : workers_)
            if (worker->task) ++n;
        return n;
    }
    // Jobs run to their end on a worker so far: a change tells the UI that a result may be
    // waiting to be folded in.
    unsigned long finishedCount() const noexcept { return finished_.load(std::memory_order_acquire); }
    bool stopping() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

private:
    struct Task {
        std::function<void()> run;
        StopToken stop;
        AtExit atExit = AtExit::Finish;
    };
    // One worker thread; every field but `thread` under mutex_.
    struct Worker {
        std::thread thread;
        std::shared_ptr<Task> task; // the job it runs or is handed; null while idle
        std::condition_variable wake;
        bool exited = false;
    };

    void workerLoop(Worker& worker) noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        // The detached case of shutdown: the loop may outlive the service's list.
        std::shared_ptr<Worker> self;
        for (auto& w : workers_)
            if (w.get() == &worker) self = w;
        for (;;) {
            if (worker.task) {
                std::shared_ptr<Task> task = worker.task;
                lock.unlock();
                task->run();
                finished_.fetch_add(1, std::memory_order_release);
                lock.lock();
                worker.task.reset();
                ended_.notify_all();
            }
            if (stopping_ || static_cast<int>(idle_.size()) >= maxIdleWorkers) break;
            idle_.push_back(&worker);
            worker.wake.wait(lock, [&] { return worker.task || stopping_; });
            if (!worker.task) break;
        }
        worker.exited = true;
        ended_.notify_all();
    }

    template <class R> static void finish(detail::Slot<R>& slot, R value) {
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.result = std::move(value);
        }
        slot.done.store(true, std::memory_order_release);
    }

    // Joins the workers that have ended (their join does not wait).
    void reapLocked() noexcept {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->exited) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ended_; // a job or a worker ended
    std::vector<std::shared_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;                      // waiting for a job, most recently idle last
    std::vector<std::shared_ptr<Worker>> abandoned_; // still running when shutdown returned
    bool stopping_ = false;
    std::atomic<unsigned long> finished_{0};

    template <class R> friend Job<R> finishedJob(R result);
};

template <class R> Job<R> finishedJob(R result) {
    auto slot = std::make_shared<detail::Slot<R>>();
    JobService::finish(*slot, std::move(result));
    return Job<R>(slot);
}

} // namespace jobs
