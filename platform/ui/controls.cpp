#include "platform/ui/controls.h"

#include <QApplication>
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

// A multi-line edit box draws its selection only while it has the focus.
class MultiLineEdit : public QPlainTextEdit {
public:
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
            if ((control.flags & kMultiLine) != 0) {
                return new MultiLineEdit(parent);
            } else {
                auto* edit = new QLineEdit(parent);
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
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setFocusPolicy(Qt::NoFocus);
            return label;
        }
    }
    return new QWidget(parent);
}

}  // namespace brevora
