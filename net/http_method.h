#pragma once

#include <string_view>

namespace brevora {

// Request methods by index, the numbering both HTTP clients take from their callers.
enum HttpMethod : int {
    kHttpGet = 0,
    kHttpPost = 1,
    kHttpHead = 2,
    kHttpPut = 3,
    kHttpOptions = 4,
    kHttpDelete = 5,
    kHttpTrace = 6,
    kHttpConnect = 7,
};

// The index itself when it names a method, else kHttpGet: every later decision (such as
// the default Content-Type of a POST) must see the replaced value.
int checked_http_method(int method);

// "GET", "POST", ... "CONNECT"; "GET" for an index that names no method.
std::string_view http_method_text(int method);

}  // namespace brevora
