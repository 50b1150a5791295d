#include "app/frame_pacing.h"

namespace pacing {

double refreshRate(unsigned long displayFrequency) noexcept {
    return displayFrequency <= 1 ? kDefaultRefreshHz : static_cast<double>(displayFrequency);
}

FramePacer::FramePacer(double refreshHz) noexcept : interval_(1.0 / kDefaultRefreshHz) {
    setRefreshRate(refreshHz);
}

void FramePacer::setRefreshRate(double refreshHz) noexcept {
    interval_ = 1.0 / (refreshHz > 1.0 ? refreshHz : kDefaultRefreshHz);
}

double FramePacer::waitBefore(double now) const noexcept {
    if (!haveDeadline_ || now >= deadline_) return 0.0;
    return deadline_ - now;
}

void FramePacer::presented(double began, double returned) noexcept {
    const bool displayWaited = returned - began >= interval_ * kBlockedShare;
    const bool fellBehind = !haveDeadline_ || returned >= deadline_ + interval_;
    deadline_ = displayWaited || fellBehind ? returned : deadline_ + interval_;
    haveDeadline_ = true;
}

void FramePacer::idled() noexcept {
    haveDeadline_ = false;
}

bool CloseDeadline::passed(bool closeRequested, double now) noexcept {
    if (!closeRequested) return false;
    if (!seen_) {
        seen_ = true;
        since_ = now;
    }
    return now - since_ > limit_;
}

} // namespace pacing
