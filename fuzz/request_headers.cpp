// Header block normalisation, the default lines and apply_header_block against a recording
// object. Input: a method byte ('0' is GET, '1' POST), then "url\0headers".
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "net/request_headers.h"
#include "platform/automation/automation_object.h"
#include "platform/automation/dispatch.h"
#include "text/text_primitives.h"

namespace {

using brevora::InvokeKind;
using brevora::Variant;
using brevora::fuzz::check;

// Accepts SetRequestHeader(name, value) and keeps the arguments; refuses everything else.
class RecordingObject : public brevora::Dispatch {
public:
    // The checks run inside invoke, so an abort happens at the very call of apply_header_block
    // that broke a rule.
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        check(brevora::same_member(member, "SetRequestHeader") && kind == InvokeKind::method,
              "only SetRequestHeader is called");
        check(arguments.size() == 2, "SetRequestHeader gets a name and a value");
        for (const Variant& argument : arguments) {
            const auto text = argument.to_unicode();
            check(text.has_value(), "the arguments are strings");
            check(text->find(u"\r\n") == std::u16string::npos,
                  "no line break inside a name or value");
        }
        ++calls;
        return Variant::empty();
    }

    // Counts the calls that passed every check; apply reads it once apply_header_block has
    // returned.
    int calls = 0;
};

// Hands the block to a fresh recorder and returns how many calls it saw.
int apply(std::string_view headers) {
    // A fresh recorder for each block keeps the counts of the two apply calls apart; the shared
    // pointer kept here is what lets calls be read afterwards.
    const auto recorder = std::make_shared<RecordingObject>();
    brevora::AutomationObject object(recorder);
    brevora::apply_header_block(object, headers);
    return recorder->calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    // ASCII '0' is 48 and '1' is 49, so % 8 maps the seed characters to 0 and 1; other bytes give
    // values from 0 to 7.
    const int method = input.byte() % 8;
    const std::string_view url = input.field();
    const std::string_view headers = input.rest();

    const brevora::HeaderText normalised = brevora::normalise_header_block(headers);
    // Without a trailing CRLF the split below yields no empty last piece, which would fail the ':'
    // check.
    check(!normalised.ends_with("\r\n"), "no line break at the end");
    const std::vector<std::string_view> lines = brevora::split(normalised, "\r\n");
    for (const std::string_view line : lines) {
        check(line.find(':') != std::string_view::npos, "every line has a ':'");
    }

    const brevora::HeaderText full = brevora::add_default_request_headers(normalised, url, method);
    // The defaults may only be appended, leaving the caller's normalised lines in front.
    check(full.starts_with(normalised), "the caller's lines come first");
    for (const char* probe : {"Accept:", "Referer:", "Accept-Language:", "User-Agent:"}) {
        // All four default headers must be present, whether or not the caller's block already
        // named them.
        check(brevora::contains(full, probe, true), "every default probe is present");
    }

    // The raw block, not the normalised one, so apply_header_block has to do its own splitting.
    const int raw_calls = apply(headers);
    // With no CRLF the block counts as one line and must give one call, even when it is empty.
    if (headers.find("\r\n") == std::string_view::npos) {
        check(raw_calls == 1, "a single line makes exactly one call");
    }
    // The number of CRLF-separated pieces bounds the calls, so no line may be turned into two
    // SetRequestHeader calls.
    check(apply(full) <= static_cast<int>(brevora::split(full, "\r\n").size()),
          "at most one call per line");
    return 0;
}
