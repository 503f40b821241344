#include "cli/output/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/output/standard_output.h"

namespace brevora::cli {
namespace {

bool closed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

void open_null(int descriptor, int flags) {
    // The lowest free number: the one wanted when the lower ones are open.
    const int opened = open("/dev/null", flags);
    if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
}

}  // namespace

void open_closed_standard_descriptors() {
    if (closed(STDIN_FILENO)) {
        open_null(STDIN_FILENO, O_RDONLY);
    }
    if (closed(STDOUT_FILENO)) {
        // Read-only: any write that still reaches it fails instead of vanishing.
        open_null(STDOUT_FILENO, O_RDONLY);
        refuse_output(EBADF);
    }
    if (closed(STDERR_FILENO)) {
        open_null(STDERR_FILENO, O_WRONLY);
    }
}

}  // namespace brevora::cli
