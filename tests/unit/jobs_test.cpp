#include "support/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

template <class R> std::optional<R> waitFor(jobs::Job<R>& job) {
    for (int i = 0; i < 2000 && !job.ready(); ++i) std::this_thread::sleep_for(1ms);
    return job.take();
}

TEST(JobService, HandsBackOneResultFromCopiedInputs) {
    jobs::JobService service;
    std::string input = "abc";
    jobs::Job<std::string> job =
        service.start<std::string>([copy = input](const jobs::StopToken&) { return copy + "!"; });
    input = "changed"; // the job owns its copy
    EXPECT_TRUE(job.valid());
    const std::optional<std::string> result = waitFor(job);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "abc!");
    EXPECT_FALSE(job.valid());            // taken once
    EXPECT_FALSE(job.take().has_value()); // and only once
}

TEST(JobService, TakeNeverWaitsForARunningJob) {
    jobs::JobService service;
    std::atomic<bool> release{false};
    jobs::Job<int> job = service.start<int>([&](const jobs::StopToken&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return 7;
    });
    EXPECT_FALSE(job.ready());
    EXPECT_FALSE(job.take().has_value());
    EXPECT_TRUE(job.valid()); // still held
    EXPECT_EQ(service.runningCount(), 1);
    release = true;
    EXPECT_EQ(waitFor(job).value_or(-1), 7);
}

TEST(JobService, AThrowingJobGivesAValueInitialisedResult) {
    jobs::JobService service;
    jobs::Job<int> job =
        service.start<int>([](const jobs::StopToken&) -> int { throw std::runtime_error("x"); });
    EXPECT_EQ(waitFor(job).value_or(-1), 0);
}

TEST(JobService, ShutdownRaisesStopFlagsJoinsAndRefusesNewJobs) {
    jobs::JobService service;
    std::atomic<int> steps{0};
    jobs::Job<int> job = service.start<int>([&](const jobs::StopToken& stop) {
        while (!stop.stopRequested()) {
            ++steps;
            std::this_thread::sleep_for(1ms);
        }
        return 42;
    });
    while (steps == 0) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(service.shutdown(5000ms));
    EXPECT_EQ(service.runningCount(), 0);
    ASSERT_TRUE(job.ready()); // ended before shutdown returned
    EXPECT_EQ(job.take().value_or(-1), 42);

    bool ran = false;
    jobs::Job<int> late = service.start<int>([&](const jobs::StopToken&) {
        ran = true;
        return 5;
    });
    ASSERT_TRUE(late.ready());
    EXPECT_EQ(late.take().value_or(-1), 0);
    EXPECT_FALSE(ran);
}

TEST(JobService, ShutdownReportsAJobThatIgnoresItsStopFlag) {
    auto service = std::make_unique<jobs::JobService>();
    std::atomic<bool> release{false};
    jobs::Job<int> job = service->start<int>([&](const jobs::StopToken&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    });
    EXPECT_FALSE(service->shutdown(50ms));
    release = true;
    EXPECT_EQ(waitFor(job).value_or(-1), 1);
}

TEST(JobService, ShutdownLeavesAnAbandonableJobBehindAndStillWaitsForTheOthers) {
    auto service = std::make_unique<jobs::JobService>();
    std::atomic<bool> release{false};
    std::atomic<bool> probing{false};
    // Like a probe waiting for its echo: it does not look at its stop flag.
    jobs::Job<int> probe = service->start<int>(
        [&](const jobs::StopToken&) {
            probing = true;
            while (!release) std::this_thread::sleep_for(1ms);
            return 9;
        },
        jobs::AtExit::Abandon);
    std::atomic<bool> writing{false};
    jobs::Job<int> writer = service->start<int>([&](const jobs::StopToken& stop) {
        writing = true;
        while (!stop.stopRequested()) std::this_thread::sleep_for(1ms);
        return 42;
    });
    while (!probing || !writing) std::this_thread::sleep_for(1ms);

    EXPECT_TRUE(service->shutdown(2000ms));
    ASSERT_TRUE(writer.ready()); // the job that finishes was waited for
    EXPECT_EQ(writer.take().value_or(-1), 42);
    EXPECT_FALSE(probe.ready()); // the abandoned one still runs
    EXPECT_EQ(service->runningCount(), 0);

    release = true;
    EXPECT_EQ(waitFor(probe).value_or(-1), 9); // it still hands back its result
}

TEST(JobService, TheServiceOutlivesAJobShutdownLeftBehind) {
    auto service = std::make_unique<jobs::JobService>();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    jobs::Job<int> probe = service->start<int>(
        [&](const jobs::StopToken&) {
            started = true;
            while (!release) std::this_thread::sleep_for(1ms);
            return 3;
        },
        jobs::AtExit::Abandon);
    while (!started) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(service->shutdown(2000ms));
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    service.reset(); // waits for the job, which reports to the service when it ends
    EXPECT_TRUE(probe.ready());
    EXPECT_EQ(probe.take().value_or(-1), 3);
    releaser.join();
}

TEST(JobService, HolderCanAskOneJobToStop) {
    jobs::JobService service;
    std::atomic<bool> started{false};
    jobs::Job<int> job = service.start<int>([&](const jobs::StopToken& stop) {
        int n = 0;
        while (!stop.stopRequested()) {
            ++n;
            started = true;
            std::this_thread::sleep_for(1ms);
        }
        return n > 0 ? 1 : 2;
    });
    while (!started) std::this_thread::sleep_for(1ms);
    job.requestStop();
    EXPECT_EQ(waitFor(job).value_or(-1), 1);
}

TEST(JobService, FinishedJobIsReadyAtOnce) {
    jobs::Job<int> job = jobs::finishedJob(9);
    EXPECT_TRUE(job.ready());
    EXPECT_EQ(job.take().value_or(-1), 9);
}

// A worker whose job has ended takes the next job: starting it hands the work over instead of
// starting a thread (the second job finds the first one's mark on its thread).
thread_local int jobsOnThisThread = 0;

TEST(JobService, AnEndedJobsWorkerRunsTheNextJob) {
    jobs::JobService service;
    jobs::Job<int> first = service.start<int>([](const jobs::StopToken&) { return ++jobsOnThisThread; });
    ASSERT_EQ(waitFor(first).value_or(-1), 1);
    // The worker goes back to waiting just after the result is handed back.
    for (int i = 0; i < 2000 && service.runningCount() > 0; ++i) std::this_thread::sleep_for(1ms);
    jobs::Job<int> second = service.start<int>([](const jobs::StopToken&) { return ++jobsOnThisThread; });
    EXPECT_EQ(waitFor(second).value_or(-1), 2);
}

// Reused workers never make a job wait for another one: while one job blocks, each new job gets
// a worker of its own, and a job is never run on the thread that started it.
TEST(JobService, ABlockedJobNeverHoldsUpTheNextOnes) {
    jobs::JobService service;
    std::atomic<bool> release{false};
    jobs::Job<int> blocked = service.start<int>([&](const jobs::StopToken&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    });
    for (int round = 0; round < 20; ++round) {
        jobs::Job<std::thread::id> quick =
            service.start<std::thread::id>([](const jobs::StopToken&) { return std::this_thread::get_id(); });
        const std::optional<std::thread::id> ran = waitFor(quick);
        ASSERT_TRUE(ran.has_value()) << "round " << round;
        EXPECT_NE(*ran, std::this_thread::get_id());
    }
    EXPECT_FALSE(blocked.ready());
    release = true;
    EXPECT_EQ(waitFor(blocked).value_or(-1), 1);
    EXPECT_TRUE(service.shutdown(5000ms));
}

// Many jobs at once, more than the idle workers kept: every one hands back its own result, and
// shutdown afterwards ends every worker.
TEST(JobService, ManyJobsAtOnceEachHandBackTheirResult) {
    jobs::JobService service;
    std::vector<jobs::Job<int>> started;
    for (int i = 0; i < 3 * jobs::JobService::maxIdleWorkers; ++i)
        started.push_back(service.start<int>([i](const jobs::StopToken&) {
            std::this_thread::sleep_for(2ms);
            return i * i;
        }));
    for (int i = 0; i < static_cast<int>(started.size()); ++i)
        EXPECT_EQ(waitFor(started[static_cast<std::size_t>(i)]).value_or(-1), i * i);
    EXPECT_TRUE(service.shutdown(5000ms));
    EXPECT_EQ(service.runningCount(), 0);
}

} // namespace
