// The address reader beside libcurl's URL API: both read 100,000 addresses of the shapes a
// batch holds and write each back whole (curl_url_set, then curl_url_get of the URL with
// the host in punycode, as the reader gives it).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "text/web_address.h"

namespace brevora::bench {
namespace {

// Each benchmark iteration walks all of these addresses.
constexpr std::size_t kAddresses = 100'000;

// Short links, long tracking addresses, internationalised hosts, in a fixed mix.
const std::vector<std::string>& addresses() {
    // Built once on first use, before the timed loop starts, so generation costs are not measured.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        made.reserve(kAddresses);
        for (std::size_t n = 0; n < kAddresses; ++n) {
            const std::string i = std::to_string(n);
            // Six shapes in turn, so the mix is the same on every run.
            switch (n % 6) {
                case 0:
                    made.push_back("https://bit.ly/3xYz" + i);
                    break;
                case 1:
                    made.push_back("http://t.co/Ab" + i + "Cd");
                    break;
                case 2:
                    made.push_back("https://www.shop.example.com/products/item-" + i +
                                   "/details?utm_source=newsletter&utm_medium=email&utm_campaign="
                                   "spring_sale_2024&utm_content=hero_banner&fbclid=IwAR3x" +
                                   i + "kLmNoPqRsTuVwXyZ0123456789abcdef&ref=feed#reviews");
                    break;
                case 3:
                    made.push_back("https://news.example.co.uk/articles/2024/05/" + i +
                                   "/a-rather-long-title-of-an-article?gclid=Cj0KCQjw" + i +
                                   "&mc_eid=abc123");
                    break;
                case 4:
                    // The literal is split because "\xBCcher" would read 'c' as a further hex
                    // digit of the escape.
                    made.push_back(
                        "http://b\xC3\xBC"
                        "cher" +
                        i + ".example/suche?q=" + i);
                    break;
                default:
                    made.push_back("https://\xE4\xBE\x8B\xE3\x81\x88" + i +
                                   ".jp/path/to/page.html");
                    break;
            }
        }
        return made;
    }();
    return all;
}

void read_web_addresses(benchmark::State& state) {
    const auto& all = addresses();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& address : all) {
            const auto read = read_web_address(address);
            // A failed read adds nothing, the same as a failed curl step below.
            bytes += read ? read->href.size() : 0;
        }
        // Keeps the summed lengths alive so the compiler cannot drop the reading loop.
        benchmark::DoNotOptimize(bytes);
    }
    // Reports iterations × 100,000 items, for a per-address rate.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(read_web_addresses)->Unit(benchmark::kMillisecond);

void curl_url_api(benchmark::State& state) {
    const auto& all = addresses();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& address : all) {
            // A fresh handle per address, freed by curl_url_cleanup even when curl_url_set fails.
            const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(),
                                                                          &curl_url_cleanup);
            char* whole = nullptr;
            if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
                curl_url_get(url.get(), CURLUPART_URL, &whole, CURLU_PUNYCODE) == CURLUE_OK) {
                bytes += std::char_traits<char>::length(whole);
                curl_free(whole);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(curl_url_api)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevora::bench
// Supplies the main that runs the two benchmarks above.
BENCHMARK_MAIN();
