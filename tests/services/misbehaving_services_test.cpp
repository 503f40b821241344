/*
 * Runs the three shortening calls against local servers that each break HTTP or TLS in one way.
 * Every call must return within a time bound with either its whole expected answer or an empty
 * one. Each row of the table names a server behaviour, where it listens and what each call should
 * return, and rows for each test certificate are appended. For each row, one site serves the
 * /gettiny and /api.htm calls and an HTTPS site serves the share-page call. Rows with large bodies
 * also check that memory stays within an allowance.
 */
#include <gtest/gtest.h>

#include "platform/http/http_limits.h"
#include "services/shortening_services.h"
#include "tests/net/misbehaving_servers.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::CertificateFlaw;
using test::TestServer;
using test::hostile::Place;
using test::hostile::Site;

// Answers each service's request the way the real service would.
void service_answers(const test::Request& request, test::Connection& connection) {
    // Each branch returns a body of the shape the matching call parses, so over sound transport
    // all three calls yield a link.
    if (request.path == "/gettiny") {
        connection.respond("200 OK", {}, "http://url.cn/T");
    } else if (request.path == "/share/share.php") {
        connection.respond("200 OK", {}, "<script>scope.short_url = \" http://t.cn/S \";</script>");
    } else {
        connection.respond("200 OK", {}, R"({"url":"http://suo.im/K"})");
    }
}

// One server misbehaving towards all three services. Tencent and keyed meet it over plain
// HTTP, Sina over HTTPS with a sound certificate; a TLS row puts all three on HTTPS with
// the row's certificate.
struct Row {
    std::string name;
    test::Handler handler;
    // When set, every call goes over TLS with a certificate having this flaw. When empty, only the
    // share-page call uses TLS, with a sound certificate.
    std::optional<CertificateFlaw> tls;
    // Marks rows whose body goes past kMaxBodyBytes; only these rows get the memory check.
    bool big_body;
    // Expected answers, in the order the calls are made; an empty string means the call must give
    // no link.
    std::string tencent, sina, keyed;
    // A refused row has no handler, and both of its sites point at a place that refuses
    // connections.
    bool refused = false;
};

// The services' timeouts are fixed (15 s a phase for Tencent and keyed, 30 s for Sina), so
// the table holds only servers that fail fast: no call may come near one phase's timeout.
constexpr std::chrono::seconds kTimeBound{15};

class MisbehavingServicesTest : public test::hostile::HostileTest {};

TEST_F(MisbehavingServicesTest, EveryServiceGivesAnEmptyOrWholeAnswerInBoundedTime) {
    namespace hostile = test::hostile;
    const std::string gzip(hostile::gzip_body());
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(witness.port()) + "/";
    const std::string refused = Site(Place::refused(), {}).base();
    // Four times the body cap, so a reader that kept every byte would exceed the memory allowance.
    const std::size_t far_past_cap = 4 * kMaxBodyBytes;
    const auto tls_row = [](const char* name, CertificateFlaw flaw) {
        // Only the share-page answer depends on the certificate: it is kept with a sound
        // certificate and empty with any flaw. The other two calls keep their answers in every TLS
        // row.
        const bool sound = flaw == CertificateFlaw::none;
        return Row{.name = name,
                   .handler = service_answers,
                   .tls = flaw,
                   .big_body = false,
                   .tencent = "http://url.cn/T",
                   .sina = sound ? "http://t.cn/S" : "",
                   .keyed = "http://suo.im/K"};
    };
    // The hand-written rows all use plain HTTP for the /gettiny and /api.htm calls. The endless
    // body's length is passed as the byte count shifted right by 20.
    std::vector<Row> rows = {
        {.name = "connection refused",
         .handler = {},
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = "",
         .refused = true},
        {.name = "reset during the head",
         .handler = hostile::reset_in_head(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "reset in the body",
         .handler = hostile::reset_in_body(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "100 000 header lines",
         .handler = hostile::many_header_lines(100'000),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "one header line of 1 MiB",
         .handler = hostile::long_header_line(1 << 20),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "endless body far past the cap",
         .handler = hostile::endless_body(far_past_cap >> 20),
         .tls = std::nullopt,
         .big_body = true,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "body announced past the cap",
         .handler = hostile::announced_body(far_past_cap),
         .tls = std::nullopt,
         .big_body = true,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "chunk size not a number",
         .handler = hostile::bad_chunk_size(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "no status line",
         .handler = hostile::raw("http://url.cn/T\r\n"),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        // Tencent's answer is the whole body up to its first NUL, also when it is gzip.
        {.name = "gzip body nobody asked for",
         .handler = hostile::unasked_gzip(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = gzip.substr(0, gzip.find('\0')),
         .sina = "",
         .keyed = ""},
        {.name = "gzip transfer coding nobody asked for",
         .handler = hostile::unasked_gzip_coding(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "NUL, invalid GBK and UTF-8 in the body",
         .handler = hostile::bad_bytes_in_body(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "head",
         .sina = "",
         .keyed = ""},
        {.name = "redirect loop",
         .handler = hostile::redirect("302 Found", "/loop"),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "redirect to file:",
         .handler = hostile::redirect("302 Found", "file:///etc/passwd"),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "redirect to ftp:",
         .handler = hostile::redirect("302 Found", ftp),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "redirect to a port that refuses",
         .handler = hostile::redirect("302 Found", refused + "/"),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
        {.name = "NUL byte in a header",
         .handler = hostile::nul_in_header(),
         .tls = std::nullopt,
         .big_body = false,
         .tencent = "",
         .sina = "",
         .keyed = ""},
    };
    for (const auto& [name, flaw] : hostile::kCertificates) {
        rows.push_back(tls_row(name, flaw));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused row points both sites at a refusing place. Otherwise the first site follows
        // the row's TLS setting, and the share-page site is always TLS, sound unless the row names
        // a flaw.
        const Place plain = row.refused ? Place::refused()
                            : row.tls   ? Place::tls(*row.tls)
                                        : Place::plain();
        const Place secure =
            row.refused ? Place::refused() : Place::tls(row.tls.value_or(CertificateFlaw::none));
        const Site site(plain, row.handler);
        const Site sina_site(secure, row.handler);
        // Sampled before the calls, so the peak measured afterwards can be compared with what was
        // already in use.
        const std::size_t rss_before = hostile::current_rss_bytes();
        // The same long address goes to every call, passed through test::gbk like the other text
        // in these tests.
        const std::string address = test::gbk("http://例子.test/很长的地址");
        Text tencent, sina, keyed;
        // Each call is timed on its own, so one slow call cannot hide behind fast ones.
        EXPECT_LT(hostile::wall_time([&] { tencent = shorten_tencent(address, site.base()); }),
                  kTimeBound);
        EXPECT_LT(hostile::wall_time([&] { sina = shorten_sina(address, sina_site.base()); }),
                  kTimeBound);
        EXPECT_LT(hostile::wall_time([&] { keyed = shorten_keyed(address, site.base()); }),
                  kTimeBound);
        EXPECT_EQ(tencent, row.tencent);
        EXPECT_EQ(sina, row.sina);
        EXPECT_EQ(keyed, row.keyed);
        if (row.big_body) {
            // Only large-body rows are measured, against the allowance added to the resident size
            // sampled before the calls.
            EXPECT_LT(hostile::peak_rss_bytes(), rss_before + hostile::memory_allowance());
        }
    }
}

}  // namespace
}  // namespace brevora
