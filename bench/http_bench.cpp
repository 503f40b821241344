// Both HTTP clients beside a bare libcurl GET of the same page from the same local server:
// the cost of one request of a small page (plain and TLS), and the time and peak memory of
// large bodies.
//
// Times are the client thread's processor time, so the server's threads (one per
// connection) do not count on either side. Peak memory is measured in a fresh child
// process per case (see peak_growth), reported as counters in units of the body's size.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench_data.h"
#include "net/request_object_fetch.h"
#include "net/session_fetch.h"
#include "platform/http/winhttp.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_server.h"

namespace brevora::bench {
namespace {

using test::Connection;
using test::Request;
using test::TestCa;
using test::TestServer;

constexpr std::size_t kSmallPageSize = 2048;
constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kBlockSize = 64 * 1024;

enum class Scheme { http, https };

// A large body goes out in blocks of this text with a Content-Length, so the server never
// holds a whole body and the parent's memory stays small.
const std::string& body_block() {
    static const std::string block = mixed_gbk_text(kBlockSize, 7);
    return block;
}

void serve_body(const Request& request, Connection& connection) {
    const std::size_t size = std::stoul(request.path.substr(std::string("/body/").size()));
    connection.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                     std::to_string(size) + "\r\n\r\n");
    for (std::size_t left = size; left > 0;) {
        const std::size_t step = std::min(left, kBlockSize);
        if (!connection.write(std::string_view(body_block()).substr(0, step))) {
            return;
        }
        left -= step;
    }
}

void add_routes(TestServer& server) {
    server.route("/small", TestServer::reply("200 OK", "Content-Type: text/html\r\n",
                                             utf8_page(kSmallPageSize)));
    for (const std::size_t mib : {std::size_t{1}, std::size_t{8}, std::size_t{32}}) {
        server.route("/body/" + std::to_string(mib * kMiB), serve_body);
    }
}

TestServer& server(Scheme scheme) {
    static TestServer plain;
    static TestServer secure(TestCa::shared().server());
    static const bool routed = [] {
        add_routes(plain);
        add_routes(secure);
        winhttp::add_trusted_certificate_authority(TestCa::shared().ca_file());
        return true;
    }();
    (void)routed;
    return scheme == Scheme::http ? plain : secure;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// What a user of libcurl would write: a fresh easy handle per request, the body appended
// to a string.
std::string curl_get(const std::string& url, bool secure) {
    std::string body;
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (secure) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, TestCa::shared().ca_file().c_str());
    }
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return body;
}

std::string small_url(Scheme scheme) {
    return server(scheme).url("/small");
}

void small_page_curl(benchmark::State& state, Scheme scheme) {
    const std::string url = small_url(scheme);
    curl_get(
        url,
        scheme ==
            Scheme::https);  // warm: the first TLS connection also loads the trusted certificates
    for (auto _ : state) {
        benchmark::DoNotOptimize(curl_get(url, scheme == Scheme::https));
    }
}
BENCHMARK_CAPTURE(small_page_curl, http, Scheme::http);
BENCHMARK_CAPTURE(small_page_curl, https, Scheme::https);

void small_page_request_object(benchmark::State& state, Scheme scheme) {
    const std::string url = small_url(scheme);
    request_object_fetch(
        url);  // warm: the first TLS connection also loads the trusted certificates
    for (auto _ : state) {
        benchmark::DoNotOptimize(request_object_fetch(url));
    }
}
BENCHMARK_CAPTURE(small_page_request_object, http, Scheme::http);
BENCHMARK_CAPTURE(small_page_request_object, https, Scheme::https);

void small_page_session(benchmark::State& state, Scheme scheme) {
    const std::string url = small_url(scheme);
    session_fetch(url);  // warm: the first TLS connection also loads the trusted certificates
    for (auto _ : state) {
        benchmark::DoNotOptimize(session_fetch(url));
    }
}
BENCHMARK_CAPTURE(small_page_session, http, Scheme::http);
BENCHMARK_CAPTURE(small_page_session, https, Scheme::https);

long resident_kib() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// How far `call` raises the peak resident memory, in KiB, measured in a forked child so
// that no earlier case's peak masks it. The child inherits the parent's peak, so after one
// warm-up call it returns the free memory it holds, resets its peak ("5" into clear_refs)
// and measures from its resident size at that moment.
// -1 when it could not be measured.
long peak_growth_kib(const std::function<void()>& call) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // A forked child shares the parent's library code and data but maps those pages
        // into its own tables only as it touches them, and they count as its resident
        // memory then: a first call grows by the code it runs (0.8 MiB for bare libcurl,
        // 2.3 MiB for session_fetch), which the parent, having made the same call, already
        // holds. One call first, so that only the memory a call itself uses is measured.
        call();
        // Free memory the parent kept from earlier cases, and the warm-up call's, would
        // otherwise be reused unseen.
        malloc_trim(0);
        if (FILE* clear_refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear_refs);
            std::fclose(clear_refs);
        }
        const long before = resident_kib();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long growth = usage.ru_maxrss > before + 1024 ? -1 : 0;  // the peak was not reset
        call();
        getrusage(RUSAGE_SELF, &usage);
        if (growth == 0) {
            growth = usage.ru_maxrss - before;
        }
        const bool written = write(pipe_ends[1], &growth, sizeof growth) == sizeof growth;
        _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    long growth = -1;
    if (child < 0 || read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) {
        growth = -1;
    }
    close(pipe_ends[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return growth;
}

// Times `fetch` of a body of state.range(0) MiB and reports its peak memory growth as a
// multiple of the body's size.
void large_body(benchmark::State& state,
                const std::function<std::size_t(const std::string&)>& fetch) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string url = server(Scheme::http).url("/body/" + std::to_string(size));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fetch(url));
    }
    set_bytes(state, size);
    const long growth = peak_growth_kib([&] {
        if (fetch(url) != size) {
            std::fputs("large body: wrong size\n", stderr);
        }
    });
    state.counters["peak_per_body"] = static_cast<double>(growth) * 1024.0 / double(size);
}

void large_body_curl(benchmark::State& state) {
    large_body(state, [](const std::string& url) { return curl_get(url, false).size(); });
}

void large_body_request_object(benchmark::State& state) {
    large_body(state, [](const std::string& url) { return request_object_fetch(url).size(); });
}

// The decoded text is the result; its size is the body's here (no NUL, no charset to
// re-decode from).
void large_body_session(benchmark::State& state) {
    large_body(state, [](const std::string& url) { return session_fetch(url).size(); });
}

BENCHMARK(large_body_curl)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(large_body_request_object)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(large_body_session)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevora::bench
