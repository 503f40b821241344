#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The real program on a virtual X display, driven from outside the way a user drives it:
// pointer and keyboard through xdotool, the clipboard through xclip.
namespace brevora::test {

using namespace std::chrono_literals;

// How long one helper program (xdotool, xclip, import) may take before it counts as hung.
inline constexpr std::chrono::milliseconds kToolTimeout = 15s;

// Whether a program of that name is on the PATH.
bool have_program(const char* name);

// The first of these programs that is not on the PATH, or nullopt when all are.
std::optional<QString> first_missing(const QStringList& programs);

// What a helper program printed, when it ended normally with status 0.
struct ToolRun {
    bool ok = false;
    QByteArray output;
};

// A point in the window's client area. Without a window manager the window has no frame,
// so the client area is the whole 373 × 250 window. Page controls are relative to the tab
// control, which stands at the client area's corner.
struct Point {
    int x;
    int y;
};

namespace at {
inline constexpr Point kGenerateTab{45, 12};    // 短网址生成
inline constexpr Point kResolveTab{128, 12};    // 短网址解析
inline constexpr Point kLongUrl{183, 74};       // 待生成的长网址
inline constexpr Point kTencent{59, 138};       // 腾讯
inline constexpr Point kSina{179, 138};         // 新浪
inline constexpr Point kKeyed{307, 138};        // keyed
inline constexpr Point kShortUrl{183, 166};     // 生成的短网址
inline constexpr Point kCopy{95, 201};          // 复制
inline constexpr Point kGenerate{273, 201};     // 生成
inline constexpr Point kShortLink{205, 40};     // 待还原的短网址
inline constexpr Point kLongAddress{183, 121};  // 还原的长网址
inline constexpr Point kCopy1{95, 201};         // 复制1
inline constexpr Point kResolve{273, 201};      // 解析
}  // namespace at

// An Xvfb server with a 1920 × 1080 screen on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<n>", or empty when Xvfb did not start.
    const QString& name() const { return name_; }

    // The caller's environment with DISPLAY set to this display and Qt on xcb.
    QProcessEnvironment environment() const;

    // Runs a helper program on this display, feeding it `input`.
    ToolRun run(const QString& program, const QStringList& arguments,
                std::chrono::milliseconds timeout = kToolTimeout,
                const QByteArray& input = {}) const;

    // Runs xdotool on this display; its output, or nullopt when it failed or hung.
    std::optional<QString> xdotool(const QStringList& arguments,
                                   std::chrono::milliseconds timeout = kToolTimeout) const;

    // The text on the clipboard as a pasting program gets it (UTF-8), or nullopt when nobody
    // offers one or its owner did not answer in time.
    std::optional<QString> clipboard(std::chrono::milliseconds timeout = kToolTimeout) const;

    // Puts text on the clipboard from outside the program, as copying in another program does.
    bool set_clipboard(const QString& text) const;

private:
    QProcess server_;
    QString name_;
};

// The program under test, started on a display and found by its window caption. `launcher`
// runs in front of it (for instance valgrind and its options).
class ProgramWindow {
public:
    ProgramWindow(const VirtualDisplay& display, const QString& program,
                  const QStringList& launcher = {});
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Waits for the window to show; false when it did not within `timeout`.
    bool wait_for_window(std::chrono::milliseconds timeout = kToolTimeout);
    const QString& window() const { return window_; }

    // A left click at a point of the window's client area.
    bool click(Point point);
    // Presses one key or chord by its X name ("Escape", "ctrl+v").
    bool press(const QString& key);
    // Types text, Chinese included, through the keyboard.
    bool type(const QString& text);

    // Polls the clipboard until it holds a text other than `previous`; that text, or nullopt
    // when none came within `timeout`.
    std::optional<QString> wait_for_clipboard_change(const std::optional<QString>& previous,
                                                     std::chrono::milliseconds timeout = 60s);

    // Clicks a copy button until the clipboard holds a text other than `previous` (the button
    // ignores clicks while it shows its success); that text, or nullopt when none came
    // within `timeout`.
    std::optional<QString> copy_with(Point button, const std::optional<QString>& previous,
                                     std::chrono::milliseconds timeout = 60s);

    // Like copy_with, for a result written by a command that lets window events through
    // before it writes its result (a generate through the Sina service does so after its
    // transfer). A copy click handled there runs nested, copies the still-empty field and
    // puts an empty text on the clipboard; the click after it copies the result.
    std::optional<QString> copy_pumped_result(Point button, const std::optional<QString>& previous,
                                              std::chrono::milliseconds timeout = 60s);

    // Writes a PNG of the window alone.
    bool screenshot(const QString& file);

    // Waits for the program to end; its exit code, or nullopt when it crashed or did not end.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = kToolTimeout);
    // Everything the program wrote to stdout and stderr so far.
    QByteArray output();

private:
    std::optional<QString> poll_clipboard(const std::optional<QString>& previous,
                                          std::chrono::milliseconds timeout,
                                          std::optional<Point> click_first);

    const VirtualDisplay& display_;
    QProcess process_;
    QString window_;
    QByteArray output_;
};

}  // namespace brevora::test
