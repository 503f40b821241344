/*
 * Starts a program as a child process whose three standard streams are pipes, with the test's
 * environment minus its proxy variables. run_cli does a whole run in one call: it forks and execs
 * the brevora-cli binary, writes the input while draining both output pipes, then waits for the
 * exit status. ChildProcess keeps the pipes across calls, so a test can write input, read lines or
 * wait for text within time limits, and then call finish, which drains both streams and reaps the
 * child. Its destructor kills a child that finish never reaped.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

// Declared here so child_environment can walk the test process's own variables.
extern char** environ;

namespace brevora::test {
namespace {

// Both ends are close-on-exec, so after dup2 onto descriptors 0 to 2 only those copies survive
// execve. Pipe has no destructor: callers close each end themselves.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        read = ends[0];
        write = ends[1];
    }
};

// The proxy variables resolve reads: a test's servers are on 127.0.0.1, and a proxy the
// test's own environment names must not stand between them and the program. A test that
// wants one adds it.
bool proxy_variable(std::string_view name) {
    for (const std::string_view proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                         "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        if (name == proxy) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // With no '=' the name is the whole entry; "HOME=/root" gives "HOME".
        const std::string name = text.substr(0, text.find('='));
        // An entry is dropped when it is a proxy variable or is named in `added`. Added pairs are
        // appended afterwards, so {"HOME", "/tmp/h"} replaces "HOME=/root" with "HOME=/tmp/h", and
        // an empty value leaves the variable set but empty.
        bool replaced = proxy_variable(name);
        for (const auto& [key, value] : added) {
            replaced = replaced || key == name;
        }
        if (!replaced) {
            all.push_back(text);
        }
    }
    for (const auto& [key, value] : added) {
        all.push_back(key + "=" + value);
    }
    return all;
}

// Reads what one stream has into `into`; at its end closes it and sets `fd` to -1. Whether
// bytes came.
bool read_into(int& fd, std::string& into) {
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // End of stream (0) and a read error (negative, EINTR included) are treated alike: the
    // descriptor is closed for good.
    if (got <= 0) {
        close(fd);
        fd = -1;
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

CliRun run_cli(const std::vector<std::string>& arguments, const std::string& input,
               const std::vector<std::pair<std::string, std::string>>& environment) {
    Pipe in;
    Pipe out;
    Pipe err;
    // The binary's path is both argv[0] and the path handed to execve.
    std::vector<std::string> argv_text{BREVORA_CLI_PROGRAM};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into argv_text's strings, which stay alive and unchanged until execve
    // copies them in the child.
    for (std::string& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment(environment);
    std::vector<char*> envp;
    for (std::string& text : env_text) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // In the child, after execve the close-on-exec originals are gone and only the standard
        // streams remain. If execve fails, _exit(127) skips the parent's destructors and atexit
        // handlers, and the run reports status 127.
        dup2(in.read, STDIN_FILENO);
        dup2(out.write, STDOUT_FILENO);
        dup2(err.write, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent drops the child's ends so that each read pipe reaches end of file once the child
    // closes its copies; with these still open, poll would never report a hang-up.
    close(in.read);
    close(out.write);
    close(err.write);
    // Writing input to a child that has already exited then fails with EPIPE instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);

    CliRun run;
    std::size_t written = 0;
    int to_child = in.write;
    // With no input the child sees end of input at once. A negative descriptor in a pollfd is
    // ignored by poll.
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    std::array<pollfd, 3> fds{
        {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {to_child, POLLOUT, 0}}};
    // Input is written between reads, so a child that fills its output pipe while input is still
    // pending cannot block both sides.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // Any poll failure, EINTR included, ends the loop; output not yet read is then left out of
        // the result.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            break;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            // A writer that has closed may show only POLLHUP; the read then returns 0 and the
            // stream is closed.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[65536];
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                } else {
                    (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
                }
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // Writes may be partial. With 100 KiB of input and a pipe that takes 64 KiB, the next
            // round writes from offset 65536.
            const ssize_t put = write(fds[2].fd, input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            // A failed write, such as EPIPE after the child exits, ends the input for good.
            if (put <= 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    // Input is still open here when both outputs ended first.
    if (fds[2].fd >= 0) {
        close(fds[2].fd);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string cli_program() {
    return BREVORA_CLI_PROGRAM;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv_text, const ChildSetup& setup) {
    Pipe in;
    Pipe out;
    Pipe err;
    std::vector<std::string> args = argv_text;
    std::vector<char*> argv;
    for (std::string& text : args) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment(setup.environment);
    std::vector<char*> envp;
    for (std::string& text : env_text) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    int file = -1;
    if (!setup.stdout_path.empty()) {
        // Without O_CREAT the file must already exist. Standard output then goes only to the file,
        // and out_fd_ reads end of file straight away, because the parent closes its copy of the
        // pipe's write end.
        file = open(setup.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (file < 0) {
            throw std::runtime_error("cannot open " + setup.stdout_path);
        }
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(in.read, STDIN_FILENO);
        dup2(file >= 0 ? file : out.write, STDOUT_FILENO);
        dup2(err.write, STDERR_FILENO);
        // An ignored signal stays ignored across execve, so this sets the disposition the program
        // starts with. SIG_DFL is needed because fork copies the parent's SIG_IGN.
        signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (file >= 0) {
        close(file);
    }
    close(in.read);
    close(out.write);
    close(err.write);
    signal(SIGPIPE, SIG_IGN);
    in_ = in.write;
    out_fd_ = out.read;
    err_fd_ = err.read;
}

// Input is closed first, then the output pipes. Only a child that finish has not reaped (pid_ > 0)
// is killed and reaped.
ChildProcess::~ChildProcess() {
    close_input();
    for (int fd : {out_fd_, err_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::write_input(std::string_view bytes) {
    // Keeps writing until every byte is taken, retrying after EINTR; a zero write or any other
    // error drops the rest without notice.
    const int fd = in_.load();
    while (!bytes.empty() && fd >= 0) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put <= 0) {
            if (put < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void ChildProcess::close_input() {
    // The exchange lets only one caller see the open descriptor, so it is closed once even when
    // two threads call this.
    const int fd = in_.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

// Reads what standard output and standard error have, waiting at most `limit` for the
// first bytes of standard output; false when the output has ended or nothing came.
bool ChildProcess::read_some(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out_fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        std::array<pollfd, 2> fds{{{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
        // A timeout or a poll error loops back to the deadline check.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) {
            continue;
        }
        // Once standard error has ended its fd is -1, which poll skips with revents 0.
        if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            read_into(err_fd_, err_);
        }
        // Returns after a single read of standard output: true when bytes were appended, false at
        // its end.
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            return read_into(out_fd_, out_);
        }
    }
    return false;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // line_start_ indexes the first unread line in out_, which keeps everything read. With
        // out_ "a\nb", this returns "a", sets line_start_ to 2, and the next call must read more
        // to find "b"'s newline.
        const std::size_t end = out_.find('\n', line_start_);
        if (end != std::string::npos) {
            std::string line = out_.substr(line_start_, end - line_start_);
            line_start_ = end + 1;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(left)) {
            // A last line with no '\n' is never returned.
            if (out_.find('\n', line_start_) == std::string::npos) {
                return std::nullopt;
            }
        }
    }
}

bool ChildProcess::wait_for_output(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Searches all of out_, including lines read_line has already returned.
    while (out_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A false read_some while output is still open is a timeout; the loop then goes back to
        // the deadline.
        if (left.count() <= 0 || (!read_some(left) && out_fd_ < 0)) {
            return out_.find(text) != std::string::npos;
        }
    }
    return true;
}

void ChildProcess::close_output() {
    if (out_fd_ >= 0) {
        // The child's next write to standard output then gets EPIPE, or SIGPIPE unless
        // setup.ignore_sigpipe was set. finish then skips standard output.
        close(out_fd_);
        out_fd_ = -1;
    }
}

CliRun ChildProcess::finish(bool close_input_first) {
    if (close_input_first) {
        close_input();
    }
    while (out_fd_ >= 0) {
        // Hour-long waits in a loop make this read until end of output.
        read_some(std::chrono::hours(1));
    }
    while (err_fd_ >= 0) {
        // Blocking reads, ending only when every holder of the child's standard error has closed
        // it.
        read_into(err_fd_, err_);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor does not kill a reused process id.
    pid_ = -1;
    return CliRun{out_, err_, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final '\n' yields no empty last line: "a\n\nb" gives "a", "", "b"; "\n" gives one empty
    // line; "" gives none.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace brevora::test
