/*
 * Masks credential values in header blocks and cookie states before an exchange is stored.
 * secret_of classifies a header name, header_line_kept_out masks one line by that class, and
 * headers_kept_out walks a block line by line, keeping each line's CR and LF and dropping the
 * folded continuations of any line it changed. keep_out_secrets applies this to every exchange it
 * is given and swaps each cookie-state value for a numbered placeholder; the numbering is shared
 * across all those exchanges.
 */
#include "cli/store/secrets_kept_out.h"

#include <array>
#include <map>

#include "platform/charset/ascii.h"

namespace brevora::cli {
namespace {

enum class Secret { none, cookies, set_cookie, whole };

// Matching ignores ASCII case, so "set-cookie" counts as Set-Cookie. Set-Cookie2 gets the same
// handling, which keeps its attributes.
Secret secret_of(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Secret>, 5> kSecrets{{
        {"Cookie", Secret::cookies},
        {"Set-Cookie", Secret::set_cookie},
        {"Set-Cookie2", Secret::set_cookie},
        {"Authorization", Secret::whole},
        {"Proxy-Authorization", Secret::whole},
    }};
    for (const auto& [known, secret] : kSecrets) {
        if (equal_ignoring_ascii_case(name, known)) {
            return secret;
        }
    }
    return Secret::none;
}

// "name=value" as "name=<kept out>"; a pair without a name is all value.
std::string pair_kept_out(std::string_view pair) {
    // Only the pair as a whole is trimmed: " sid=abc " gives "sid=<kept out>", and "abc", which
    // has no '=', gives just "<kept out>".
    const std::string_view trimmed = trim_ascii_blanks(pair);
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return std::string(kKeptOut);
    }
    return std::string(trimmed.substr(0, equals + 1)) + std::string(kKeptOut);
}

// Where a line's value ends: before its CR, when it has one.
std::string_view without_cr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::string header_line_kept_out(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::string(line);
    }
    const std::string_view name = trim_ascii_blanks(line.substr(0, colon));
    const Secret secret = secret_of(name);
    const std::string_view value = trim_ascii_blanks(line.substr(colon + 1));
    // Non-credential lines and credential lines with a blank value come back byte for byte;
    // headers_kept_out depends on this when it compares the result with its input.
    if (secret == Secret::none || value.empty()) {
        return std::string(line);
    }
    std::string kept(line.substr(0, colon + 1));
    kept.push_back(' ');
    if (secret == Secret::whole) {
        return kept.append(kKeptOut);
    }
    if (secret == Secret::set_cookie) {
        // Only the first pair is the cookie: "Set-Cookie: id=7; Path=/" becomes "Set-Cookie:
        // id=<kept out>; Path=/", with everything from the first ';' copied as it was.
        const std::size_t semicolon = value.find(';');
        kept += pair_kept_out(value.substr(0, semicolon));
        if (semicolon != std::string_view::npos) {
            kept.append(value.substr(semicolon));
        }
        return kept;
    }
    // Every pair is masked and the pairs are rejoined with "; ": "Cookie: a=1;b=2" becomes
    // "Cookie: a=<kept out>; b=<kept out>".
    std::string_view rest = value;
    for (bool first = true;; first = false) {
        const std::size_t semicolon = rest.find(';');
        if (!first) {
            kept += "; ";
        }
        kept += pair_kept_out(rest.substr(0, semicolon));
        if (semicolon == std::string_view::npos) {
            return kept;
        }
        rest.remove_prefix(semicolon + 1);
    }
}

std::string headers_kept_out(std::string_view block) {
    std::string kept;
    kept.reserve(block.size());
    bool folded_secret = false;  // the line before was a credential: its folds go with it
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        // The CR is stripped for masking and comparison, then written back, so CRLF and LF blocks
        // both keep their line endings.
        const std::string_view ending = line.size() > without_cr(line).size() ? "\r" : "";
        const std::string_view text = without_cr(line);
        const bool continuation = !text.empty() && (text.front() == ' ' || text.front() == '\t');
        if (continuation && folded_secret) {
            // Dropped: a folded value's continuation is the value too.
        } else {
            const std::string masked = header_line_kept_out(text);
            // A header line sets the flag by whether masking changed it. A continuation that
            // reaches this branch follows a line that was not masked, so the flag stays false.
            folded_secret = continuation ? folded_secret : masked != text;
            kept += masked;
            kept += ending;
            // A last line without LF gets none added, so the block keeps whatever trailing shape
            // it had.
            if (end != std::string_view::npos) {
                kept.push_back('\n');
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        block.remove_prefix(end + 1);
    }
    return kept;
}

void keep_out_secrets(std::vector<Exchange>& exchanges) {
    // Numbers are given in order of first sight, and emplace never replaces an existing one, so
    // equal values in any of these exchanges get the same number.
    std::map<std::string, std::size_t, std::less<>> numbers;  // value -> N, within the record
    for (Exchange& exchange : exchanges) {
        exchange.request_headers = headers_kept_out(exchange.request_headers);
        exchange.response_headers = headers_kept_out(exchange.response_headers);
        if (exchange.cookies.empty()) {
            continue;
        }
        std::string kept;
        std::string_view state = exchange.cookies;
        while (!state.empty()) {
            const std::size_t end = state.find('\n');
            const std::string_view line = state.substr(0, end);
            // A line of no fields is all value.
            const std::size_t tab = line.rfind('\t');
            // The value is everything after the last tab, so the earlier fields stay as they were.
            const std::size_t value_at = tab == std::string_view::npos ? 0 : tab + 1;
            const std::size_t number =
                numbers.emplace(std::string(line.substr(value_at)), numbers.size() + 1)
                    .first->second;
            kept.append(line.substr(0, value_at));
            // kKeptOut without its closing '>' plus " N>" gives "<kept out N>". For example, the
            // states "a\tx\nb\ty" and then "a\tx" become "a\t<kept out 1>\nb\t<kept out 2>\n" and
            // "a\t<kept out 1>\n". Every output line, the last included, ends with LF.
            kept.append(kKeptOut.substr(0, kKeptOut.size() - 1));
            kept += " " + std::to_string(number) + ">";
            kept.push_back('\n');
            if (end == std::string_view::npos) {
                break;
            }
            state.remove_prefix(end + 1);
        }
        exchange.cookies = std::move(kept);
    }
}

}  // namespace brevora::cli
