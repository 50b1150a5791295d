/*
 * Runs StillFrames against a simulated clock and checks on which poll ticks it asks for a frame.
 * framesDrawn turns a list of timed events into the StillInputs of each pass, asks due, and
 * reports a granted frame back through drawn with the same time, so later answers depend on the
 * frames already drawn. ticks then turns those times into whole tick numbers that the tests can
 * compare exactly.
 */
#include "app/still_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pacing::StillFrames;
using pacing::StillInputs;

// A simulated loop that wakes every poll interval for `seconds`, with the given events at their
// times; returns the times at which frames were drawn.
struct Event {
    // Seconds from the start; a list must be in ascending order, because framesDrawn looks only at
    // the next event.
    double at;
    enum Kind { Message, JobFinished, ToastOn, ToastOff, AnimationsOn, AnimationsOff } kind;
};

std::vector<double> framesDrawn(bool animationsOn, const std::vector<Event>& events, double seconds) {
    StillFrames still;
    StillInputs in;
    in.animationsOn = animationsOn;
    std::vector<double> drawn;
    size_t next = 0;
    // The time is computed from the tick number instead of being summed, so rounding errors do not
    // build up.
    for (int tick = 0;; ++tick) {
        const double now = tick * StillFrames::kPollSeconds;
        if (now > seconds + 1e-9) break;
        in.now = now;
        // A message lasts for one pass, while toasts, animations and the job count keep their
        // values.
        in.messages = false;
        // Takes every event that is due: jobs at 0.31 and 0.33 s both land on tick 7 (0.35 s).
        while (next < events.size() && events[next].at <= now + 1e-9) {
            switch (events[next].kind) {
            case Event::Message:
                in.messages = true;
                break;
            case Event::JobFinished:
                ++in.jobsFinished;
                break;
            case Event::ToastOn:
                in.toastsShown = true;
                break;
            case Event::ToastOff:
                in.toastsShown = false;
                break;
            case Event::AnimationsOn:
                in.animationsOn = true, in.messages = true;
                break;
            case Event::AnimationsOff:
                in.animationsOn = false, in.messages = true;
                break;
            }
            ++next;
        }
        if (still.due(in)) {
            still.drawn(now);
            drawn.push_back(now);
        }
    }
    return drawn;
}

// Frames as poll ticks (times / poll interval, rounded), for readable expectations.
std::vector<int> ticks(const std::vector<double>& times) {
    std::vector<int> out;
    // The cast truncates, so without the added half a quotient just below 3 would become tick 2.
    for (double t : times) out.push_back(static_cast<int>(t / StillFrames::kPollSeconds + 0.5));
    return out;
}

// Both ends count: ticks 0 to 20 make 21 frames.
TEST(StillFrames, WithTheAnimationsOnEveryPassDraws) {
    EXPECT_EQ(framesDrawn(true, {}, 1.0).size(), 21u);
}

TEST(StillFrames, AStillWindowDrawsOnlyForAChangeAndForTheSamplingStep) {
    struct Case {
        std::string name;
        std::vector<Event> events;
        std::vector<int> frames; // poll ticks of 50 ms over 2 s
    };
    const std::vector<Case> cases = {
        // The first frames, then one per sampling step (every 10 ticks after the last frame).
        {"nothing happens", {}, {0, 1, 2, 12, 22, 32}},
        {"a message settles over three frames", {{0.7, Event::Message}}, {0, 1, 2, 12, 14, 15, 16, 26, 36}},
        {"a finished job draws one frame", {{0.3, Event::JobFinished}}, {0, 1, 2, 6, 16, 26, 36}},
        {"two jobs finishing between two looks draw one frame",
         {{0.31, Event::JobFinished}, {0.33, Event::JobFinished}},
         {0, 1, 2, 7, 17, 27, 37}},
        {"a toast draws every pass while it shows, and settles once it has gone",
         {{1.0, Event::ToastOn}, {1.2, Event::ToastOff}},
         {0, 1, 2, 12, 20, 21, 22, 23, 24, 25, 26, 36}},
        {"animations switched on mid-way draw every pass from then on",
         {{1.5, Event::AnimationsOn}},
         {0, 1, 2, 12, 22, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks(framesDrawn(false, c.events, 2.0)), c.frames) << c.name;
}

// The switch at 0.5 s is tick 10, which also carries a message: frames 10, 11 and 12 settle, then
// sampling follows ten ticks apart.
TEST(StillFrames, SwitchingTheAnimationsOffStopsTheFramesAfterTheSettling) {
    const std::vector<int> frames = ticks(framesDrawn(true, {{0.5, Event::AnimationsOff}}, 2.0));
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22, 32};
    EXPECT_EQ(frames, expected);
}

} // namespace
