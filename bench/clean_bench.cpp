// --clean per address with a ClearURLs-format file of 200 providers, beside our own lists
// alone. Goal: at most 5 µs per address with the rules.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/link_cleaner.h"

namespace brevora::bench {
namespace {

constexpr int kProviders = 200;
constexpr int kAddresses = 1000;

std::string data_file(const std::string& name) {
    std::ifstream file(std::string(BREVORA_SOURCE_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Provider n's site name: six to ten letters, different for each provider as the sites of
// a real rules file are (a fixed generator, so every run measures the same file).
std::string site_name(int n) {
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(n) * 16777619u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::string name;
    const std::uint32_t length = 6 + next() % 5;
    for (std::uint32_t i = 0; i < length; ++i) {
        name.push_back(static_cast<char>('a' + next() % 26));
    }
    return name;
}

// A rules file shaped like the one users keep: a provider per site, its address pattern in
// the format's usual form, a dozen parameter rules, a raw rule, an exception and a
// redirection; and one provider for every address with 40 rules, as the format's global
// rules are.
std::string rules_file() {
    std::string text =
        "{\"providers\": {\n  \"globalRules\": {\"urlPattern\": \".*\", \"rules\": [";
    for (int rule = 0; rule < 40; ++rule) {
        text += (rule == 0 ? "" : ", ") + std::string("\"gtrk") + std::to_string(rule) + "\"";
    }
    text += ", \"(?:%3F)?ga_[a-z_]+\"]}";
    for (int n = 1; n < kProviders; ++n) {
        const std::string site = site_name(n);
        text += ",\n  \"" + site +
                "\": {\"urlPattern\": \"^https?:\\\\/\\\\/(?:[a-z0-9-]+\\\\.)*?" + site +
                "(?:\\\\.[a-z]{2,}){1,}\", \"rules\": [";
        for (int rule = 0; rule < 12; ++rule) {
            text += (rule == 0 ? "" : ", ") + std::string("\"") + site + "_ref" +
                    std::to_string(rule) + "\"";
        }
        text +=
            ", \"tag_[a-z0-9]+\"], \"rawRules\": [\"\\\\/ref=[^\\\\/?]*\"], "
            "\"exceptions\": [\"^https?:\\\\/\\\\/[a-z]+\\\\." +
            site +
            "\\\\.com\\\\/keep\"], "
            "\"redirections\": [\"^https?:\\\\/\\\\/(?:[a-z0-9-]+\\\\.)*?" +
            site + "\\\\.com\\\\/out\\\\?to=([^&]*)\"], \"completeProvider\": false}";
    }
    return text + "\n}}\n";
}

// A thousand addresses: one in five on a provider's site, the rest elsewhere; each with a
// few parameters, some of them tracking.
const std::vector<std::string>& addresses() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kAddresses; ++i) {
            const std::string host = i % 5 == 0
                                         ? "www." + site_name(1 + i % (kProviders - 1)) + ".com"
                                         : "news" + std::to_string(i) + ".example.org";
            out.push_back("https://" + host + "/articles/2026/" + std::to_string(i) +
                          "/a-long-title-for-the-page?id=" + std::to_string(i) +
                          "&utm_source=feed&utm_medium=rss&page=2&fbclid=IwAR" +
                          std::to_string(i * 7919) + "#comments");
        }
        return out;
    }();
    return list;
}

CleaningLists lists(bool with_rules) {
    CleaningLists made{TrackingParameters::read(data_file("tracking-parameters.txt")),
                       WrapperLinks::read(data_file("wrapper-links.txt")),
                       {}};
    if (with_rules) {
        made.providers = read_clearurls_rules(rules_file())->providers;
    }
    return made;
}

// One address per iteration, the thousand in turn: the time shown is per address.
void clean_each(benchmark::State& state, const CleaningLists& with) {
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clean_address(with, addresses()[next]));
        next = (next + 1) % addresses().size();
    }
}

void clean_with_200_providers(benchmark::State& state) {
    static const CleaningLists with = lists(true);
    if (with.providers.size() != kProviders) {
        state.SkipWithError("the rules file did not load");
        return;
    }
    clean_each(state, with);
}
BENCHMARK(clean_with_200_providers)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void clean_with_our_lists(benchmark::State& state) {
    static const CleaningLists with = lists(false);
    clean_each(state, with);
}
BENCHMARK(clean_with_our_lists)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void load_200_providers(benchmark::State& state) {
    const std::string text = rules_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_clearurls_rules(text));
    }
}
BENCHMARK(load_200_providers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevora::bench

BENCHMARK_MAIN();
