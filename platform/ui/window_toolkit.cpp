/*
 * Keeps the process's single start window in a file-level owner and reaches it through free
 * functions. load_start_window builds the window from a design and wires each named push button's
 * click to its handler. run_message_loop hands control to the event loop while any top-level
 * window is visible. The property readers and writers look controls up by object name on each
 * call. The window is deleted before a replacement is built, in WindowToolkit's destructor, and by
 * a routine Qt runs while the application object is torn down, so it is gone before the
 * application object is.
 */
#include "platform/ui/window_toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/start_window.h"

namespace brevora {
namespace {

// process_pending_events stops after this long even if events keep arriving (a timer of
// zero interval would otherwise keep it busy for ever).
constexpr int kPendingEventsLimitMs = 200;

// Owner of the one start window, null before the first load and after any teardown; find_control
// and start_window then answer null rather than a dangling pointer.
std::unique_ptr<StartWindow> current_window;

void destroy_start_window() {
    current_window.reset();
}

// Searches all descendants of the window, not only direct children, so controls placed on the tab
// control are found too; an empty name or no window returns null at once.
QWidget* find_control(std::string_view name) {
    if (current_window == nullptr || name.empty()) {
        return nullptr;
    }
    return current_window->findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace

// pages is left empty, so a tab control made this way has no pages until the caller adds their
// captions to the result.
ControlDesign control_design(std::string_view name, ControlKind kind, int page, Rect rect,
                             std::string_view caption, unsigned flags) {
    ControlDesign control;
    control.name = std::string(name);
    control.kind = kind;
    control.page = page;
    control.rect = rect;
    control.caption = Text(caption);
    control.flags = flags;
    return control;
}

// Example: screen 1920x1080 and window 500x301 give (710, 389), the half pixel dropped; a window
// wider than the screen gives a negative x, e.g. 800 and 900 give -50.
Point centred_position(Size screen, Size window) {
    return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

// argc goes by reference because QApplication keeps referring to it; argc and argv must stay valid
// while the application object lives.
WindowToolkit::WindowToolkit(int& argc, char** argv) : application_(new QApplication(argc, argv)) {}

WindowToolkit::~WindowToolkit() {
    // Widgets must go before the application object, whose destruction also offers the
    // clipboard to a clipboard manager.
    destroy_start_window();
    delete application_;
}

// With no application object no widget can be made, so this returns false and leaves any existing
// window alone.
bool load_start_window(const WindowDesign& design, std::vector<ClickBinding> bindings) {
    if (QApplication::instance() == nullptr) {
        return false;
    }
    // The static initialiser runs once per process, on the first call that gets this far, so the
    // teardown routine is registered exactly once however often windows are reloaded.
    static const bool cleanup_registered = [] {
        qAddPostRoutine(destroy_start_window);
        return true;
    }();
    (void)cleanup_registered;

    // Deleting the old window first means two start windows never exist at once, and the lookups
    // below can only find controls of the new one.
    destroy_start_window();
    current_window = std::make_unique<StartWindow>(design);
    // A binding whose name matches no control, or a control that is no button, is skipped without
    // error. Using the window as the connection's context ends the connection when the window is
    // deleted.
    for (ClickBinding& binding : bindings) {
        auto* button = qobject_cast<QAbstractButton*>(find_control(binding.button));
        if (button != nullptr) {
            QObject::connect(button, &QAbstractButton::clicked, current_window.get(),
                             [handler = std::move(binding.handler)] { handler(); });
        }
    }
    current_window->show();
    current_window->activateWindow();
    return true;
}

// With nothing shown, no last window can close to end exec, so the loop is not entered; every
// top-level widget counts, not only the start window.
void run_message_loop() {
    bool shown = false;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        shown = shown || window->isVisible();
    }
    if (shown) {
        QApplication::exec();
    }
}

void process_pending_events() {
    // A quit request sets the running loops' exit flags rather than unwinding them, so the
    // handler that called this carries on and run_message_loop ends after it returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPendingEventsLimitMs);
}

// An edit box answers only text, and buttons, radio buttons and labels answer only caption; an
// unknown name gives null, which every qobject_cast turns into null, so it reads as empty.
Text read_control_property(std::string_view control, TextProperty property) {
    QWidget* widget = find_control(control);
    if (property == TextProperty::text) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            return from_qstring(edit->text());
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            return from_qstring(edit->toPlainText());
        }
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return from_qstring(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return from_qstring(label->text());
    }
    return {};
}

// checked is true only for a radio button that is checked; any other control reads false.
bool read_control_property(std::string_view control, StateProperty property) {
    QWidget* widget = find_control(control);
    if (widget == nullptr) {
        return false;
    }
    if (property == StateProperty::disabled) {
        return !widget->isEnabled();
    }
    auto* radio = qobject_cast<QRadioButton*>(widget);
    return radio != nullptr && radio->isChecked();
}

// A multi-line box has CRLF folded to LF first; a single-line box takes the converted text
// unchanged.
bool write_control_property(std::string_view control, TextProperty property,
                            std::string_view value) {
    QWidget* widget = find_control(control);
    if (property == TextProperty::text) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(to_qstring(value));
            return true;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            edit->setPlainText(without_carriage_returns(to_qstring(value)));
            return true;
        }
        return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(to_qstring(value));
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(to_qstring(value));
        return true;
    }
    return false;
}

// An auto-exclusive radio button refuses to uncheck itself while it is the checked one, so the
// state is read back to report whether the write took effect.
bool write_control_property(std::string_view control, StateProperty property, bool value) {
    QWidget* widget = find_control(control);
    if (widget == nullptr) {
        return false;
    }
    if (property == StateProperty::disabled) {
        widget->setEnabled(!value);
        return true;
    }
    auto* radio = qobject_cast<QRadioButton*>(widget);
    if (radio == nullptr) {
        return false;
    }
    radio->setChecked(value);
    return radio->isChecked() == value;
}

QWidget* start_window() {
    return current_window.get();
}

}  // namespace brevora
