// The one list of services: what --help and the manual name, and how each is asked.

#include "cli/service_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/test_server.h"

namespace brevora::cli {
namespace {

// The manual's shorten section names every service of the table, and no other.
TEST(ServiceTable, TheManualNamesEachService) {
    std::ifstream file(BREVORA_CLI_MAN_PAGE);
    std::ostringstream page;
    page << file.rdbuf();
    const std::string text = page.str();
    const std::size_t start = text.find(".BR \\-s \", \" \\-\\-service");
    ASSERT_NE(start, std::string::npos);
    const std::string entry = text.substr(start, text.find(".TP", start) - start);
    // Names are set in bold: on a .BR line, the first argument and every second one after.
    std::set<std::string> named;
    const std::regex argument("\"[^\"]*\"|\\S+");
    const std::regex name("[a-z]+");
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(".BR ")) {
            continue;
        }
        line.erase(0, 4);
        int index = 0;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), argument);
             it != std::sregex_iterator(); ++it, ++index) {
            if (index % 2 == 0 && std::regex_match(it->str(), name)) {
                named.insert(it->str());
            }
        }
    }
    std::set<std::string> listed;
    for (const ServiceEntry& service : service_table()) {
        listed.insert(std::string(service.name));
    }
    EXPECT_EQ(named, listed) << entry;
}

TEST(ServiceTable, NamesAreFoundAndListedForAPerson) {
    for (const ServiceEntry& service : service_table()) {
        ASSERT_EQ(find_service(service.name), &service);
        EXPECT_NE(service.ask, nullptr);
        EXPECT_NE(service.read, nullptr);
    }
    EXPECT_EQ(find_service("nope"), nullptr);
    EXPECT_EQ(find_service("Tencent"), nullptr);
    EXPECT_EQ(service_names(), "tencent, sina, keyed, isgd, vgd, tinyurl or dagd");
}

// How each reads a reply cut at 64 KiB: the plain ones refuse it, the keyed one reads its
// JSON within its own bounds.
TEST(ServiceTable, ACutReplyIsNoLinkButForTheKeyedService) {
    const ServiceReply cut{.text = "https://t.example/a", .cut = true};
    for (const ServiceEntry& service : service_table()) {
        SCOPED_TRACE(service.name);
        const Result<std::string> reading = service.read(200, cut);
        ASSERT_FALSE(reading);
        if (service.name == "keyed") {
            EXPECT_NE(reading.failure().words, "reply longer than 64 KiB");
        } else {
            EXPECT_EQ(reading.failure().words, "reply longer than 64 KiB");
            EXPECT_EQ(reading.failure().code, kReplyTooLong);
        }
    }
}

// A body that breaks off after its head is the exchange's failure; the status shows
// beside it where the client read one (Sina's session client), 0 where it did not.
TEST(ServiceTable, ABodyCutShortIsAFailureWithTheStatusItCameWith) {
    test::TestServer server;
    server.route("*", [](const test::Request&, test::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nhttp://t.test/1");
        connection.close();
    });
    const std::pair<std::string_view, int> rows[] = {{"sina", 200}, {"tencent", 0}};
    for (const auto& [name, status] : rows) {
        SCOPED_TRACE(name);
        const InputDeadline deadline(std::chrono::seconds(30));
        const ShortLinkReading reading =
            shorten_with(*find_service(name), "http://a.test/", server.origin(), "", {}, deadline);
        EXPECT_EQ(reading.status, status);
        ASSERT_FALSE(reading.link);
        EXPECT_EQ(reading.link.failure().code, "cut_off");
        EXPECT_EQ(reading.link.failure().words, "response cut off");
    }
}

}  // namespace
}  // namespace brevora::cli
