#pragma once

#include <string>
#include <string_view>

namespace brevora::test {

// The GBK form of a UTF-8 literal, so test tables can be written in readable Chinese.
std::string gbk(std::string_view utf8);

}  // namespace brevora::test
