/*
 * Derives the row budget from physical memory and the process's address-space and data limits,
 * taking the smallest known one and halving it.
 */
#include "db/memorybudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {

std::size_t limitOf(int resource)
{
    struct rlimit limit = {};
    // An unlimited or unreadable limit becomes 0, which the rule below treats as no limit.
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return std::size_t(limit.rlim_cur);
}

} // namespace

std::size_t rowMemoryBudget(std::size_t physicalMemory, std::size_t addressSpaceLimit, std::size_t dataLimit)
{
    std::size_t most = std::numeric_limits<std::size_t>::max();
    for (const std::size_t limit : { physicalMemory, addressSpaceLimit, dataLimit }) {
        if (limit > 0)
            most = std::min(most, limit);
    }
    // Halving 8 GiB of memory under a 2 GiB data limit gives 1 GiB; if all three are 0, half of
    // SIZE_MAX comes back.
    return most / 2;
}

std::size_t rowMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t physical = pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
    return rowMemoryBudget(physical, limitOf(RLIMIT_AS), limitOf(RLIMIT_DATA));
}
