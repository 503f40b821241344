/*
 * Writes the options that shape a record as a compact JSON array of arrays, and reads the older
 * schema-1 text form back into a RunKind. run_kind_text emits the options in a fixed order,
 * starting with ["resolve"]. schema_1_run_kind walks the text with take and take_quoted, consuming
 * each known option in its fixed order. It fails on anything out of place or left over.
 */
#include "cli/store/run_kind.h"

#include <nlohmann/json.hpp>

#include "cli/store/secrets_kept_out.h"

namespace brevora::cli {
namespace {

using Json = nlohmann::ordered_json;

// Takes `word` from the front of `text`, when it starts so.
bool take(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

// A quoted value as schema 1 wrote it (" '...'"), taken from the front of `text`.
std::optional<std::string> take_quoted(std::string_view& text) {
    // The value must begin with a space and then a quote.
    if (!take(text, " '")) {
        return std::nullopt;
    }
    // A quote ends the value only when the end of the text or " -" follows it, so quotes inside
    // the value survive. For example, "it's x' -H" yields "it's x", because the first quote is
    // followed by "s x'". A value that itself holds "' -" is cut at that point.
    for (std::size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'', quote + 1)) {
        const std::string_view after = text.substr(quote + 1);
        if (after.empty() || after.starts_with(" -")) {
            std::string value(text.substr(0, quote));
            text.remove_prefix(quote + 1);
            return value;
        }
    }
    // No closing quote was found, so nothing is taken.
    return std::nullopt;
}

}  // namespace

std::string run_kind_text(const RunKind& kind) {
    Json options = Json::array({Json::array({"resolve"})});
    const auto flag = [&options](bool on, const char* name) {
        if (on) {
            options.push_back(Json::array({name}));
        }
    };
    flag(kind.follow, "-L");
    if (kind.follow) {
        // The hop limit is written only when following is on.
        options.push_back(Json::array({"--max-hops", kind.max_hops}));
    }
    flag(kind.raw, "--raw");
    flag(kind.fail, "--fail");
    if (kind.user_agent) {
        options.push_back(Json::array({"-A", *kind.user_agent}));
    }
    for (const std::string& header : kind.headers) {
        // Each header is stored as header_line_kept_out returns it, not as given.
        options.push_back(Json::array({"-H", header_line_kept_out(header)}));
    }
    flag(kind.location_trusted, "--location-trusted");
    flag(kind.head, "-I");
    flag(kind.no_script, "--no-script");
    flag(kind.canonical, "--canonical");
    flag(kind.clean_hops, "--clean-hops");
    flag(kind.shorteners_only, "--shorteners-only");
    for (const auto& [file, digest] : kind.files) {
        // A file option carries its digest after a "sha256:" prefix.
        options.push_back(Json::array({file, "sha256:" + digest}));
    }
    // The dump has no indentation. Invalid UTF-8 is replaced by U+FFFD instead of throwing, and
    // non-ASCII text is kept as-is rather than escaped.
    return options.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RunKind> schema_1_run_kind(std::string_view text) {
    RunKind kind;
    if (!take(text, "resolve")) {
        return std::nullopt;
    }
    // In schema 1, "-L" is always followed by "--max-hops N".
    if (take(text, " -L --max-hops ")) {
        kind.follow = true;
        std::size_t digits = 0;
        // At most five digits are read, so stoi cannot overflow. In "123456", "12345" is taken and
        // "6" stays behind, which fails the final emptiness check.
        while (digits < text.size() && digits < 5 && text[digits] >= '0' && text[digits] <= '9') {
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        kind.max_hops = std::stoi(std::string(text.substr(0, digits)));
        text.remove_prefix(digits);
    }
    // Each flag is taken only at this point in the order. A flag written out of order stays in the
    // text and fails the final check.
    kind.raw = take(text, " --raw");
    kind.fail = take(text, " --fail");
    if (take(text, " -A")) {
        kind.user_agent = take_quoted(text);
        if (!kind.user_agent) {
            return std::nullopt;
        }
    }
    // Headers may repeat, and each one must be quoted.
    while (take(text, " -H")) {
        std::optional<std::string> header = take_quoted(text);
        if (!header) {
            return std::nullopt;
        }
        kind.headers.push_back(std::move(*header));
    }
    kind.head = take(text, " -I");
    kind.no_script = take(text, " --no-script");
    kind.canonical = take(text, " --canonical");
    // What followed (--clean-hops, --shorteners-only) named its files by path.
    if (!text.empty()) {
        return std::nullopt;
    }
    return kind;
}

}  // namespace brevora::cli
