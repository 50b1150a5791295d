/*
 * Keeps one process-wide hook in an atomic pointer, so installing and reporting may happen on
 * different threads.
 */
#include "support/write_hook.h"

#include <atomic>

namespace writehook {
namespace {
std::atomic<Hook> current{nullptr};
} // namespace

Hook install(Hook hook) noexcept {
    return current.exchange(hook);
}

void noteWrite(const char* what) noexcept {
    if (Hook hook = current.load(std::memory_order_acquire)) hook(what);
}

} // namespace writehook
