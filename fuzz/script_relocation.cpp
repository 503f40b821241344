// The reader of a page's script relocations, straight from the server, and the hop it makes
// of them. Input: the page.
#include <algorithm>
#include <string>

#include "cli/chain/chain_follower.h"
#include "cli/chain/hop.h"
#include "fuzz/fuzz_input.h"
#include "text/html/script_relocation.h"

using brevora::fuzz::check;

// The page's bytes go straight to script_relocation_targets and, wrapped as a 200 text/html
// answer, to hop_target, and the checks tie the two readings together.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view page = input.rest();
    // Target checks search only this prefix of kPageBytesRead bytes; substr clamps the length, so
    // a shorter page is taken whole.
    const std::string_view read = page.substr(0, brevora::kPageBytesRead);
    const auto targets = brevora::script_relocation_targets(page);
    check(targets.size() <= brevora::kMostScriptTargets, "at most the most targets");
    // A backslash anywhere in the prefix lets a target differ from the page's own bytes, so the
    // containment check below is waived for such a page.
    const bool escapes = read.find('\\') != std::string_view::npos;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string& target = targets[i];
        check(!target.empty() && target.front() != '#', "a target leaves the page");
        check(target.find_first_of("\r\n") == std::string::npos, "a target is on one line");
        check(escapes || read.find(target) != std::string_view::npos,
              "a target without escapes is a part of the page");
        // Counting every target against the whole list is quadratic, but the list is bounded by
        // kMostScriptTargets.
        check(std::count(targets.begin(), targets.end(), target) == 1, "targets are distinct");
    }

    brevora::cli::HopAnswer answer;
    answer.status = 200;
    answer.content_type = "text/html";
    answer.body = std::string(page);
    const auto hop = brevora::cli::hop_target(answer, {.page = "http://a.test/p/q"});
    // A script hop must be an absolute http or https address, and only a page with at least one
    // target may give one.
    if (hop && hop->kind == "script") {
        check(hop->address.starts_with("http://") || hop->address.starts_with("https://"),
              "a script hop goes to a web address");
        check(!targets.empty(), "a script hop comes from a target");
    }
    // The same answer with .script = false must never yield a script hop, whatever the page holds.
    const auto off = brevora::cli::hop_target(answer, {.page = "http://a.test/", .script = false});
    check(!off || off->kind != "script", "no script hop when script is off");
    return 0;
}
