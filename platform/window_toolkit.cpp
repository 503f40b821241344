/*
 * Builds the process's single start window with Qt from a design and gives the rest of the program
 * name-addressed access to its controls. StartWindow turns each ControlDesign into a widget and
 * chains the focus order in design order. Page controls are parented to the tab control itself and
 * shown or hidden as the current tab changes. The window keeps the design's outer size, frame
 * included, and stays centred as the window manager frames it. Text crosses into Qt through
 * to_qstring and from_qstring via UTF-16. The free functions share the current_window owner:
 * load_start_window replaces it and binds clicks, and each property operation finds its control by
 * object name.
 */
#include "platform/window_toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <limits>
#include <memory>

#include "platform/codepage.h"

namespace brevora {
namespace {

// process_pending_events stops after this long even if events keep arriving (a timer of
// zero interval would otherwise keep it busy for ever).
constexpr int kPendingEventsLimitMs = 200;

// Only Text values such as captions and property text pass through here; design names are read as
// UTF-8 by build and find_control instead.
QString to_qstring(std::string_view text) {
    return QString::fromStdU16String(text_to_unicode(text));
}

Text from_qstring(const QString& text) {
    return unicode_to_text(text.toStdU16String());
}

// Multi-line boxes hold "\n" line breaks; a written "\r\n" is one break, not two.
QString without_carriage_returns(QString text) {
    // Example: "a\r\nb\r\nc" becomes "a\nb\nc"; a lone "\r" is left as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A multi-line edit box draws its selection only while it has the focus.
class MultiLineEdit : public QPlainTextEdit {
public:
    // Lines wrap at the widget's width, inside a word when no word boundary fits. With both scroll
    // bars off, text past the bottom is reached only by moving the cursor. Tab moves the focus
    // rather than inserting a tab character.
    explicit MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        show_selection(false);
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        show_selection(true);
        QPlainTextEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        show_selection(false);
        QPlainTextEdit::focusOutEvent(event);
    }

private:
    // Hiding paints the highlight in the base colour and the highlighted text in the text colour,
    // so a selection looks like plain text; showing takes the application's highlight colours for
    // this widget's class back.
    void show_selection(bool shown) {
        QPalette colours = palette();
        const QPalette defaults = QApplication::palette(this);
        colours.setColor(QPalette::Highlight, shown ? defaults.color(QPalette::Highlight)
                                                    : colours.color(QPalette::Base));
        colours.setColor(QPalette::HighlightedText, shown
                                                        ? defaults.color(QPalette::HighlightedText)
                                                        : colours.color(QPalette::Text));
        setPalette(colours);
    }
};

class StartWindow : public QWidget {
public:
    // CustomizeWindowHint leaves only the listed title-bar buttons, and setFixedSize forbids
    // resizing. The fixed size first holds the whole outer size, which fit_outer_size shrinks by
    // the frame once the frame is known.
    explicit StartWindow(const WindowDesign& design) : outer_size_(design.outer_size) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
        setWindowTitle(to_qstring(design.caption));
        QPalette colours = palette();
        // autoFillBackground makes the window actually paint this white Window colour behind its
        // controls.
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        setAutoFillBackground(true);
        setFixedSize(outer_size_.width, outer_size_.height);

        build(design.controls);
        move_to_centre();
    }

protected:
    // Esc closes the window from any control: none of them takes the key, so it comes up
    // here from whichever has the focus. Unlike a shortcut this does not depend on the
    // window manager having activated the window.
    void keyPressEvent(QKeyEvent* event) override {
        // Esc with any modifier held goes on to the base class like every other key.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // The design gives the outer size; the frame's size is known only once the window
    // manager has framed the window, so the client area is fitted whenever it changes.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        fit_outer_size();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        fit_outer_size();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fit_outer_size();
    }

private:
    // Example: an outer size of 400x300 and a frame of 8 left, 31 top, 8 right and 8 bottom leave
    // a client area of 384x261. The -1 starting margins make the first call fit. The move and
    // resize this causes come back here and stop because the frame has not changed.
    void fit_outer_size() {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (frame == fitted_frame_) {
            return;
        }
        fitted_frame_ = frame;
        setFixedSize(outer_size_.width - frame.left() - frame.right(),
                     outer_size_.height - frame.top() - frame.bottom());
        move_to_centre();
    }

    // For a top-level window, move places the frame's corner, so centring uses the outer size from
    // the design rather than the client size. With no primary screen the window stays where it is.
    void move_to_centre() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        const QRect area = screen->geometry();
        const Point corner = centred_position({area.width(), area.height()}, outer_size_);
        move(area.left() + corner.x, area.top() + corner.y);  // places the frame's corner
    }

    // A paged control listed before any tab control is parented to the window itself. It still
    // joins paged_, so show_page shows or hides it by its page number all the same.
    void build(const std::vector<ControlDesign>& controls) {
        for (const ControlDesign& control : controls) {
            QWidget* parent = this;
            if (control.page >= 0 && tabs_ != nullptr) {
                parent = tabs_;
            }
            QWidget* widget = make_control(control, parent);
            // find_control searches by this name, taken as UTF-8.
            widget->setObjectName(QString::fromStdString(control.name));
            widget->setGeometry(control.rect.x, control.rect.y, control.rect.width,
                                control.rect.height);
            if (control.page >= 0) {
                paged_.push_back({widget, control.page});
            }
            // Only focusable controls join the chain, each after the previous one, so Tab follows
            // design order; labels and the tab control, both set to NoFocus, are left out.
            if (widget->focusPolicy() != Qt::NoFocus) {
                if (last_in_tab_order_ != nullptr) {
                    QWidget::setTabOrder(last_in_tab_order_, widget);
                }
                last_in_tab_order_ = widget;
            }
        }
        // Shows the current page's controls and hides the rest; with no tab control, page 0's
        // controls stay visible and those of other pages are hidden.
        show_page(tabs_ != nullptr ? tabs_->currentIndex() : 0);
    }

    QWidget* make_control(const ControlDesign& control, QWidget* parent) {
        switch (control.kind) {
            case ControlKind::tab_control: {
                // Each page sheet only paints the page background; the page's controls are
                // siblings placed over the tab control, not children of a sheet.
                auto* tabs = new QTabWidget(parent);
                for (const Text& page : control.pages) {
                    auto* sheet = new QWidget;
                    sheet->setAutoFillBackground(true);
                    tabs->addTab(sheet, to_qstring(page));
                }
                tabs->setFocusPolicy(Qt::NoFocus);
                tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
                // currentChanged passes the new page index straight to show_page.
                connect(tabs, &QTabWidget::currentChanged, this, &StartWindow::show_page);
                tabs_ = tabs;
                return tabs;
            }
            case ControlKind::edit_box:
                if ((control.flags & kMultiLine) != 0) {
                    return new MultiLineEdit(parent);
                } else {
                    auto* edit = new QLineEdit(parent);
                    // Lifts QLineEdit's default length limit so long addresses are not cut when
                    // typed or written.
                    edit->setMaxLength(std::numeric_limits<int>::max());
                    return edit;
                }
            case ControlKind::radio_button: {
                auto* radio = new QRadioButton(to_qstring(control.caption), parent);
                radio->setChecked((control.flags & kChecked) != 0);
                return radio;
            }
            case ControlKind::push_button:
                return new QPushButton(to_qstring(control.caption), parent);
            case ControlKind::transparent_label: {
                auto* label = new QLabel(to_qstring(control.caption), parent);
                // Plain-text format shows a caption containing markup literally rather than
                // rendering it.
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                label->setFocusPolicy(Qt::NoFocus);
                return label;
            }
        }
        // Reached only for a kind value outside the enumerators; it returns an empty widget so
        // build never gets null.
        return new QWidget(parent);
    }

    // Controls of a page stand on the tab control itself, so their positions are relative
    // to it; switching pages shows one page's controls and hides the others'.
    void show_page(int index) {
        for (const auto& [widget, page] : paged_) {
            widget->setVisible(page == index);
        }
    }

    // A control on a tab page and that page's index; the widgets are owned through Qt's parent
    // chain, not by this list.
    struct PagedControl {
        QWidget* widget;
        int page;
    };

    Size outer_size_;
    // -1 on every side marks that no frame has been fitted yet.
    QMargins fitted_frame_{-1, -1, -1, -1};
    // The most recent tab control made; paged controls listed after it are parented to it.
    QTabWidget* tabs_ = nullptr;
    QWidget* last_in_tab_order_ = nullptr;
    std::vector<PagedControl> paged_;
};

// Sole owner of the start window; every toolkit function below reads it and treats null as no
// window.
std::unique_ptr<StartWindow> current_window;

void destroy_start_window() {
    current_window.reset();
}

// Searches every descendant, so controls parented to the tab control are found as well; an empty
// name returns null without searching.
QWidget* find_control(std::string_view name) {
    if (current_window == nullptr || name.empty()) {
        return nullptr;
    }
    return current_window->findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace

// The result has no page captions; a tab control needs them added to pages before the design is
// used.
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

// Integer division truncates toward zero: a screen height of 768 and a window height of 301 give
// 467 / 2 = 233.
Point centred_position(Size screen, Size window) {
    return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

// QApplication keeps referring to argc, so argc and argv must outlive the application object.
WindowToolkit::WindowToolkit(int& argc, char** argv) : application_(new QApplication(argc, argv)) {}

WindowToolkit::~WindowToolkit() {
    // Widgets must go before the application object, whose destruction also offers the
    // clipboard to a clipboard manager.
    destroy_start_window();
    delete application_;
}

// No widget can be made without an application object, so the call fails before touching the
// current window.
bool load_start_window(const WindowDesign& design, std::vector<ClickBinding> bindings) {
    if (QApplication::instance() == nullptr) {
        return false;
    }
    // Runs once per process; the routine deletes a window still open when the application object
    // is destroyed.
    static const bool cleanup_registered = [] {
        qAddPostRoutine(destroy_start_window);
        return true;
    }();
    (void)cleanup_registered;

    // Reset before building so the old and new windows never coexist and lookups only see the new
    // one's controls.
    destroy_start_window();
    current_window = std::make_unique<StartWindow>(design);
    // Names matching no control or a non-button are skipped without error; the window as context
    // object disconnects each handler when the window goes.
    for (ClickBinding& binding : bindings) {
        auto* button = qobject_cast<QAbstractButton*>(find_control(binding.button));
        if (button != nullptr) {
            QObject::connect(button, &QAbstractButton::clicked, current_window.get(),
                             [handler = std::move(binding.handler)] { handler(); });
        }
    }
    // activateWindow asks for keyboard focus, which the window system may decline; Esc handling
    // works either way.
    current_window->show();
    current_window->activateWindow();
    return true;
}

// exec would wait with nothing that could close, so it is entered only when some top-level widget
// is visible.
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

// Edit boxes answer only text; buttons, radio buttons and labels answer only caption. Anything
// else, including an unknown name, reads as empty.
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

// disabled works for any control; checked is true only for a checked radio button.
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

// Writes fail (false) when the control has no such property; multi-line boxes get CRLF folded to
// LF before setting.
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

// Reading back after setChecked reports a refused uncheck of the group's checked button as false.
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

// Null when no window has been loaded or it has been destroyed.
QWidget* start_window() {
    return current_window.get();
}

}  // namespace brevora
