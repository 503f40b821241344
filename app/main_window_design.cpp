/*
 * Builds the main window's design and its click bindings; main hands both to load_start_window.
 * on_page places each control on a tab page by index, and the bindings tie four buttons, by design
 * name, to the generate, resolve and copy handlers.
 */
#include "app/main_window_design.h"

#include "app/copy_and_clear.h"
#include "app/generate_command.h"
#include "app/resolve_command.h"

namespace brevora {
namespace {

constexpr int kGeneratePage = 0;
constexpr int kResolvePage = 1;

// Takes the page first so each design line reads by page. The tab control itself gets page -1
// because it belongs to no page.
ControlDesign on_page(int page, std::string_view name, ControlKind kind, Rect rect,
                      std::string_view caption = {}, unsigned flags = 0) {
    return control_design(name, kind, page, rect, caption, flags);
}

}  // namespace

WindowDesign main_window_design() {
    using enum ControlKind;
    // The tab control sits in the client area; every other position is relative to the tab
    // control, whatever page holds the control.
    ControlDesign tabs = on_page(-1, controls::kTabs, tab_control, {0, 0, 370, 232});
    tabs.pages = {"\xB6\xCC\xCD\xF8\xD6\xB7\xC9\xFA\xB3\xC9",   // 短网址生成
                  "\xB6\xCC\xCD\xF8\xD6\xB7\xBD\xE2\xCE\xF6"};  // 短网址解析

    // Short aliases keep the long control list aligned by page.
    constexpr int g = kGeneratePage;
    constexpr int r = kResolvePage;
    WindowDesign design;
    design.caption = "Brevora";
    design.outer_size = {373, 250};
    // Both pages put their copy and action buttons in the same spots. 6 + 178 = 184, so the action
    // button starts exactly where the copy button ends. 184 + 178 = 362 matches the right edge of
    // the 5 + 357 edit boxes.
    design.controls = {
        tabs,
        on_page(g, controls::kLongUrl, edit_box, {5, 24, 357, 100}, {}, kMultiLine),
        on_page(g, controls::kTencent, radio_button, {19, 130, 80, 16},
                "\xCC\xDA\xD1\xB6\xB6\xCC\xCD\xF8\xD6\xB7", kChecked),  // 腾讯短网址
        on_page(g, controls::kSina, radio_button, {139, 130, 80, 16},
                "\xD0\xC2\xC0\xCB\xB6\xCC\xCD\xF8\xD6\xB7"),  // 新浪短网址
        on_page(g, controls::kKeyed, radio_button, {259, 130, 96, 16},
                "\xCB\xF5\xCE\xD2\xB6\xCC\xCD\xF8\xD6\xB7"),  // 缩我短网址
        on_page(g, controls::kShortUrl, edit_box, {5, 150, 357, 32}),
        on_page(g, controls::kCopy, push_button, {6, 185, 178, 32}, kCopyButtonCaption),
        on_page(g, controls::kGenerate, push_button, {184, 185, 178, 32},
                "\xC9\xFA\xB3\xC9\xB6\xCC\xCD\xF8\xD6\xB7"),  // 生成短网址

        on_page(r, controls::kLinkLabel, transparent_label, {3, 28, 43, 24},
                "\xB6\xCC\xCD\xF8\xD6\xB7"),  // 短网址
        on_page(r, controls::kShortLink, edit_box, {48, 24, 314, 32}),
        on_page(r, controls::kLongAddress, edit_box, {5, 61, 357, 120}, {}, kMultiLine),
        on_page(r, controls::kCopy1, push_button, {6, 185, 178, 32}, kCopyButtonCaption),
        on_page(r, controls::kResolve, push_button, {184, 185, 178, 32},
                "\xBD\xE2\xCE\xF6\xB6\xCC\xCD\xF8\xD6\xB7"),  // 解析短网址
    };
    return design;
}

// Bindings are keyed by design name. The lambdas call the handlers with their default arguments,
// so generate_command gets default endpoints and copy_and_clear gets the system clipboard writer.
std::vector<ClickBinding> main_window_bindings() {
    return {
        {std::string(controls::kGenerate), [] { generate_command(); }},
        {std::string(controls::kResolve), [] { resolve_command(); }},
        {std::string(controls::kCopy), [] { copy_and_clear(CopyPage::generate); }},
        {std::string(controls::kCopy1), [] { copy_and_clear(CopyPage::resolve); }},
    };
}

}  // namespace brevora
