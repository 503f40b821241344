#pragma once

#include <QMargins>
#include <QWidget>

#include <vector>

#include "platform/ui/window_toolkit.h"

class QTabWidget;

namespace brevora {

// The window a design describes: fixed outer size, centred on the primary screen, closed by
// Esc, and each page's controls shown only while their page is in front.
class StartWindow : public QWidget {
public:
    explicit StartWindow(const WindowDesign& design);
    StartWindow(const StartWindow&) = delete;
    StartWindow& operator=(const StartWindow&) = delete;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PagedControl {
        QWidget* widget;
        int page;
    };

    void fit_outer_size();
    void move_to_centre();
    void build(const std::vector<ControlDesign>& controls);
    void show_page(int index);

    Size outer_size_;
    QMargins fitted_frame_{-1, -1, -1, -1};
    QTabWidget* tabs_ = nullptr;
    QWidget* last_in_tab_order_ = nullptr;
    std::vector<PagedControl> paged_;
};

}  // namespace brevora
