// The real program under valgrind memcheck on a virtual X display: a resolve, a generate
// through the Sina service (TLS, charset decoding) and the Tencent service, both copies and
// Esc. No invalid access, no definitely lost block outside the suppressed library
// allocations (tests/app/valgrind.supp), exit status 0.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/app/isolated_program.h"

namespace brevora::test {
namespace {

// valgrind's exit status when it found an error; the program itself never ends so.
constexpr int kValgrindFoundErrors = 97;
constexpr std::string_view kTarget = "https://www.example.com/news?id=2026";

QByteArray read_all(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

using BrevoraUnderValgrind = IsolatedProgramTest;

TEST_F(BrevoraUnderValgrind, ResolvesGeneratesCopiesAndEndsWithoutMemoryErrors) {
    if (!inside_isolated_network()) {
        return run_current_test_isolated(
            kProgramsForSessions + QStringList{QStringLiteral("valgrind")},
            std::chrono::minutes(9));
    }
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("memcheck.log"));
    ASSERT_NO_FATAL_FAILURE(
        start({QStringLiteral("valgrind"), QStringLiteral("--tool=memcheck"),
               QStringLiteral("--leak-check=full"), QStringLiteral("--show-leak-kinds=definite"),
               QStringLiteral("--errors-for-leak-kinds=definite"),
               QStringLiteral("--error-exitcode=%1").arg(kValgrindFoundErrors),
               QStringLiteral("--num-callers=40"), QStringLiteral("--child-silent-after-fork=yes"),
               QStringLiteral("--gen-suppressions=all"),
               QStringLiteral("--suppressions=" BREVORA_VALGRIND_SUPPRESSIONS),
               QStringLiteral("--log-file=") + log},
              std::chrono::minutes(3)));
    services_->add_short_link("/A6Ab12Cd", std::string(kTarget));
    ProgramWindow& brevora = *brevora_;

    std::optional<QString> clipboard;
    ASSERT_TRUE(brevora.click(at::kResolveTab));
    ASSERT_TRUE(brevora.click(at::kShortLink));
    ASSERT_TRUE(brevora.type(QStringLiteral("http://t.cn/A6Ab12Cd")));
    ASSERT_TRUE(brevora.click(at::kResolve));
    clipboard = brevora.copy_with(at::kCopy1, clipboard, std::chrono::minutes(2));
    EXPECT_EQ(clipboard, QString::fromUtf8(kTarget.data())) << "resolve";

    // One generate through each client: the session client (TLS, charset decoding) for
    // Sina, the request object for Tencent.
    const struct {
        Point service;
        std::string_view link;
    } generates[] = {{at::kSina, kSinaLink}, {at::kTencent, kTencentLink}};
    ASSERT_TRUE(brevora.click(at::kGenerateTab));
    for (const auto& [service, link] : generates) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(brevora.click(at::kLongUrl));
        ASSERT_TRUE(brevora.type(QStringLiteral("http://www.example.com/a")));
        ASSERT_TRUE(brevora.click(service));
        ASSERT_TRUE(brevora.click(at::kGenerate));
        clipboard = brevora.copy_pumped_result(at::kCopy, clipboard, std::chrono::minutes(2));
        EXPECT_EQ(clipboard, QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())));
    }

    ASSERT_TRUE(brevora.press(QStringLiteral("Escape")));
    const std::optional<int> status = brevora.wait_for_exit(std::chrono::minutes(3));
    EXPECT_EQ(status, 0) << (status == kValgrindFoundErrors ? "memcheck found errors:\n"
                                                            : "valgrind's log:\n")
                         << read_all(log).toStdString() << brevora.output().toStdString();
}

}  // namespace
}  // namespace brevora::test
