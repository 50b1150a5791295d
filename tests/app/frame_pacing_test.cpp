#include "app/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using pacing::FramePacer;

TEST(FramePacing, RefreshRateFromTheDisplayFrequency) {
    struct Case {
        unsigned long frequency;
        double hz;
    };
    const Case cases[] = {{0, 60}, {1, 60}, {59, 59}, {60, 60}, {75, 75}, {144, 144}, {240, 240}};
    for (const Case& c : cases) EXPECT_EQ(pacing::refreshRate(c.frequency), c.hz) << c.frequency;
    FramePacer pacer(0.5); // nonsense given straight to the pacer falls back to 60 too
    EXPECT_DOUBLE_EQ(pacer.interval(), 1.0 / 60);
}

// A simulated main loop: wait as the pacer says (waking `overshoot` late), draw for `work`
// seconds, then Present, which returns at presentEnd(time it was called). Returns the times at
// which the presents returned, over `seconds` of simulated time.
struct Loop {
    double work = 0.001;
    double overshoot = 0.0;
    std::function<double(double)> presentEnd = [](double t) { return t + 0.0002; };
    std::function<void(FramePacer&, double)> beforeFrame = [](FramePacer&, double) {};

    std::vector<double> run(FramePacer& pacer, double seconds, std::vector<double>* waits = nullptr) const {
        std::vector<double> presents;
        double now = 0;
        while (now < seconds) {
            beforeFrame(pacer, now);
            const double wait = pacer.waitBefore(now);
            if (waits) waits->push_back(wait);
            if (wait > 0) now += wait + overshoot;
            now += work;
            const double began = now;
            now = presentEnd(now);
            pacer.presented(began, now);
            presents.push_back(now);
        }
        return presents;
    }
};

int countWithin(const std::vector<double>& times, double from, double to) {
    int n = 0;
    for (double t : times) n += t >= from && t < to ? 1 : 0;
    return n;
}

TEST(FramePacing, PresentThatDoesNotWaitIsHeldToTheRefreshRate) {
    for (const double hz : {60.0, 144.0, 30.0}) {
        SCOPED_TRACE(hz);
        FramePacer pacer(hz);
        const std::vector<double> presents = Loop{}.run(pacer, 10.0);
        // Without the pacer this loop would present about 830 times a second.
        EXPECT_NEAR(countWithin(presents, 1.0, 9.0), 8 * hz, 1.0);
        // One frame per interval, evenly: no two presents closer than the interval (after the first
        // two, which start the grid).
        for (std::size_t i = 3; i < presents.size(); ++i)
            ASSERT_GE(presents[i] - presents[i - 1], 1.0 / hz - 1e-9) << i;
    }
}

TEST(FramePacing, LateWakeUpsDoNotLowerTheRate) {
    Loop loop;
    loop.overshoot = 0.002; // every wait ends 2 ms late
    FramePacer pacer(60);
    const std::vector<double> presents = loop.run(pacer, 10.0);
    EXPECT_NEAR(countWithin(presents, 1.0, 9.0), 8 * 60, 1.0);
}

TEST(FramePacing, WorkingVerticalSyncIsNeverSlowedDown) {
    // Present waits for the next vertical blank of a 59.94 Hz display that the settings report
    // as 59 Hz, and with a frame that takes most of an interval: every blank still gets a frame.
    for (const double work : {0.001, 0.012}) {
        SCOPED_TRACE(work);
        Loop loop;
        loop.work = work;
        const double period = 1.0 / 59.94;
        loop.presentEnd = [period](double t) { return (std::floor(t / period) + 1) * period; };
        FramePacer pacer(pacing::refreshRate(59));
        std::vector<double> waits;
        const std::vector<double> presents = loop.run(pacer, 10.0, &waits);
        EXPECT_NEAR(countWithin(presents, 1.0, 9.0), 8 * 59.94, 1.0);
        for (std::size_t i = 1; i < presents.size(); ++i)
            ASSERT_LT(presents[i] - presents[i - 1], 1.5 * period) << "a blank without a frame at " << i;
    }
}

TEST(FramePacing, SlowFramesGetNoWait) {
    Loop loop;
    loop.work = 0.020; // 50 frames a second at best on a 60 Hz display
    FramePacer pacer(60);
    std::vector<double> waits;
    const std::vector<double> presents = loop.run(pacer, 5.0, &waits);
    for (double w : waits) ASSERT_EQ(w, 0.0);
    EXPECT_NEAR(countWithin(presents, 1.0, 5.0), 4 / (0.020 + 0.0002), 1.0); // as fast as the frames go
}

TEST(FramePacing, AfterAnIdlePassTheNextFrameGoesAtOnceAndThePaceResumes) {
    FramePacer pacer(60);
    double now = 0;
    for (int i = 0; i < 10; ++i) {
        now += pacer.waitBefore(now) + 0.001;
        pacer.presented(now, now);
    }
    const double lastPresent = now;
    EXPECT_GT(pacer.waitBefore(now), 0.0);
    // Eco mode's 50 ms sleep before drawing: the frame is late, and the one after it is paced.
    now += 0.050;
    EXPECT_EQ(pacer.waitBefore(now), 0.0);
    now += 0.001;
    pacer.presented(now, now);
    EXPECT_GT(now - lastPresent, 1.0 / 60);
    EXPECT_EQ(pacer.waitBefore(now), 0.0); // the grid restarts at the late present
    now += 0.001;
    pacer.presented(now, now);
    EXPECT_NEAR(pacer.waitBefore(now), 1.0 / 60 - 0.001, 1e-9);
    // Hidden or occluded: nothing to wait for when the window is drawn again.
    pacer.idled();
    EXPECT_EQ(pacer.waitBefore(now), 0.0);
}

// The close fade's deadline counts from the first pass that saw the close, not from the loop's
// start or an earlier pass; a loop that never saw a close never passes it.
TEST(CloseDeadline, PassesOnlyOnceACloseHasWaitedLongerThanTheLimit) {
    struct Pass {
        bool closeRequested;
        double now;
        bool passed;
    };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
    };
    const Case cases[] = {
        {"no close", {{false, 0.0, false}, {false, 5.0, false}, {false, 500.0, false}}},
        {"a fade that finishes in time", {{false, 10.0, false}, {true, 10.5, false}, {true, 10.85, false}}},
        {"counted from the first pass that saw it",
         {{false, 10.0, false},
          {true, 20.0, false},
          {true, 20.9, false},
          {true, 21.0, false},
          {true, 21.01, true}}},
        {"a stalled loop's next pass", {{true, 3.0, false}, {true, 7.0, true}, {true, 7.1, true}}},
    };
    for (const Case& c : cases) {
        pacing::CloseDeadline deadline(1.0);
        for (const Pass& p : c.passes)
            EXPECT_EQ(deadline.passed(p.closeRequested, p.now), p.passed) << c.name << " at " << p.now;
    }
    // The default gives the fade (about a third of a second) room and still ends a stuck close soon.
    pacing::CloseDeadline standard;
    EXPECT_FALSE(standard.passed(true, 0.0));
    EXPECT_FALSE(standard.passed(true, 0.6));
    EXPECT_TRUE(standard.passed(true, 1.5));
}

} // namespace
