// The extractor of addresses from free text (--extract), straight from a user's input.
// Input: the text.
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/link_extract.h"

using brevora::fuzz::ascii_folded;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view text = input.rest();
    // Starting at the text's start lets the first link begin at offset 0; each later link must
    // start at or after the end of the one before, so overlapping or reordered links fail.
    const char* previous_end = text.data();
    for (const std::string_view link : brevora::extract_links(text)) {
        check(link.data() >= previous_end && link.data() + link.size() <= text.data() + text.size(),
              "links are parts of the text, in order, apart");
        previous_end = link.data() + link.size();
        const std::string folded = ascii_folded(link.substr(0, 8));
        const std::size_t scheme = folded.starts_with("https://")  ? 8
                                   : folded.starts_with("http://") ? 7
                                                                   : 0;
        check(scheme != 0, "a link starts with http:// or https://");
        check(link.size() > scheme, "a link has a host");
        for (const char c : link) {
            check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F, "a link holds no blank");
        }
        // The extractor must strip trailing punctuation, so a sentence-ending "." or "," is never
        // part of a link.
        check(std::string_view(".,;:!?'*").find(link.back()) == std::string_view::npos,
              "a link ends without trailing punctuation");
        // Extracting from the link alone must give it back whole, which shows the result does not
        // depend on the text around it.
        const auto alone = brevora::extract_links(link);
        check(alone.size() == 1 && alone.front() == link, "a link alone is that link");
    }
    return 0;
}
