// Collecting Set-Cookie lines and merging them into a jar. Input: "jar\0response headers".
#include <set>
#include <string>

#include "fuzz/fuzz_input.h"
#include "net/cookies.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    brevora::CookieText jar(input.field());
    const std::string_view headers = input.rest();

    // An empty last Set-Cookie piece leaves a "; " at the end by design; merging drops it.
    brevora::CookieText received = brevora::collect_set_cookies(headers);

    const brevora::CookieText merged = brevora::merge_cookies(jar, received);
    check(merged == jar, "the jar holds the merged text");
    std::set<std::string_view> seen;
    for (const std::string_view item : brevora::split(merged, "; ")) {
        check(!item.ends_with("=deleted"), "no deleted cookie is kept");
        check(seen.insert(item).second, "no item twice");
    }

    // The same variable as jar and received.
    brevora::CookieText same = merged;
    brevora::merge_cookies(same, same);
    return 0;
}
