// The real brevora-cli on a terminal, run under script(1) so that standard output and
// standard error are one pseudo-terminal: the screen it leaves, read as a terminal would.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/skip.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;
constexpr const char* kScript = "/usr/bin/script";

// The lines a terminal shows for these bytes: "\r" goes back to the line's start, "\n" one
// line down, "ESC [ K" erases to the end of the line, anything else is written over what is
// there. Another escape sequence stays as text, so that none passes unseen. Trailing spaces
// are dropped, as a screen shows none.
std::vector<std::string> screen_of(std::string_view bytes) {
    std::vector<std::string> lines(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (++row == lines.size()) {
                lines.emplace_back();
            }
        } else if (bytes.substr(i).starts_with("\033[K")) {
            lines[row].resize(std::min(lines[row].size(), column));
            i += 2;
        } else {
            std::string& line = lines[row];
            if (line.size() < column + 1) {
                line.resize(column + 1, ' ');
            }
            line[column++] = c;
        }
    }
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

TEST(ScreenOfTest, ReadsBytesAsATerminalShowsThem) {
    EXPECT_EQ(screen_of("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(screen_of("status\r\033[Kx\r\n"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(screen_of("status\rx\r\n"), (std::vector<std::string>{"xtatus"}));
    EXPECT_EQ(screen_of("status\r      \rx\r\n"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(screen_of("a\033[2Jb"), (std::vector<std::string>{"a\033[2Jb"}));
}

class TerminalProcessTest : public testing::Test {
protected:
    TerminalProcessTest() {
        server.route("*", [this](const Request& request, Connection& connection) {
            if (request.path == "/slow") {
                const auto deadline = std::chrono::steady_clock::now() + kPatience;
                while (!released && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(5ms);
                }
            }
            connection.respond("302 Found", "Location: /to" + request.path + "\r\n");
        });
    }

    void SetUp() override {
        if (access(kScript, X_OK) != 0) {
            BREVORA_SKIP() << "needs " << kScript;
        }
    }

    // brevora-cli resolve -j 4 over three fast links, a slow one, three fast ones, under
    // script(1); returns once the progress line shows while the slow link is held.
    std::unique_ptr<ChildProcess> start(
        const std::vector<std::pair<std::string, std::string>>& environment = {{"TERM", "xterm"}}) {
        std::string command = cli_program() + " resolve -j 4";
        for (const char* path : {"/a", "/b", "/c", "/slow", "/d", "/e", "/f"}) {
            command += " " + server.url(path);
        }
        auto cli = std::make_unique<ChildProcess>(
            std::vector<std::string>{kScript, "-qc", command, "/dev/null"},
            ChildProcess::Setup{environment, {}, false});
        EXPECT_TRUE(cli->wait_for_output("done", kPatience)) << cli->output_so_far();
        return cli;
    }

    std::vector<std::string> records(std::initializer_list<const char*> paths) const {
        std::vector<std::string> lines;
        for (const char* path : paths) {
            lines.push_back(server.url(std::string("/to") + path));
        }
        return lines;
    }

    TestServer server;
    std::atomic<bool> released = false;
};

// Records and the progress line share the screen: each record stands on its own line, the
// progress line below them, and nothing of it is left at the end.
TEST_F(TerminalProcessTest, EachRecordStandsOnItsOwnLine) {
    const auto cli = start();
    released = true;
    const CliRun run = cli->finish();
    EXPECT_EQ(screen_of(run.out), records({"/a", "/b", "/c", "/slow", "/d", "/e", "/f"}))
        << testing::PrintToString(run.out);
}

// Ctrl-C while the progress line shows: the program ends, and the line with it.
TEST_F(TerminalProcessTest, AnInterruptLeavesNoProgressLineBehind) {
    const auto cli = start();
    // The progress line can show before the third record is out; the key waits for it.
    ASSERT_TRUE(cli->wait_for_output(records({"/c"}).front(), kPatience)) << cli->output_so_far();
    cli->write_input("\x03");  // the terminal turns it into SIGINT
    const CliRun run = cli->finish();
    std::vector<std::string> screen = screen_of(run.out);
    std::erase(screen, "^C");  // the terminal's echo of the key, wherever it landed
    EXPECT_EQ(screen, records({"/a", "/b", "/c"})) << testing::PrintToString(run.out);
    released = true;
}

// A terminal without cursor control gets no escape sequence, and the same screen.
TEST_F(TerminalProcessTest, ADumbTerminalGetsNoEscapeSequences) {
    const auto cli = start({{"TERM", "dumb"}});
    released = true;
    const CliRun run = cli->finish();
    EXPECT_EQ(run.out.find('\033'), std::string::npos) << testing::PrintToString(run.out);
    EXPECT_EQ(screen_of(run.out), records({"/a", "/b", "/c", "/slow", "/d", "/e", "/f"}));
}

}  // namespace
}  // namespace brevora::test
