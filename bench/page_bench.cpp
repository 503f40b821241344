// The readers of a page a chain stops at (its script relocation and its canonical address)
// beside a memmem scan of the same 64 KiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_data.h"
#include "cli/chain/hop.h"
#include "text/html/canonical_link.h"
#include "text/html/script_relocation.h"

namespace brevora::bench {
namespace {

// The middle of a news page's markup, as a shortener's interstitial pads itself with it:
// navigation, links, images and paragraphs, a tag every 40 bytes or so.
std::string article_block(int n) {
    const std::string i = std::to_string(n);
    return "<div class=\"story\" id=\"story-" + i +
           "\">\n  <h2 class=\"headline\"><a href=\"/news/2026/12/story-" + i +
           ".html\" title=\"Read more\">Council approves the budget for the coming year</a>"
           "</h2>\n  <img src=\"/img/thumb-" +
           i +
           ".jpg\" alt=\"\" width=\"160\" height=\"90\" loading=\"lazy\">\n"
           "  <p class=\"teaser\">After a long debate the members agreed on new spending for "
           "schools, roads and the <em>library</em>; the vote was <strong>31 to 12</strong>."
           "</p>\n  <ul class=\"tags\"><li><a href=\"/tag/city\">City</a></li><li><a "
           "href=\"/tag/budget\">Budget</a></li></ul>\n</div>\n";
}

// A 64 KiB page: a head with styles, Open Graph tags (og:url but no canonical link, so the
// canonical reader walks every tag) and an analytics script that reads the location; the
// body's markup; near the end the script that relocates the visitor.
const std::string& interstitial_page() {
    static const std::string page = [] {
        std::string html =
            "<!DOCTYPE html>\n<html lang=\"en\"><head>\n<meta charset=\"utf-8\">\n"
            "<title>Redirecting - Example News</title>\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta property=\"og:title\" content=\"Example News\">\n"
            "<meta property=\"og:url\" content=\"https://news.example/landing\">\n"
            "<link rel=\"stylesheet\" href=\"/css/site.css?v=42\">\n"
            "<link rel=\"icon\" href=\"/favicon.ico\">\n"
            "<script>\n  var page = { path: document.location.pathname, host: "
            "window.location.hostname };\n  if (window.location.protocol === 'http:') { "
            "track('insecure'); }\n</script>\n</head>\n<body>\n<nav><ul>";
        for (int i = 0; i < 12; ++i) {
            html += "<li><a href=\"/section/" + std::to_string(i) + "\">Section</a></li>";
        }
        html += "</ul></nav>\n<main>\n";
        const std::string relocation =
            "</main>\n<script type=\"text/javascript\">\n  setTimeout(function () {\n"
            "    window.location.href = \"https://news.example/2026/12/council-budget.html"
            "?utm_source=short&utm_medium=link\";\n  }, 1500);\n</script>\n</body></html>\n";
        for (int n = 0; html.size() + relocation.size() < kPageBytesRead - 600; ++n) {
            html += article_block(n);
        }
        html += "<footer>";
        while (html.size() + relocation.size() + 9 < kPageBytesRead) {
            html += "<p>.</p>";
        }
        html += "</footer>";
        html += relocation;
        return html.substr(0, kPageBytesRead);
    }();
    return page;
}

// The baseline: one memmem over the whole page for a word it does not hold, as long as the
// word the script reader looks for ("location"): memmem skips further with a longer word.
void memmem_page(benchmark::State& state) {
    const std::string& page = interstitial_page();
    constexpr std::string_view kAbsent = "onunload";
    for (auto _ : state) {
        benchmark::DoNotOptimize(memmem(page.data(), page.size(), kAbsent.data(), kAbsent.size()));
    }
    set_bytes(state, page.size());
}
BENCHMARK(memmem_page);

void script_relocation_page(benchmark::State& state) {
    const std::string& page = interstitial_page();
    if (script_relocation_targets(page).size() != 1) {
        state.SkipWithError("the page names no one relocation");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(script_relocation_targets(page));
    }
    set_bytes(state, page.size());
}
BENCHMARK(script_relocation_page);

void canonical_link_page(benchmark::State& state) {
    const std::string& page = interstitial_page();
    if (canonical_link(page) != "https://news.example/landing") {
        state.SkipWithError("the page names no og:url");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonical_link(page));
    }
    set_bytes(state, page.size());
}
BENCHMARK(canonical_link_page);

// The same page without </head> and <body>, as a fragment comes: nothing ends the walk.
void canonical_link_bare_page(benchmark::State& state) {
    std::string page = interstitial_page();
    for (const std::string_view marker : {"</head>", "<body>"}) {
        page.replace(page.find(marker), marker.size(), std::string(marker.size(), ' '));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonical_link(page));
    }
    set_bytes(state, page.size());
}
BENCHMARK(canonical_link_bare_page);

}  // namespace
}  // namespace brevora::bench
