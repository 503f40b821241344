#include "platform/ui/controls.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <limits>

#include "platform/charset/codepage.h"

namespace brevora {
namespace {

// An edit box draws its selection only while it has the focus: without it the selected text
// takes the colours of the rest. The selection itself stays, where Qt keeps it at all (a
// single-line box drops it when another control of the window takes the focus).
class SelectionOnlyWithFocus : public QObject {
public:
    explicit SelectionOnlyWithFocus(QWidget* box) : QObject(box), box_(box) {
        box_->installEventFilter(this);
        show_selection(box_->hasFocus());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            show_selection(event->type() == QEvent::FocusIn);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A palette that sets no colour leaves the box with the colours it inherits.
    void show_selection(bool shown) {
        QPalette colours;
        if (!shown) {
            const QPalette inherited = box_->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                colours.setColor(group, QPalette::Highlight,
                                 inherited.color(group, QPalette::Base));
                colours.setColor(group, QPalette::HighlightedText,
                                 inherited.color(group, QPalette::Text));
            }
        }
        box_->setPalette(colours);
    }

    QWidget* box_;
};

QWidget* multi_line_edit(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
    return edit;
}

QWidget* single_line_edit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

}  // namespace

QString to_qstring(std::string_view text) {
    return QString::fromStdU16String(text_to_unicode(text));
}

Text from_qstring(const QString& text) {
    return unicode_to_text(text.toStdU16String());
}

QString without_carriage_returns(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QWidget* make_control(const ControlDesign& control, QWidget* parent) {
    switch (control.kind) {
        case ControlKind::tab_control: {
            auto* tabs = new QTabWidget(parent);
            for (const Text& page : control.pages) {
                auto* sheet = new QWidget;
                sheet->setAutoFillBackground(true);
                tabs->addTab(sheet, to_qstring(page));
            }
            tabs->setFocusPolicy(Qt::NoFocus);
            tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
            return tabs;
        }
        case ControlKind::edit_box: {
            QWidget* edit = (control.flags & kMultiLine) != 0 ? multi_line_edit(parent)
                                                              : single_line_edit(parent);
            new SelectionOnlyWithFocus(edit);  // owned by the box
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
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setFocusPolicy(Qt::NoFocus);
            return label;
        }
    }
    return new QWidget(parent);
}

}  // namespace brevora
