/*
 * One relaxed atomic counter serves all lists; it orders no other memory.
 */
#include "library/TagList.h"

#include <atomic>

namespace {
std::atomic<uint64_t> changes{0};
}

uint64_t TagList::changeCount()
{
    return changes.load(std::memory_order_relaxed);
}

void TagList::changed()
{
    changes.fetch_add(1, std::memory_order_relaxed);
}
