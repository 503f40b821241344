// The ClearURLs rules reader on arbitrary files, and the cleaner with what it read on an
// arbitrary address: neither may crash or hang (the expressions run within the engine's
// bounds), and their answers keep their contracts. Input: "rules file\0address".
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/charset/unicode.h"
#include "text/link_cleaner.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view text = input.field();
    const std::string_view address = input.rest();

    brevora::Result<brevora::CleaningRules> read = brevora::read_clearurls_rules(text);
    if (!read) {
        check(read.failure().words.starts_with("line "),
              "a file that is no rules file names its line");
        return 0;
    }
    const brevora::CleaningRules& rules = *read;
    const std::string lowered = brevora::fuzz::ascii_folded(address);
    const auto units = brevora::strict_utf8_to_unicode(address, brevora::ByteOrderMark::keep);
    for (const brevora::CleaningProvider& provider : rules.providers) {
        check(provider.url_pattern != nullptr, "a provider kept has its address pattern");
        // The text the index finds a provider by is in every address its pattern matches.
        if (units && !provider.required.empty() &&
            brevora::regex::test(provider.url_pattern.get(), brevora::regex::PaddedSubject(*units))
                .value_or(false)) {
            check(lowered.find(provider.required) != std::string::npos,
                  "an address a pattern matches holds its required text");
        }
    }
    const brevora::CleaningLists lists{brevora::TrackingParameters::read("utm_*\nfbclid\n"),
                                       brevora::WrapperLinks::read("w.example / u\n"),
                                       std::move(rules.providers)};
    const brevora::CleanedAddress cleaned = brevora::clean_address(lists, address);
    check(cleaned.unwrapped.size() <= static_cast<std::size_t>(brevora::kMaxUnwraps),
          "unwrapping stops at its limit");
    if (cleaned.unwrapped.empty()) {
        check(cleaned.address.size() <= address.size(), "cleaning only takes out");
        if (cleaned.removed.empty()) {
            check(cleaned.address == address, "nothing taken out: the address as it was");
        }
    } else {
        check(cleaned.unwrapped.front() == address, "the outermost wrapper is the address");
    }
    const auto target = brevora::unwrap_offline(lists, address);
    check(target.has_value() == !cleaned.unwrapped.empty(), "unwrapping as cleaning does");
    return 0;
}
