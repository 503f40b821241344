/*
 * Table test for location_header: it returns the value of the first line whose name is exactly
 * Location in any letter case. At most one space after the colon is dropped, and the rest is kept
 * as sent, including colons, a relative path and non-ASCII bytes.
 */
#include "net/location_header.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

// Unlike header_value's prefix rule, the name must end right at the colon. "Content-Location",
// "X-Location" and "Location :" never match, so an earlier Content-Location line does not hide the
// real one.
TEST(LocationHeader, TakesTheValueOfTheLineNamedLocation) {
    struct Case {
        const char* name;
        std::string headers;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "Server: x\r\nLocation: http://a/b?c=d\r\nX: y\r\n", "http://a/b?c=d"},
        {"lower case name", "location: http://a/\r\n", "http://a/"},
        {"capitals", "LOCATION: /rel\r\n", "/rel"},
        {"relative value unchanged", "Location: /next?q=1\r\n", "/next?q=1"},
        {"content-location first", "Content-Location: /wrong\r\nLocation: /right\r\n", "/right"},
        {"only content-location", "Content-Location: /wrong\r\n", ""},
        {"no space after colon", "Location:/tight\r\n", "/tight"},
        {"only one space removed", "Location:  /two\r\n", " /two"},
        {"first of two wins", "Location: /1\r\nLocation: /2\r\n", "/1"},
        {"last line without line break", "Location: /end", "/end"},
        {"longer name", "X-Location: /no\r\n", ""},
        {"name with space before colon", "Location : /no\r\n", ""},
        {"value with colons", "Location: http://h:8080/p\r\n", "http://h:8080/p"},
        {"empty value", "Location: \r\n", ""},
        {"no headers", "", ""},
        {"utf-8 bytes kept", "Location: http://h/\xE4\xB8\xAD\r\n", "http://h/\xE4\xB8\xAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(location_header(c.headers), c.expected);
    }
}

}  // namespace
}  // namespace brevora
