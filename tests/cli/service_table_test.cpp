// The one list of services: what --help and the manual name, and how each is asked.

#include "cli/service_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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
    ServiceAnswer cut;
    cut.status = 200;
    cut.text = "https://t.example/a";
    cut.cut = true;
    for (const ServiceEntry& service : service_table()) {
        SCOPED_TRACE(service.name);
        const ShortLinkReading reading = service.read(cut);
        EXPECT_EQ(reading.link, "");
        if (service.name == "keyed") {
            EXPECT_NE(reading.error, "reply longer than 64 KiB");
        } else {
            EXPECT_EQ(reading.error, "reply longer than 64 KiB");
        }
    }
}

}  // namespace
}  // namespace brevora::cli
