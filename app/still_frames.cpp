#include "app/still_frames.h"

namespace pacing {

bool StillFrames::due(const StillInputs& in) noexcept {
    const bool jobsChanged = in.jobsFinished != jobsSeen_;
    jobsSeen_ = in.jobsFinished;
    const bool toastsChanged = in.toastsShown != toastsSeen_;
    toastsSeen_ = in.toastsShown;
    if (in.messages || jobsChanged || toastsChanged || !haveFrame_) owed_ = kSettleFrames;
    if (in.animationsOn) return true;
    return owed_ > 0 || in.toastsShown || in.now - lastFrame_ >= kSampleSeconds;
}

void StillFrames::drawn(double now) noexcept {
    haveFrame_ = true;
    lastFrame_ = now;
    if (owed_ > 0) --owed_;
}

} // namespace pacing
