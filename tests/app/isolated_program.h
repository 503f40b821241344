#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/app/isolated_network.h"
#include "tests/app/local_services.h"
#include "tests/app/program_driver.h"

namespace brevora::test {

// The real program on a virtual display with the local services, for tests whose body runs
// inside the private namespaces:
//
//     TEST_F(SomeTest, Case) {
//         if (!inside_isolated_network()) {
//             return run_current_test_isolated(kProgramsForSessions, std::chrono::minutes(4));
//         }
//         ASSERT_NO_FATAL_FAILURE(start());
//         ...
//     }
class IsolatedProgramTest : public testing::Test {
protected:
    // Sets up the network, the services, the display and the program (after `launcher`, if
    // any), and waits up to `timeout` for its window.
    void start(const QStringList& launcher = {}, std::chrono::milliseconds timeout = kToolTimeout);

    // Presses Esc; the program must then end with status 0.
    void close_with_escape(std::chrono::milliseconds timeout = kToolTimeout);

    std::unique_ptr<TestCa> ca_;
    std::unique_ptr<IsolatedNetwork> network_;
    std::unique_ptr<LocalServices> services_;
    std::optional<VirtualDisplay> display_;
    std::optional<ProgramWindow> brevora_;
};

// What a session on the display needs besides unshare and ip.
inline const QStringList kProgramsForSessions = {QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                                 QStringLiteral("xclip")};

}  // namespace brevora::test
