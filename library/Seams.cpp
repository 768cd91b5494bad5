/*
 * Keeps one process-wide hook in an atomic and calls it on the thread that reaches the seam.
 */
#include "library/Seams.h"

#include <atomic>

namespace {
std::atomic<SeamHook> gHook{nullptr};
} // namespace

void setSeamHook(SeamHook hook)
{
    gHook.store(hook);
}

void atSeam(Seam where, const QString& subject)
{
    if (const SeamHook hook = gHook.load(std::memory_order_relaxed))
        hook(where, subject);
}
