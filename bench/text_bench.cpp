// Text operations beside the baselines a user would pick: memmem for finding a marker,
// curl_easy_escape for percent-encoding, and linear growth for the header and cookie texts.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "bench_data.h"
#include "net/cookies.h"
#include "net/request_headers.h"
#include "platform/charset/codepage.h"
#include "text/text_between.h"
#include "text/text_primitives.h"
#include "text/url_encode.h"

namespace brevora::bench {
namespace {

constexpr std::size_t kTextSize = 16 << 20;
constexpr std::size_t kAddressSize = 1 << 20;

// "短网址: <a href=\"" in GBK, then the address and a closing quote, 4 KiB before the end.
const Text kLeftMarker = "\xB6\xCC\xCD\xF8\xD6\xB7: <a href=\"";
const Text kRightMarker = "\"";

const Text& marked_text() {
    static const Text text = mixed_gbk_text_with(
        kTextSize, kTextSize - 4096, kLeftMarker + "https://b.example/x1Yz" + kRightMarker);
    return text;
}

const Text& address() {
    static const Text text = long_address(kAddressSize);
    return text;
}

const std::string& address_utf8() {
    static const std::string text = text_to_utf8(address());
    return text;
}

// --- Finding a marker near the end of 16 MiB ---

void memmem_marker(benchmark::State& state) {
    const Text& text = marked_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            memmem(text.data(), text.size(), kLeftMarker.data(), kLeftMarker.size()));
    }
    set_bytes(state, text.size());
}
BENCHMARK(memmem_marker);

void search_marker(benchmark::State& state) {
    const Text& text = marked_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(search(text, kLeftMarker));
    }
    set_bytes(state, text.size());
}
BENCHMARK(search_marker);

void text_between_marker(benchmark::State& state) {
    const Text& text = marked_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text_between(text, kLeftMarker, kRightMarker));
    }
    set_bytes(state, text.size());
}
BENCHMARK(text_between_marker);

// --- Percent-encoding a 1 MiB address ---

void escape_with_curl(benchmark::State& state, const std::string& bytes) {
    CURL* handle = curl_easy_init();
    for (auto _ : state) {
        const std::unique_ptr<char, decltype(&curl_free)> escaped(
            curl_easy_escape(handle, bytes.data(), static_cast<int>(bytes.size())), &curl_free);
        benchmark::DoNotOptimize(escaped.get());
    }
    curl_easy_cleanup(handle);
    set_bytes(state, bytes.size());
}

void curl_escape_gbk(benchmark::State& state) {
    escape_with_curl(state, address());
}
BENCHMARK(curl_escape_gbk);

// The strictest baseline for the UTF-8 form: curl is handed the UTF-8 bytes ready made.
void curl_escape_utf8(benchmark::State& state) {
    escape_with_curl(state, address_utf8());
}
BENCHMARK(curl_escape_utf8);

void url_encode_plain(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(url_encode(address(), false, false));
    }
    set_bytes(state, address().size());
}
BENCHMARK(url_encode_plain);

void url_encode_unreserved_utf8(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(url_encode(address(), true, true));
    }
    set_bytes(state, address().size());
}
BENCHMARK(url_encode_unreserved_utf8);

// --- Growth with the number of header lines and cookie items ---

void normalise_headers(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Text block = header_block(count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalise_header_block(block));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(normalise_headers)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// A jar of n items and a response of n items, half of them new names and one in ten deleted.
void merge_cookie_jar(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Text jar_items = cookie_items(count, 0, 0);
    const Text received_items = cookie_items(count, count / 2, 10);
    for (auto _ : state) {
        CookieText jar = jar_items;  // both are rewritten in place
        CookieText received = received_items;
        benchmark::DoNotOptimize(merge_cookies(jar, received));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(merge_cookie_jar)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace brevora::bench
