// The reader of input lines, as a script pipes them in: the whole input read as a stream
// must give what each line gives alone (a byte order mark at the start dropped, a line too
// long failing on its own), and the comparison key of repeats must be stable.
#include <sstream>
#include <string>

#include "cli/batch/input_lines.h"
#include "fuzz/fuzz_input.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string text(input.rest());

    std::istringstream stream(text);
    brevora::cli::InputSource source(stream);
    std::string_view lines_text = text;
    if (lines_text.starts_with("\xEF\xBB\xBF")) {
        lines_text.remove_prefix(3);
    }
    std::istringstream lines{std::string(lines_text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > brevora::cli::kLongestLine) {
            const auto streamed = source.next();
            check(streamed && streamed->error == brevora::cli::kLineTooLong,
                  "a line too long fails alone");
            continue;
        }
        const auto alone = brevora::cli::read_input_line(line);
        if (!alone) {
            continue;
        }
        check(!alone->text.empty() && alone->text.front() != '#', "an input is no comment");
        check(alone->address.ends_with(alone->text), "the address ends with the input");
        check(alone->address == alone->text || alone->address == "http://" + alone->text,
              "at most http:// is added");
        check(brevora::cli::comparison_key(alone->key) == alone->key, "the key is stable");
        const auto streamed = source.next();
        check(streamed && streamed->text == alone->text && streamed->error.empty(),
              "the stream gives the same inputs");
    }
    check(!source.next(), "the stream gives no more inputs than its lines");
    return 0;
}
