/*
 * Sets up, in order, the test CA, an isolated network that trusts it, the local services signed by
 * it, a virtual display and the program on that display. Each ASSERT ends start at the first step
 * that fails, and the later members stay empty.
 */
#include "tests/app/isolated_program.h"

namespace brevora::test {

void IsolatedProgramTest::start(const QStringList& launcher, std::chrono::milliseconds timeout) {
    ca_ = std::make_unique<TestCa>();
    network_ = std::make_unique<IsolatedNetwork>(kLocalHosts, ca_->ca_pem());
    ASSERT_TRUE(network_->error().isEmpty()) << network_->error().toStdString();
    services_ = std::make_unique<LocalServices>(*ca_);
    display_.emplace();
    ASSERT_FALSE(display_->name().isEmpty()) << "Xvfb did not start";
    brevora_.emplace(*display_, QStringLiteral(BREVORA_PROGRAM), launcher);
    ASSERT_TRUE(brevora_->wait_for_window(timeout)) << "the window did not show";
}

void IsolatedProgramTest::close_with_escape(std::chrono::milliseconds timeout) {
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    EXPECT_EQ(brevora_->wait_for_exit(timeout), 0) << brevora_->output().toStdString();
}

}  // namespace brevora::test
