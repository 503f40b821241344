#pragma once

#include <span>
#include <string_view>

namespace brevora {

struct CharsetLabel {
    std::string_view label;  // lower case, as browsers list it
    const char* iconv_name;
};

// The iconv name for a charset label as pages write it, with the labels and aliases that
// browsers accept: ASCII case is ignored and surrounding ASCII whitespace trimmed. Null for
// an unknown label. As in browsers, the GBK and GB2312 labels read as GB18030 (their
// superset), Latin-1 and ASCII as windows-1252, Big5 with the HKSCS additions, Shift_JIS
// as windows-31j and EUC-KR as windows-949.
const char* iconv_name_for_charset(std::string_view label);

// Every label known, for checking that iconv has each name.
std::span<const CharsetLabel> charset_labels();

}  // namespace brevora
