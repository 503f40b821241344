/*
 * Keeps the errno of the first failed standard-output write. Once it is set, every write and flush
 * returns false without touching stdout, and finish_output turns it into kExitWriteError.
 */
#include "cli/output/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/output/exit_status.h"
#include "cli/output/messages.h"

namespace brevora::cli {
namespace {

int first_error = 0;  // errno of the first failed write; 0 while none failed

bool failed(int error) {
    if (first_error == 0) {
        // A failure that left errno at 0 is stored as EIO, so first_error stays nonzero.
        first_error = error == 0 ? EIO : error;
    }
    return false;
}

}  // namespace

void refuse_output(int error) {
    failed(error);
}

bool write_output(std::string_view bytes) {
    if (first_error != 0) {
        return false;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        return failed(errno);
    }
    return true;
}

bool flush_output() {
    if (first_error != 0) {
        return false;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return failed(errno);
    }
    return true;
}

int finish_output(int status) {
    flush_output();
    if (first_error == 0) {
        return status;
    }
    // EPIPE (the reader went away) gets no message but still returns kExitWriteError.
    if (first_error != EPIPE) {
        tell(std::string("write error: ") + std::strerror(first_error));
    }
    return kExitWriteError;
}

}  // namespace brevora::cli
