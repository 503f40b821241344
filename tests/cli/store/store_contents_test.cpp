// What a store keeps: credentials without their values, and kinds that cannot collide
// (failures by their names: tests/platform/http/transfer_failure_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/store/run_kind.h"
#include "cli/store/secrets_kept_out.h"

namespace brevora::cli {
namespace {

// Cookie and Set-Cookie keep each name and lose each value. Authorization and Proxy-Authorization
// lose their whole value and are written back with one space. Header names match in any case, and
// only a line whose name is exactly a credential's is touched.
TEST(SecretsKeptOutTest, CredentialsKeepTheirNamesOnly) {
    struct Row {
        std::string line;
        std::string kept;
    };
    const std::vector<Row> rows{
        {"Cookie: session=s3cr3t", "Cookie: session=<kept out>"},
        {"cookie: a=1;b=2; c", "cookie: a=<kept out>; b=<kept out>; <kept out>"},
        {"Set-Cookie: id=s3cr3t; Path=/; HttpOnly", "Set-Cookie: id=<kept out>; Path=/; HttpOnly"},
        {"SET-COOKIE: id=x", "SET-COOKIE: id=<kept out>"},
        {"Authorization: Bearer s3cr3t", "Authorization: <kept out>"},
        {"Proxy-Authorization:Basic czM=", "Proxy-Authorization: <kept out>"},
        {"Authorization:", "Authorization:"},  // a line removing the header holds nothing
        {"X-Cookie: a=b", "X-Cookie: a=b"},
        {"Location: /a?Cookie: x=y", "Location: /a?Cookie: x=y"},
        {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(header_line_kept_out(row.line), row.kept);
    }
    // A head: line ends stay, and a folded credential's continuation goes with it.
    EXPECT_EQ(headers_kept_out("HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n\tb=2\r\nX: y\r\n z\r\n"),
              "HTTP/1.1 302 Found\r\nSet-Cookie: a=<kept out>\r\nX: y\r\n z\r\n");
    // Bare LF line ends, and a last line without one, are kept as found.
    EXPECT_EQ(headers_kept_out("Cookie: a=1\nAccept: */*"), "Cookie: a=<kept out>\nAccept: */*");
}

// keep_out_secrets numbers cookie values by first sighting across one list. In exchange 0, "one"
// becomes 1; in exchange 1, "two" becomes 2 and x's "one" is 1 again under another name. So jars
// that were equal stay equal, and different ones stay different.
TEST(SecretsKeptOutTest, CookieStatesCompareAsTheyDidWithinARecord) {
    std::vector<Exchange> exchanges(4);
    exchanges[0].cookies = "h\tFALSE\t/\tFALSE\tid\tone\n";
    exchanges[1].cookies = "h\tFALSE\t/\tFALSE\tid\ttwo\nh\tFALSE\t/\tFALSE\tx\tone\n";
    exchanges[2].cookies = "h\tFALSE\t/\tFALSE\tid\tone\n";
    exchanges[3].request_headers = "Cookie: id=one\r\n";
    keep_out_secrets(exchanges);
    EXPECT_EQ(exchanges[0].cookies, "h\tFALSE\t/\tFALSE\tid\t<kept out 1>\n");
    EXPECT_EQ(exchanges[1].cookies,
              "h\tFALSE\t/\tFALSE\tid\t<kept out 2>\nh\tFALSE\t/\tFALSE\tx\t<kept out 1>\n");
    EXPECT_EQ(exchanges[2].cookies, exchanges[0].cookies);
    // A Cookie request header loses its value with no number, and the exchange's empty jar stays
    // empty.
    EXPECT_EQ(exchanges[3].request_headers, "Cookie: id=<kept out>\r\n");
    EXPECT_EQ(exchanges[3].cookies, "");
}

// Each row pairs a kind as a schema-1 store wrote it, shell-quoted, with the RunKind it must read
// as. None is expected for an unclosed quote, a missing option value, a command other than
// resolve, or options naming files.
TEST(RunKindTest, SchemaOneKindsReadAsTheyWereMade) {
    struct Row {
        std::string text;
        std::optional<RunKind> kind;
    };
    const std::vector<Row> rows{
        {"resolve", RunKind{}},
        {"resolve -L --max-hops 5 --fail -A 'it's' -H 'X-A: b' -H 'X-C:' -I --no-script "
         "--canonical",
         RunKind{.follow = true,
                 .max_hops = 5,
                 .fail = true,
                 .user_agent = "it's",
                 .headers = {"X-A: b", "X-C:"},
                 .head = true,
                 .no_script = true,
                 .canonical = true}},
        {"resolve --raw -A ''", RunKind{.raw = true, .user_agent = ""}},
        // Files named by path: their content then is unknown.
        {"resolve -L --max-hops 20 --clean-hops --rules ''", std::nullopt},
        {"resolve -L --max-hops 20 --shorteners-only --shorteners '/x'", std::nullopt},
        {"resolve -A 'a", std::nullopt},
        {"check", std::nullopt},
        {"resolve -L --max-hops", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<RunKind> kind = schema_1_run_kind(row.text);
        ASSERT_EQ(kind.has_value(), row.kind.has_value());
        if (kind) {
            // Kinds are compared through run_kind_text, the form kinds are now written in.
            EXPECT_EQ(run_kind_text(*kind), run_kind_text(*row.kind));
        }
    }
    // A header given with -H is kept out like stored headers. The text form is a JSON array of
    // option arrays, with numbers unquoted.
    EXPECT_EQ(run_kind_text(*schema_1_run_kind("resolve -L --max-hops 20 -H 'Cookie: a=b'")),
              R"([["resolve"],["-L"],["--max-hops",20],["-H","Cookie: a=<kept out>"]])");
}

}  // namespace
}  // namespace brevora::cli
