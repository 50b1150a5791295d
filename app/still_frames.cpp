#include "app/still_frames.h"

namespace pacing {

bool StillFrames::due(const StillInputs& in) noexcept {
    const bool jobsChanged = in.jobsFinished != jobsSeen_;
    jobsSeen_ = in.jobsFinished;
    const bool toastsChanged = in.toastsShown != toastsSeen_;
    toastsSeen_ = in.toastsShown;
    // Input settles over a few frames (hover and press states follow the mouse a frame late); a
    // job's result is folded in and drawn by one.
    if (in.messages || toastsChanged || !haveFrame_) owed_ = kSettleFrames;
    if (jobsChanged && owed_ < 1) owed_ = 1;
    if (in.animationsOn) return true;
    return owed_ > 0 || in.toastsShown || in.now - lastFrame_ >= kSampleSeconds;
}

void StillFrames::drawn(double now) noexcept {
    haveFrame_ = true;
    lastFrame_ = now;
    if (owed_ > 0) --owed_;
}

} // namespace pacing
