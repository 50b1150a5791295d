// Frame pacing of the main loop: never more frames than the display refreshes, also when
// Present does not wait for the vertical blank (a driver forcing vertical sync off, Wine on a
// virtual display). Portable arithmetic on seconds of a monotonic clock; the loop does the waiting.
#pragma once

namespace pacing {

inline constexpr double kDefaultRefreshHz = 60.0;

// The refresh rate to pace at, from the display settings' frequency in hertz: 0 and 1 mean the
// hardware's default rate, which is not known, and give 60.
double refreshRate(unsigned long displayFrequency) noexcept;

// The deadlines of the frames. Frames start on a grid of one refresh interval, so waking a little
// late from a wait does not slow the rate down. The grid restarts at the last present when the
// loop fell behind by a whole interval (a slow frame, an idle pass) or when Present itself waited
// (vertical sync works, and the display paces the loop): in both cases the next frame goes at
// once, and the pacer never adds a wait to a loop that is already slow enough.
class FramePacer {
public:
    explicit FramePacer(double refreshHz = kDefaultRefreshHz) noexcept;

    void setRefreshRate(double refreshHz) noexcept;
    double interval() const noexcept { return interval_; }

    // Seconds to wait at `now` before the next frame is drawn; 0 when it is due.
    double waitBefore(double now) const noexcept;
    // A frame was presented: the Present call began at `began` and returned at `returned`.
    void presented(double began, double returned) noexcept;
    // The loop idled (hidden, minimised or occluded): the next frame is due at once.
    void idled() noexcept;

    // A Present that took at least this share of an interval waited for the display.
    static constexpr double kBlockedShare = 0.25;

private:
    double interval_;
    bool haveDeadline_ = false;
    double deadline_ = 0.0;
};

// How long the loop lets the close fade run. The fade ends in about a third of a second of drawn
// frames; when frames stop being drawn meanwhile (nothing of the window left to present to, a
// frame that returns early) it cannot end, and the close must still end the program.
class CloseDeadline {
public:
    static constexpr double kDefaultLimitSeconds = 1.0;
    explicit CloseDeadline(double limitSeconds = kDefaultLimitSeconds) noexcept : limit_(limitSeconds) {}

    // Called on every pass with whether a close has been asked for: true once it has been asked
    // for longer than the limit, measured from the first pass that saw it.
    bool passed(bool closeRequested, double now) noexcept;

private:
    double limit_;
    bool seen_ = false;
    double since_ = 0.0;
};

} // namespace pacing
