#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/text_types.h"

class QApplication;
class QWidget;

namespace brevora {

// The window toolkit: one start window per process, built from a design, whose controls are
// addressed by their design names. Every operation runs on the GUI thread.

enum class ControlKind { tab_control, edit_box, radio_button, push_button, transparent_label };

// Bits of ControlDesign::flags.
enum ControlFlag : unsigned {
    kMultiLine = 1U << 0,  // edit box: wraps at its width and takes Enter as a line break
    kChecked = 1U << 1,    // radio button: checked when the window is first shown
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ControlDesign {
    std::string name;  // design name (UTF-8), the address used by the property operations
    ControlKind kind = ControlKind::edit_box;
    // -1: a control of the window itself, placed in its client area. 0, 1, ...: a control on
    // that page of the window's tab control, placed relative to the tab control (not to the
    // page) and shown only while its page is in front.
    int page = -1;
    Rect rect;
    Text caption;             // button, radio button and label caption
    std::vector<Text> pages;  // tab control: the page captions, the first page in front
    unsigned flags = 0;
};

// A control's design; `caption` is GBK.
ControlDesign control_design(std::string_view name, ControlKind kind, int page, Rect rect,
                             std::string_view caption = {}, unsigned flags = 0);

// Controls are created, and take the focus with Tab, in the order listed. Radio buttons on
// one page form one group. At most one tab control.
struct WindowDesign {
    Text caption;
    Size outer_size;  // frame and title bar included; the window is neither resizable nor
                      // maximisable and opens centred on the primary screen
    std::vector<ControlDesign> controls;
};

// A push button's design name and the handler its click runs.
struct ClickBinding {
    std::string button;
    std::function<void()> handler;
};

// The top-left corner that centres a window on a screen, each division truncated toward zero.
Point centred_position(Size screen, Size window);

// Initialises the toolkit for the process: makes the application object. Destroying it closes the
// start window first, so the clipboard can still be handed over to a clipboard manager as the
// application ends.
class WindowToolkit {
public:
    WindowToolkit(int& argc, char** argv);
    ~WindowToolkit();
    WindowToolkit(const WindowToolkit&) = delete;
    WindowToolkit& operator=(const WindowToolkit&) = delete;

private:
    QApplication* application_;
};

// Builds the window (replacing any earlier start window), binds the clicks, shows it centred
// and returns true; false when the window cannot be made.
bool load_start_window(const WindowDesign& design, std::vector<ClickBinding> bindings);

// Dispatches events until the last window is closed; returns at once when no window shows.
void run_message_loop();

// Handles the events already waiting and returns when none is left. A quit request met on
// the way is left for run_message_loop, which ends once every running handler has returned.
void process_pending_events();

enum class TextProperty { text, caption };       // edit box text; button or radio caption
enum class StateProperty { checked, disabled };  // radio button checked; button disabled

// The value of a property of a start-window control. An unknown control, or a property the
// control lacks, reads as an empty Text or false.
Text read_control_property(std::string_view control, TextProperty property);
bool read_control_property(std::string_view control, StateProperty property);

// Changes a property at once; false for an unknown control or a property it lacks. The text
// is copied. Unchecking the checked radio button of a group is refused (false): a group
// always keeps one button checked.
bool write_control_property(std::string_view control, TextProperty property,
                            std::string_view value);
bool write_control_property(std::string_view control, StateProperty property, bool value);

// The start window, or null; for tests and tools that need to drive it.
QWidget* start_window();

}  // namespace brevora
