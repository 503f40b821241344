/*
 * Gives test tables the Text form of a UTF-8 literal, through utf8_to_text.
 */
#include "tests/support/gbk.h"

#include "platform/charset/codepage.h"

namespace brevora::test {

std::string gbk(std::string_view utf8) {
    return utf8_to_text(utf8);
}

}  // namespace brevora::test
