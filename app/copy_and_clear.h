#pragma once

#include <string_view>

namespace brevora {

// Puts a Text on the clipboard as plain text; true when the clipboard then holds it.
using ClipboardWriter = bool (*)(std::string_view text);

// The system clipboard's writer (GBK Text converted to Unicode).
bool copy_to_clipboard(std::string_view text);

enum class CopyPage {
    generate,  // button 复制: copies 生成的短网址, empties 待生成的长网址 and 生成的短网址
    resolve,  // button 复制1: copies 还原的长网址, empties 待还原的短网址 and 还原的长网址
};

// The click handler of a page's copy button: copies the page's result to the clipboard,
// empties both fields of the page and shows "复制成功" on the greyed button for 1.5 seconds,
// handling window events meanwhile. When the clipboard could not be written the fields are
// left as they are and the button shows "复制失败" instead, for the same time.
void copy_and_clear(CopyPage page, ClipboardWriter write = copy_to_clipboard);

}  // namespace brevora
