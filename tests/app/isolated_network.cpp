/*
 * Implements the helpers for running a test inside private network and mount namespaces.
 * run_current_test_isolated first skips when it lacks root, the needed programs, the CA bundle or
 * a working unshare. It then starts this same test program under unshare with a gtest filter
 * naming only the current test and a marker argument, and reads the child's gtest summary to carry
 * its verdict over. In the child, inside_isolated_network finds the marker and IsolatedNetwork
 * does the set-up. IsolatedNetwork records failures as text in error_ instead of throwing, and
 * stops at the first one.
 */
#include "tests/app/isolated_network.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "tests/app/program_driver.h"
#include "tests/support/skip.h"

namespace brevora::test {
namespace {

// Passed to the child among its arguments; inside_isolated_network looks for it.
constexpr const char* kMarker = "--brevora-isolated-network";
// Where libcurl looks for trusted certificates on Debian.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Runs a program to its end; its merged output, and whether it ended with status 0.
bool run_quietly(const QString& program, const QStringList& arguments, QByteArray& output,
                 std::chrono::milliseconds timeout = kToolTimeout) {
    QProcess process;
    // Merged channels keep stdout and stderr together in one output, for the skip and failure
    // messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(static_cast<int>(timeout.count()));
    // On a timeout the process is killed and reaped, its output is still read, and the result is
    // false.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    output = process.readAll();
    // A crash, a signal or a non-zero status all count as failure.
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList unshare_arguments() {
    // "--" ends unshare's own options; callers append the program and its arguments after it.
    return {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--fork"),
            QStringLiteral("--")};
}

}  // namespace

bool inside_isolated_network() {
    return QCoreApplication::arguments().contains(QString::fromLatin1(kMarker));
}

void run_current_test_isolated(const QStringList& programs, std::chrono::seconds timeout) {
    if (::geteuid() != 0) {
        BREVORA_SKIP() << "needs root to make private network and mount namespaces";
    }
    if (const auto missing = first_missing(
            QStringList{QStringLiteral("unshare"), QStringLiteral("ip")} + programs)) {
        BREVORA_SKIP() << "needs " << missing->toStdString();
    }
    if (!QFile::exists(QString::fromLatin1(kSystemBundle))) {
        BREVORA_SKIP() << "needs the system CA bundle " << kSystemBundle;
    }
    QByteArray output;
    // A trial run of `true` with the same flags catches hosts where even root cannot create the
    // namespaces; its output says why.
    if (!run_quietly(QStringLiteral("unshare"), unshare_arguments() << QStringLiteral("true"),
                     output)) {
        BREVORA_SKIP() << "cannot make namespaces here: " << output.toStdString();
    }

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Names only the current test, e.g. "--gtest_filter=Session.Works", so the child runs that
    // test alone.
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    const bool passed = run_quietly(QStringLiteral("unshare"),
                                    unshare_arguments() << QCoreApplication::applicationFilePath()
                                                        << filter << QString::fromLatin1(kMarker),
                                    output, timeout);
    // Checked before the pass check because a skipped run also exits with status 0.
    if (output.contains("[  SKIPPED ] 1 test")) {
        BREVORA_SKIP() << "inside the namespaces:\n" << output.toStdString();
    }
    // Requiring the pass line as well catches a filter that matched no test, which exits 0 without
    // printing "1 test".
    if (!passed || !output.contains("[  PASSED  ] 1 test")) {
        ADD_FAILURE() << "inside the namespaces:\n" << output.toStdString();
    }
}

IsolatedNetwork::IsolatedNetwork(const std::vector<std::string>& host_names,
                                 const std::string& extra_ca_pem) {
    QByteArray output;
    if (!run_quietly(QStringLiteral("ip"),
                     {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                      QStringLiteral("up")},
                     output)) {
        error_ = QStringLiteral("ip link set lo up: ") + QString::fromLocal8Bit(output);
        return;
    }
    std::string hosts = "127.0.0.1 localhost\n::1 localhost\n";
    for (const std::string& name : host_names) {
        hosts += "127.0.0.1 " + name + "\n";
    }
    QFile system_bundle(QString::fromLatin1(kSystemBundle));
    if (!system_bundle.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read the system CA bundle");
        return;
    }
    // The newline starts the extra PEM on a line of its own, even when the system file lacks a
    // trailing newline.
    const std::string bundle = system_bundle.readAll().toStdString() + "\n" + extra_ca_pem;
    // The bundle is bound only after the hosts file is in place, so error_ holds the first
    // failure.
    if (bind_over(QStringLiteral("hosts"), hosts, "/etc/hosts")) {
        bind_over(QStringLiteral("ca-certificates.crt"), bundle, kSystemBundle);
    }
}

IsolatedNetwork::~IsolatedNetwork() {
    // Mounts are undone in the reverse of their binding order. MNT_DETACH detaches them even while
    // a file is still in use. The body runs before directory_ is destroyed, so the files are no
    // longer mounted when they are removed.
    for (auto target = bound_.rbegin(); target != bound_.rend(); ++target) {
        ::umount2(target->c_str(), MNT_DETACH);
    }
}

bool IsolatedNetwork::bind_over(const QString& file, const std::string& contents,
                                const char* target) {
    // Writes `contents` to a file in the temporary directory and bind-mounts that file over
    // `target`. An invalid directory, a failed open or a short write each give an error.
    const QString path = directory_.filePath(file);
    QFile out(path);
    if (!directory_.isValid() || !out.open(QIODevice::WriteOnly) ||
        out.write(contents.data(), static_cast<qint64>(contents.size())) !=
            static_cast<qint64>(contents.size())) {
        error_ = QStringLiteral("cannot write ") + path;
        return false;
    }
    // Closed before mounting so everything written has reached the file that is bound.
    out.close();
    if (::mount(path.toLocal8Bit().constData(), target, nullptr, MS_BIND, nullptr) != 0) {
        error_ = QStringLiteral("cannot bind a file over ") + QString::fromLatin1(target);
        return false;
    }
    // Recorded only after a successful mount, so the destructor unmounts only what this object
    // mounted.
    bound_.emplace_back(target);
    return true;
}

}  // namespace brevora::test
