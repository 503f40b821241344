// Decoding a response body by its declared charset beside a plain iconv conversion of the
// same bytes into the program's text encoding.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <memory>

#include "bench_data.h"
#include "net/response_text.h"
#include "platform/charset/code_points.h"
#include "text/regex_object.h"

namespace brevora::bench {
namespace {

constexpr std::size_t kPageSize = 1 << 20;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

const Bytes& utf8_body() {
    static const Bytes body = bytes_of(utf8_page(kPageSize));
    return body;
}

const Bytes& gbk_body() {
    static const Bytes body = bytes_of(gbk_page(kPageSize));
    return body;
}

// What a user would write: one conversion into a buffer large enough for any output.
void iconv_utf8_to_gb18030(benchmark::State& state) {
    const Bytes& body = utf8_body();
    for (auto _ : state) {
        const iconv_t cd = iconv_open("GB18030", "UTF-8");
        const std::size_t capacity = body.size() * 2;
        const std::unique_ptr<char[]> out(new char[capacity]);
        // iconv's signature is not const-correct.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(body.data()));
        std::size_t in_left = body.size();
        char* dst = out.get();
        std::size_t dst_left = capacity;
        benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &dst, &dst_left));
        benchmark::DoNotOptimize(out.get());
        iconv_close(cd);
    }
    set_bytes(state, body.size());
}
BENCHMARK(iconv_utf8_to_gb18030);

void decode_page(benchmark::State& state, const Bytes& body) {
    for (auto _ : state) {
        RegexObject regex;
        benchmark::DoNotOptimize(decode_response_text(body, regex));
    }
    set_bytes(state, body.size());
}

void decode_utf8_page(benchmark::State& state) {
    decode_page(state, utf8_body());
}
BENCHMARK(decode_utf8_page);

// For reference: a page already in the program's encoding is only sniffed and copied.
void decode_gbk_page(benchmark::State& state) {
    decode_page(state, gbk_body());
}
BENCHMARK(decode_gbk_page);

// The two conversions a small UTF-8 page goes through on every fetch: its sniff window (the
// first 1024 bytes read as the program's text) to UTF-16, and the whole page from UTF-8.
constexpr std::size_t kSmallPageSize = 2048;
constexpr std::size_t kSniffSize = 1024;

const std::string& small_page() {
    static const std::string page = utf8_page(kSmallPageSize);
    return page;
}

void small_page_text_of_utf8(benchmark::State& state) {
    const std::string& page = small_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(charset::text_of_utf8(page));
    }
    set_bytes(state, page.size());
}
BENCHMARK(small_page_text_of_utf8);

void small_page_sniff_unicode_of_text(benchmark::State& state) {
    const std::string_view window = std::string_view(small_page()).substr(0, kSniffSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(charset::unicode_of_text(window));
    }
    set_bytes(state, window.size());
}
BENCHMARK(small_page_sniff_unicode_of_text);

}  // namespace
}  // namespace brevora::bench
