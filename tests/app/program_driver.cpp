/*
 * Starts an Xvfb server that picks its own display number, launches the program under test on that
 * display, and drives it from outside through xdotool, xclip and import. Each helper runs as a
 * short-lived child process with the display's environment. VirtualDisplay owns the server and
 * builds that environment. ProgramWindow holds the display by reference, so the display must
 * outlive it. Click and screenshot target the window id that wait_for_window records, so that call
 * must succeed first. Clipboard reads are repeated, with or without a click before each, until the
 * text differs from a previous one or a deadline passes.
 */
#include "tests/app/program_driver.h"

#include <QStandardPaths>
#include <QThread>

namespace brevora::test {
namespace {

// QProcess waits take int milliseconds, so kToolTimeout's 15 s becomes 15000 here.
int milliseconds(std::chrono::milliseconds duration) {
    return static_cast<int>(duration.count());
}

// Asks the process to end, then kills it only if it has not finished within kToolTimeout. Both
// waits are bounded, so this returns within about twice that time.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(milliseconds(kToolTimeout))) {
        process.kill();
        process.waitForFinished(milliseconds(kToolTimeout));
    }
}

}  // namespace

bool have_program(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Checks the names in list order and returns the first absent one; an empty list gives nullopt.
std::optional<QString> first_missing(const QStringList& programs) {
    for (const QString& program : programs) {
        if (!have_program(program.toLatin1().constData())) {
            return program;
        }
    }
    return std::nullopt;
}

VirtualDisplay::VirtualDisplay() {
    // With -displayfd 1, Xvfb chooses a free display and writes its number and a newline to its
    // standard output, which the loop below reads.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray number;
    // Output can arrive in pieces, so reading goes on until a newline has come. Reading also stops
    // when Xvfb stays silent for kToolTimeout or exits.
    while (!number.contains('\n') && server_.waitForReadyRead(milliseconds(kToolTimeout))) {
        number += server_.readAllStandardOutput();
    }
    // Without a complete line name_ stays empty. Output "99\n" gives ":99".
    if (number.contains('\n')) {
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
}

VirtualDisplay::~VirtualDisplay() {
    stop(server_);
}

// Built anew from the current system environment on every call, so later changes to it reach each
// new child.
QProcessEnvironment VirtualDisplay::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A bare Xvfb has no session bus. Without an address libdbus would fork a launcher to
    // find one for Qt's accessibility bridge and leave its read buffer behind; a bus that
    // cannot exist makes the bridge give up at once.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/dev/null/no-session-bus"));
    return env;
}

ToolRun VirtualDisplay::run(const QString& program, const QStringList& arguments,
                            std::chrono::milliseconds timeout, const QByteArray& input) const {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, arguments);
    if (!input.isEmpty()) {
        tool.write(input);
    }
    // Stdin is closed even when there is no input, so a tool that reads it, such as xclip -i, sees
    // end of file instead of waiting.
    tool.closeWriteChannel();
    // A tool still running at the timeout is killed and a default ToolRun is returned, with ok
    // false and no output, so a hang counts as a failure.
    if (!tool.waitForFinished(milliseconds(timeout))) {
        tool.kill();
        tool.waitForFinished(milliseconds(kToolTimeout));
        return {};
    }
    // A crash or a nonzero exit code only clears ok; the output is still returned.
    const bool ok = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    return {ok, tool.readAllStandardOutput()};
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList& arguments,
                                               std::chrono::milliseconds timeout) const {
    const ToolRun tool = run(QStringLiteral("xdotool"), arguments, timeout);
    if (!tool.ok) {
        return std::nullopt;
    }
    // Trimming drops the trailing newline that xdotool prints after its output.
    return QString::fromLocal8Bit(tool.output).trimmed();
}

std::optional<QString> VirtualDisplay::clipboard(std::chrono::milliseconds timeout) const {
    const ToolRun xclip = run(
        QStringLiteral("xclip"),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, timeout);
    if (!xclip.ok) {
        return std::nullopt;
    }
    // The text is not trimmed, so comparisons see it exactly. An empty clipboard text is a value,
    // distinct from nullopt.
    return QString::fromUtf8(xclip.output);
}

bool VirtualDisplay::set_clipboard(const QString& text) const {
    // xclip stays behind to serve the text until another program takes the clipboard;
    // it ends at the latest with the display.
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
               kToolTimeout, text.toUtf8())
        .ok;
}

ProgramWindow::ProgramWindow(const VirtualDisplay& display, const QString& program,
                             const QStringList& launcher)
    : display_(display) {
    process_.setProcessEnvironment(display.environment());
    // Merging the channels lets output() collect stdout and stderr as one stream, in the order
    // written.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (launcher.isEmpty()) {
        process_.start(program, {});
    } else {
        // The launcher's first entry is the command that is started, and its remaining entries
        // followed by the program become the arguments. For example, {"L", "-x"} starts L -x
        // program.
        process_.start(launcher.front(), launcher.mid(1) << program);
    }
}

// The process is killed outright with no terminate step; a test expecting a normal exit waits with
// wait_for_exit first.
ProgramWindow::~ProgramWindow() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(milliseconds(kToolTimeout));
    }
}

bool ProgramWindow::wait_for_window(std::chrono::milliseconds timeout) {
    if (!process_.waitForStarted(milliseconds(kToolTimeout))) {
        return false;
    }
    // search --sync keeps waiting until a visible window whose whole name matches the pattern
    // exists, bounded by timeout.
    const std::optional<QString> found = display_.xdotool(
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--name"), QStringLiteral("^Brevora$")},
        timeout);
    if (!found.has_value()) {
        return false;
    }
    // xdotool prints one id per line; the first is kept when several windows match.
    window_ = found->split(QLatin1Char('\n')).first();
    return true;
}

// --window makes the coordinates relative to that window, which is why a Point is given in
// client-area terms.
bool ProgramWindow::click(Point point) {
    return display_
        .xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                  QString::number(point.x), QString::number(point.y), QStringLiteral("click"),
                  QStringLiteral("1")})
        .has_value();
}

bool ProgramWindow::press(const QString& key) {
    return display_.xdotool({QStringLiteral("key"), key}).has_value();
}

bool ProgramWindow::type(const QString& text) {
    // 20 ms passes between keystrokes.
    return display_
        .xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
        .has_value();
}

std::optional<QString> ProgramWindow::wait_for_clipboard_change(
    const std::optional<QString>& previous, std::chrono::milliseconds timeout) {
    return poll_clipboard(previous, timeout, std::nullopt);
}

std::optional<QString> ProgramWindow::copy_with(Point button,
                                                const std::optional<QString>& previous,
                                                std::chrono::milliseconds timeout) {
    return poll_clipboard(previous, timeout, button);
}

std::optional<QString> ProgramWindow::poll_clipboard(const std::optional<QString>& previous,
                                                     std::chrono::milliseconds timeout,
                                                     std::optional<Point> click_first) {
    // The deadline is checked only after a read, so even a zero timeout gets one click and one
    // read.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (click_first && !click(*click_first)) {
            return std::nullopt;
        }
        // The program answers a clipboard request only once it has handled the click before
        // it; a busy program does not answer at all, which is no change.
        std::optional<QString> now = display_.clipboard();
        // A nullopt read, meaning no owner or no answer, never counts as a change, and neither
        // does a text equal to previous; both keep the polling going.
        if (now.has_value() && now != previous) {
            return now;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // Waits 200 ms between repeated clicks and 100 ms between plain reads.
        QThread::msleep(click_first ? 200 : 100);
    }
}

std::optional<QString> ProgramWindow::copy_pumped_result(Point button,
                                                         const std::optional<QString>& previous,
                                                         std::chrono::milliseconds timeout) {
    std::optional<QString> copied = copy_with(button, previous, timeout);
    // True only when the first round ended on an empty text. The second round then passes that
    // empty text as previous, so only a nonempty text ends it.
    if (copied == QString()) {
        copied = copy_with(button, copied, timeout);
    }
    return copied;
}

bool ProgramWindow::screenshot(const QString& file) {
    return display_.run(QStringLiteral("import"), {QStringLiteral("-window"), window_, file}).ok;
}

// Also gives nullopt on timeout while the program keeps running; the destructor kills it later.
std::optional<int> ProgramWindow::wait_for_exit(std::chrono::milliseconds timeout) {
    if (!process_.waitForFinished(milliseconds(timeout)) ||
        process_.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process_.exitCode();
}

// readAll drains what QProcess has buffered, so output_ keeps earlier reads and each call returns
// everything so far.
QByteArray ProgramWindow::output() {
    output_ += process_.readAll();
    return output_;
}

}  // namespace brevora::test
