#include "cli/signals/link_signals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace brevora::cli {
namespace {

struct Row {
    const char* address;
    const char* flags;  // joined, in the output's order
};

// Every signal an address shows by itself, each with cases that show it and cases that
// come close without.
TEST(AddressSignals, Table) {
    const std::string long_address = "http://example.com/" + std::string(2048 - 19, 'a');
    const std::string longer_address = long_address + "a";
    const Row rows[] = {
        // confusable and idn
        {"http://xn--pple-43d.com/", "confusable,idn"},  // Cyrillic а, then Latin
        {"http://\xd0\xb0pple.com/", "confusable,idn"},  // the same, not punycoded
        {"http://\xd1\x80\xd0\xb0\xd1\x83\xd1\x80\xd0\xb0l.com/", "confusable,idn"},
        // Cyrillic only, yet its skeleton is Latin: "сосо" reads as "coco".
        {"http://\xd1\x81\xd0\xbe\xd1\x81\xd0\xbe.com/", "confusable,idn"},
        // A punycode label that decodes to pure Latin: international, not confusable.
        {"http://xn--bcher-kva.example/", "idn"},
        {"http://b\xc3\xbc"
         "cher.example/",
         "idn"},
        // A whole label in another script that reads like no Latin one.
        {"http://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84/", "idn"},
        {"http://XN--BCHER-KVA.example/", "idn"},
        {"http://xn--invalid-punycode-.example/", "idn"},
        {"http://apple.com/", ""},
        {"http://xn.example/", ""},
        // ip-host
        {"http://192.168.1.1/", "ip-host"},
        {"http://3232235777/", "ip-host"},
        {"http://0300.0250.1.1/", "ip-host"},
        {"http://0xc0a80101/", "ip-host"},
        {"http://[2001:db8::1]/", "ip-host"},
        {"http://[::ffff:192.168.1.1]/", "ip-host"},
        {"http://127.1/", "ip-host"},
        {"http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", "ip-host"},  // full-width digits
        {"http://1.2.3.4.5/", ""},
        {"http://4294967296/", ""},
        {"http://1.2.3.com/", ""},
        // userinfo
        {"http://bank.example@evil.example/", "userinfo"},
        {"http://user:password@example.com/", "userinfo"},
        {"http://@example.com/", "userinfo"},
        {"http://example.com/?to=a@b", ""},
        {"http://example.com/a@b", ""},
        // "\" ends the authority, as the request reads it: the host is google.com.
        {"http://google.com\\@127.0.0.1/", ""},
        {"http://127.0.0.1\\@google.com/", "ip-host"},
        // port
        {"http://example.com:8080/", "port"},
        {"https://example.com:80/", "port"},
        {"http://example.com:80/", ""},
        {"https://example.com:443/", ""},
        {"http://example.com:0080/", ""},
        {"http://example.com:/", ""},
        // deep-subdomain, under multi-label suffixes too
        {"http://a.b.c.d.e.example.com/", "deep-subdomain"},
        {"http://a.b.c.d.e.example.co.uk/", "deep-subdomain"},
        {"http://a.b.c.d.e.me.github.io/", "deep-subdomain"},
        {"http://a.b.c.d.example.co.uk/", ""},
        {"http://a.b.c.d.me.github.io/", ""},
        {"http://co.uk/", ""},
        // encoded-host
        {"http://ex%61mple.com/", "encoded-host"},
        {"http://example.com./", "encoded-host"},
        {"http://example.com/%61", ""},
        {"http://%31%32%37.0.0.1/", "ip-host,encoded-host"},
        // long
        {long_address.c_str(), ""},
        {longer_address.c_str(), "long"},
        // none at all
        {"https://example.org/path?q=1#f", ""},
        {"http://", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(address_signals(row.address, nullptr).flags.joined(), row.flags);
    }
}

TEST(AddressSignals, ConfusableLabelGivesItsLatinSkeleton) {
    const AddressSignals signals = address_signals("http://xn--pple-43d.com/", nullptr);
    ASSERT_EQ(signals.confusable_labels.size(), 1U);
    EXPECT_EQ(signals.confusable_labels[0].first, "\xd0\xb0pple");
    EXPECT_EQ(signals.confusable_labels[0].second, "apple");
    EXPECT_EQ(signals.host_ascii, "xn--pple-43d.com");
    EXPECT_EQ(signals.host_unicode, "\xd0\xb0pple.com");
}

TEST(AddressSignals, IdnGivesBothForms) {
    const AddressSignals signals = address_signals(
        "http://B\xc3\x9c"
        "CHER.example/",
        nullptr);
    EXPECT_EQ(signals.host_ascii, "xn--bcher-kva.example");
    EXPECT_EQ(signals.host_unicode,
              "b\xc3\xbc"
              "cher.example");
}

TEST(AddressSignals, IpHostTellsItsSpelling) {
    EXPECT_EQ(address_signals("http://3232235777/", nullptr).ip_spelling, "decimal");
    EXPECT_EQ(address_signals("http://[::ffff:c0a8:101]/", nullptr).ip_spelling, "ipv4-mapped");
}

TEST(AddressSignals, SiteIsTheRegistrableDomain) {
    EXPECT_EQ(address_signals("http://a.b.example.co.uk/", nullptr).site, "example.co.uk");
    EXPECT_EQ(address_signals("http://x.me.github.io/", nullptr).site, "me.github.io");
    EXPECT_EQ(address_signals("http://localhost:8080/", nullptr).site, "localhost");
}

ShortenerList list_of(std::string_view text) {
    Result<ShortenerList> list = ShortenerList::from_text(text);
    EXPECT_TRUE(list) << list.failure().words;
    return list ? std::move(*list) : ShortenerList();
}

struct ChainRow {
    const char* name;
    std::vector<std::string> addresses;
    std::size_t hops;
    std::vector<std::string> flags;  // per address
    const char* all;
};

TEST(ChainSignals, Table) {
    const ShortenerList shorteners = list_of("bit.ly\nt.co\n");
    const ChainRow rows[] = {
        {.name = "one address",
         .addresses = {"https://example.com/"},
         .hops = 1,
         .flags = {""},
         .all = ""},
        {.name = "downgrade",
         .addresses = {"https://a.example/", "http://a.example/x"},
         .hops = 2,
         .flags = {"", "downgrade"},
         .all = "downgrade"},
        {.name = "upgrade is no downgrade",
         .addresses = {"http://a.example/", "https://a.example/x"},
         .hops = 2,
         .flags = {"", ""},
         .all = ""},
        {.name = "cross-site",
         .addresses = {"https://bit.ly/x", "https://www.example.co.uk/y"},
         .hops = 2,
         .flags = {"", "cross-site"},
         .all = "cross-site"},
        {.name = "same registrable domain under co.uk",
         .addresses = {"https://a.example.co.uk/", "https://b.example.co.uk/"},
         .hops = 2,
         .flags = {"", ""},
         .all = ""},
        {.name = "two sites under github.io",
         .addresses = {"https://one.github.io/", "https://two.github.io/"},
         .hops = 2,
         .flags = {"", "cross-site"},
         .all = "cross-site"},
        {.name = "back to the start still left it",
         .addresses = {"https://a.example/", "https://b.example/", "https://a.example/z"},
         .hops = 3,
         .flags = {"", "cross-site", ""},
         .all = "cross-site"},
        {.name = "nested shorteners",
         .addresses = {"https://bit.ly/a", "https://t.co/b", "https://bit.ly/c"},
         .hops = 3,
         .flags = {"", "cross-site,nested-shorteners", ""},
         .all = "cross-site,nested-shorteners"},
        {.name = "one shortener asked twice is not nested",
         .addresses = {"https://bit.ly/a", "https://www.bit.ly/b"},
         .hops = 2,
         .flags = {"", ""},
         .all = ""},
        {.name = "five hops are not many",
         .addresses = {"https://a.example/1", "https://a.example/2", "https://a.example/3",
                       "https://a.example/4", "https://a.example/5"},
         .hops = 5,
         .flags = {"", "", "", "", ""},
         .all = ""},
        {.name = "six hops are many",
         .addresses = {"https://a.example/1", "https://a.example/2", "https://a.example/3",
                       "https://a.example/4", "https://a.example/5", "https://a.example/6"},
         .hops = 6,
         .flags = {"", "", "", "", "", ""},
         .all = "many-hops"},
    };
    for (const ChainRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ChainSignals chain = chain_signals(row.addresses, row.hops, &shorteners);
        ASSERT_EQ(chain.addresses.size(), row.flags.size());
        for (std::size_t i = 0; i < row.flags.size(); ++i) {
            EXPECT_EQ(chain.addresses[i].flags.joined(), row.flags[i]) << "address " << i;
        }
        EXPECT_EQ(chain.all.joined(), row.all);
    }
}

TEST(ChainSignals, CountsTheDistinctSites) {
    const ChainSignals chain = chain_signals(
        {"https://a.example/", "https://x.b.example/", "https://y.b.example/", "http://1.2.3.4/"},
        4, nullptr);
    EXPECT_EQ(chain.sites, (std::vector<std::string>{"a.example", "b.example", "1.2.3.4"}));
}

TEST(ShortenerList, ReadsHostsOneALine) {
    const ShortenerList list = list_of("# comment\n\nBit.LY\r\n  t.co  \n\xd0\xb0.example\n");
    EXPECT_EQ(list.size(), 3U);
    EXPECT_TRUE(list.holds("bit.ly"));
    EXPECT_TRUE(list.holds("BIT.ly."));
    EXPECT_TRUE(list.holds("www.bit.ly"));
    EXPECT_TRUE(list.holds("t.co"));
    EXPECT_FALSE(list.holds("x.bit.ly"));
    EXPECT_FALSE(list.holds("bit.ly.example"));
    EXPECT_FALSE(list.holds("t.com"));
}

TEST(ShortenerList, NamesTheFirstLineThatIsNoHost) {
    const char* bad[] = {"bit.ly\nhttp://t.co/\n", "bit.ly\nt.co x\n", "bit.ly\n.t.co\n",
                         "bit.ly\nt..co\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const Result<ShortenerList> list = ShortenerList::from_text(text);
        ASSERT_FALSE(list);
        EXPECT_EQ(list.failure().code, kUnreadableShortenerList);
        EXPECT_EQ(list.failure().words, "line 2: not a host name");
    }
}

TEST(ReadSignalList, NamesAndErrors) {
    EXPECT_EQ(read_signal_list("idn,ip-host,long")->joined(), "idn,ip-host,long");
    EXPECT_EQ(read_signal_list("many-hops")->joined(), "many-hops");
    for (const char* bad : {"", "idn,", "IDN", "idn,bogus", ",idn"}) {
        SCOPED_TRACE(bad);
        const Result<SignalSet> list = read_signal_list(bad);
        ASSERT_FALSE(list);
        EXPECT_EQ(list.failure().code, kUnknownFlag);
        EXPECT_NE(list.failure().words, "");
    }
    EXPECT_EQ(read_signal_list("idn,bogus").failure().words.substr(0, 26),
              "no such flag: 'bogus' (fla");
}

TEST(Signals, NamesAreStableAndOrdered) {
    std::string names;
    for (const SignalInfo& info : kSignals) {
        EXPECT_EQ(signal_name(info.signal), info.name);
        EXPECT_FALSE(info.meaning.empty());
        names += std::string(info.name) + " ";
    }
    EXPECT_EQ(names,
              "confusable idn ip-host userinfo port downgrade cross-site deep-subdomain "
              "nested-shorteners many-hops encoded-host long ");
}

// The manual page explains each flag in the words --help uses, under its name.
TEST(Signals, TheManualPageExplainsEach) {
    std::ifstream file(BREVORA_CLI_MAN_PAGE);
    std::ostringstream page;
    page << file.rdbuf();
    ASSERT_FALSE(page.str().empty());
    for (const SignalInfo& info : kSignals) {
        std::string name;
        for (const char c : info.name) {
            name += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        const std::string entry = ".TP\n.B " + name + "\n" + std::string(info.meaning) + "\n";
        EXPECT_NE(page.str().find(entry), std::string::npos) << entry;
    }
}

}  // namespace
}  // namespace brevora::cli
