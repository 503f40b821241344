#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/window_toolkit.h"

namespace brevora {

// Design names of the main window's controls, the addresses of read_control_property and
// write_control_property.
namespace controls {
inline constexpr std::string_view kTabs = "选择夹1";
// Page "短网址生成".
inline constexpr std::string_view kLongUrl = "待生成的长网址";
inline constexpr std::string_view kTencent = "腾讯";
inline constexpr std::string_view kSina = "新浪";
inline constexpr std::string_view kKeyed = "keyed";
inline constexpr std::string_view kShortUrl = "生成的短网址";
inline constexpr std::string_view kCopy = "复制";
inline constexpr std::string_view kGenerate = "生成";
// Page "短网址解析".
inline constexpr std::string_view kLinkLabel = "透明标签1";
inline constexpr std::string_view kShortLink = "待还原的短网址";
inline constexpr std::string_view kLongAddress = "还原的长网址";
inline constexpr std::string_view kCopy1 = "复制1";
inline constexpr std::string_view kResolve = "解析";
}  // namespace controls

// The caption of both copy buttons while they are ready: "一键复制并清空".
inline constexpr std::string_view kCopyButtonCaption =
    "\xD2\xBB\xBC\xFC\xB8\xB4\xD6\xC6\xB2\xA2\xC7\xE5\xBF\xD5";

// The main window as it is first shown: two pages, "短网址生成" in front, Tencent checked.
WindowDesign main_window_design();

// The four buttons and the handlers their clicks run.
std::vector<ClickBinding> main_window_bindings();

}  // namespace brevora
