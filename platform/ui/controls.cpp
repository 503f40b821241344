#include "platform/ui/controls.h"

#include <QFocusEvent>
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
// single-line box drops it when another control of the window takes the focus). The box's
// own focus handlers do this rather than an event filter, which would see every event the
// box gets, Qt's private ones among them.
template <class Box>
class SelectionOnlyWithFocus : public Box {
public:
    explicit SelectionOnlyWithFocus(QWidget* parent) : Box(parent) { show_selection(false); }

protected:
    void focusInEvent(QFocusEvent* event) override {
        show_selection(true);
        Box::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        show_selection(false);
        Box::focusOutEvent(event);
    }

private:
    // A palette that sets no colour leaves the box with the colours it inherits.
    void show_selection(bool shown) {
        QPalette colours;
        if (!shown) {
            const QPalette inherited = this->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                colours.setColor(group, QPalette::Highlight,
                                 inherited.color(group, QPalette::Base));
                colours.setColor(group, QPalette::HighlightedText,
                                 inherited.color(group, QPalette::Text));
            }
        }
        this->setPalette(colours);
    }
};

QWidget* multi_line_edit(QWidget* parent) {
    auto* edit = new SelectionOnlyWithFocus<QPlainTextEdit>(parent);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
    return edit;
}

QWidget* single_line_edit(QWidget* parent) {
    auto* edit = new SelectionOnlyWithFocus<QLineEdit>(parent);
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
        case ControlKind::edit_box:
            return (control.flags & kMultiLine) != 0 ? multi_line_edit(parent)
                                                     : single_line_edit(parent);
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
