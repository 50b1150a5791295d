// With the system's animations off nothing on screen moves by itself, so the main loop draws a
// frame only when something changed: a window message (input, a change of the system's settings),
// a finished job whose result a model folds in, a sampling step falling due, or a toast on
// screen. A few frames follow input and toasts, so that hover and press states settle; one frame
// follows a job's result. Portable bookkeeping; the loop does the waiting.
#pragma once

namespace pacing {

// What the loop saw since the last frame.
struct StillInputs {
    bool animationsOn = true;       // the system's animation setting
    bool messages = false;          // window messages were dispatched
    unsigned long jobsFinished = 0; // the job service's count of finished jobs
    bool toastsShown = false;       // toasts are on screen (they time out by themselves)
    double now = 0;                 // seconds of a monotonic clock
};

class StillFrames {
public:
    // Frames drawn after input or a change of the toasts.
    static constexpr int kSettleFrames = 3;
    // The sampling step's period: a still window draws at least this often.
    static constexpr double kSampleSeconds = 0.5;
    // How long the loop waits for a message before it looks at the jobs again.
    static constexpr double kPollSeconds = 0.05;

    // Whether a frame is drawn now; always with the animations on.
    bool due(const StillInputs& in) noexcept;
    // A frame was drawn at `now`.
    void drawn(double now) noexcept;

private:
    bool haveFrame_ = false;
    double lastFrame_ = 0;
    unsigned long jobsSeen_ = 0;
    bool toastsSeen_ = false;
    int owed_ = 0;
};

} // namespace pacing
