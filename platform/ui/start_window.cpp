#include "platform/ui/start_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTabWidget>

#include "platform/ui/controls.h"

namespace brevora {

StartWindow::StartWindow(const WindowDesign& design) : outer_size_(design.outer_size) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(to_qstring(design.caption));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setFixedSize(outer_size_.width, outer_size_.height);

    build(design.controls);
    move_to_centre();
}

// Esc closes the window from any control: none of them takes the key, so it comes up here
// from whichever has the focus. Unlike a shortcut this does not depend on the window
// manager having activated the window.
void StartWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The design gives the outer size; the frame's size is known only once the window manager
// has framed the window, so the client area is fitted whenever it changes.
void StartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_outer_size();
}

void StartWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fit_outer_size();
}

void StartWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_outer_size();
}

void StartWindow::fit_outer_size() {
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

void StartWindow::move_to_centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const Point corner = centred_position({area.width(), area.height()}, outer_size_);
    move(area.left() + corner.x, area.top() + corner.y);  // places the frame's corner
}

void StartWindow::build(const std::vector<ControlDesign>& controls) {
    for (const ControlDesign& control : controls) {
        QWidget* parent = this;
        if (control.page >= 0 && tabs_ != nullptr) {
            parent = tabs_;
        }
        QWidget* widget = make_control(control, parent);
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            connect(tabs, &QTabWidget::currentChanged, this, &StartWindow::show_page);
            tabs_ = tabs;
        }
        widget->setObjectName(QString::fromStdString(control.name));
        widget->setGeometry(control.rect.x, control.rect.y, control.rect.width,
                            control.rect.height);
        if (control.page >= 0) {
            paged_.push_back({widget, control.page});
        }
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (last_in_tab_order_ != nullptr) {
                QWidget::setTabOrder(last_in_tab_order_, widget);
            }
            last_in_tab_order_ = widget;
        }
    }
    show_page(tabs_ != nullptr ? tabs_->currentIndex() : 0);
}

// Controls of a page stand on the tab control itself, so their positions are relative to
// it; switching pages shows one page's controls and hides the others'.
void StartWindow::show_page(int index) {
    for (const auto& [widget, page] : paged_) {
        widget->setVisible(page == index);
    }
}

}  // namespace brevora
