#include "cli/batch/descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace brevora::cli {

std::uint64_t raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unbounded hard limit is refused for open files (the kernel's own bound,
        // nr_open, holds): the soft one then stays.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

int jobs_within(int jobs, std::uint64_t limit) {
    const std::uint64_t usable = limit > kReservedDescriptors ? limit - kReservedDescriptors : 0;
    const std::uint64_t fit = usable / kDescriptorsPerRequest;
    return static_cast<int>(
        std::clamp<std::uint64_t>(fit, 1, static_cast<std::uint64_t>(std::max(jobs, 1))));
}

}  // namespace brevora::cli
