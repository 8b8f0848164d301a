/*
 * Estimates how much memory one song may take: the machine's physical memory, lowered to the
 * process's soft address-space and data-segment limits and to a plain numeric control-group
 * memory.max, then halved.
 */
#include "model/song_budget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace tamsel {

std::uint64_t SongBudget::MachineLimit() noexcept
{
    // Starts unbounded, so a failed sysconf leaves only the limits to narrow it; when none applies
    // either, half the largest 64-bit value comes back.
    std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
        }
    }
    // "max" or a missing file leaves the memory as it is.
    try {
        std::ifstream groupLimit("/sys/fs/cgroup/memory.max");
        std::string value;
        if (groupLimit >> value && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
            memory = std::min<std::uint64_t>(memory, std::stoull(value));
        }
    } catch (...) {
        // No control-group limit to honour.
    }
    return memory / 2;
}

}  // namespace tamsel
