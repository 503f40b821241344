/*
 * Implements the copy buttons' click handler. controls_of maps a page to its button, result field
 * and input field by design name. copy_and_clear hands the result text to the writer, shows the
 * outcome on the disabled button through a pumping delay, then restores the ready caption.
 * copy_to_clipboard is the default writer and only forwards to the platform clipboard.
 */
#include "app/copy_and_clear.h"

#include "app/main_window_design.h"
#include "app/pumping_delay.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window_toolkit.h"

namespace brevora {
namespace {

constexpr std::string_view kCopiedCaption = "\xB8\xB4\xD6\xC6\xB3\xC9\xB9\xA6";  // 复制成功
constexpr std::string_view kFailedCaption = "\xB8\xB4\xD6\xC6\xCA\xA7\xB0\xDC";  // 复制失败
// Passed to pumping_delay with unit 0, so each step is one millisecond.
constexpr int kShowResultMs = 1500;

struct PageControls {
    std::string_view button;
    std::string_view result;
    std::string_view input;
};

// The two pages swap roles: on the generate page the short address is copied and the long address
// cleared as input; on the resolve page the long address is copied and the short link cleared.
PageControls controls_of(CopyPage page) {
    if (page == CopyPage::generate) {
        return {controls::kCopy, controls::kShortUrl, controls::kLongUrl};
    }
    return {controls::kCopy1, controls::kLongAddress, controls::kShortLink};
}

}  // namespace

bool copy_to_clipboard(std::string_view text) {
    return write_clipboard_text(text);
}

void copy_and_clear(CopyPage page, ClipboardWriter write) {
    const PageControls page_controls = controls_of(page);
    const Text result = read_control_property(page_controls.result, TextProperty::text);
    // A result the clipboard did not take stays in its field, so it is not lost.
    const bool copied = write(result);
    write_control_property(page_controls.button, TextProperty::caption,
                           copied ? kCopiedCaption : kFailedCaption);
    write_control_property(page_controls.button, StateProperty::disabled, true);
    if (copied) {
        write_control_property(page_controls.input, TextProperty::text, "");
        write_control_property(page_controls.result, TextProperty::text, "");
    }
    // The button stays disabled for the whole wait, while other window events are still handled
    // inside the delay.
    pumping_delay(kShowResultMs, 0);
    write_control_property(page_controls.button, TextProperty::caption, kCopyButtonCaption);
    write_control_property(page_controls.button, StateProperty::disabled, false);
}

}  // namespace brevora
