/*
 * Reads an address into a WebAddress with a byte-by-byte state machine that goes all the way
 * through only for the schemes that have a default port: http, ws, https, wss and ftp. For any
 * other scheme it stops at the colon and keeps the rest of the input as written. read_web_address
 * trims the input and hands it to a Reader. run() feeds each byte to step(), then once more with
 * kEnd. A state may move p_ back so the same byte is read again in the next state. Each state
 * fills the shared buffer_ and then moves it into url_. finish_href builds the href from the
 * finished fields.
 */
#include "text/web_address.h"

#include <array>
#include <cstdint>

#include "platform/charset/ascii.h"
#include "platform/icu/host_names.h"
#include "text/address_host.h"
#include "text/address_pieces.h"

namespace brevora {
namespace {

// The percent-encode sets, one bit per ASCII byte; every byte of 0x80 and above is in all.
using ByteSet = std::array<bool, 128>;

// C0 controls (0x00 to 0x1F) and DEL are in every set, so only the extra bytes differ between
// sets; in kPathSet a space becomes "%20" but "/" stays.
constexpr ByteSet byte_set(std::string_view extra) {
    ByteSet set{};
    for (std::size_t i = 0; i < 0x20; ++i) {
        set[i] = true;
    }
    set[0x7f] = true;
    for (const char c : extra) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

constexpr ByteSet kFragmentSet = byte_set(" \"<>`");
constexpr ByteSet kSpecialQuerySet = byte_set(" \"#<>'");
constexpr ByteSet kPathSet = byte_set(" \"#<>?^`{}");
constexpr ByteSet kUserinfoSet = byte_set(" \"#<>?^`{}/:;=@[\\]|");

void append_encoded(std::string& out, char c, const ByteSet& set) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte < 0x80 test comes first because the set has only 128 entries; any higher byte, such
    // as 0xD6, is always written, as "%D6".
    if (byte < 0x80 && !set[byte]) {
        out.push_back(c);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
}

std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return "80";
    }
    if (scheme == "https" || scheme == "wss") {
        return "443";
    }
    // An empty answer marks the scheme as not read in full, and is_special depends on it.
    return scheme == "ftp" ? "21" : "";
}

bool is_special(std::string_view scheme) {
    return !default_port(scheme).empty();
}

bool single_dot(std::string_view segment) {
    return segment == "." || equal_ignoring_ascii_case(segment, "%2e");
}

bool double_dot(std::string_view segment) {
    return segment == ".." || equal_ignoring_ascii_case(segment, ".%2e") ||
           equal_ignoring_ascii_case(segment, "%2e.") ||
           equal_ignoring_ascii_case(segment, "%2e%2e");
}

// The path without its last segment ("/a/b" to "/a").
void shorten(std::string& path) {
    const std::size_t slash = path.rfind('/');
    // With no slash the path becomes empty. A trailing slash removes only itself: "/a/" becomes
    // "/a".
    path.erase(slash == std::string::npos ? 0 : slash);
}

// Without leading and trailing C0 controls and spaces, and without any tab or newline.
std::string cleaned_input(std::string_view input) {
    std::size_t start = 0;
    std::size_t end = input.size();
    while (start < end && static_cast<unsigned char>(input[start]) <= 0x20) {
        ++start;
    }
    while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') {
            out.push_back(input[i]);
        }
    }
    return out;
}

struct Host {
    std::string text;
    HostKind kind = HostKind::domain;
    IpSpelling spelling = IpSpelling::none;
};

std::optional<Host> read_host(std::string_view written) {
    // A bracketed host must be an IPv6 address as a whole. Anything else is percent-decoded, put
    // through IDNA only when needs_idna says so, and lower-cased otherwise.
    if (written.starts_with('[')) {
        if (!written.ends_with(']')) {
            return std::nullopt;
        }
        auto ipv6 = ipv6_serialised(written.substr(1, written.size() - 2));
        if (!ipv6) {
            return std::nullopt;
        }
        Host host{"[" + *ipv6 + "]", HostKind::ipv6, IpSpelling::ipv6};
        host.spelling = ip_spelling(host.text);
        return host;
    }
    const std::string decoded = percent_decoded(written, false);
    std::string ascii;
    if (needs_idna(decoded)) {
        auto converted = icu::domain_to_ascii(decoded);
        if (!converted) {
            return std::nullopt;
        }
        ascii = std::move(*converted);
    } else {
        ascii = ascii_lowercase(decoded);
    }
    if (ascii.empty() || holds_forbidden_domain_byte(ascii)) {
        return std::nullopt;
    }
    // A host whose last label is numeric must read as IPv4 or the whole address fails; it is then
    // kept in dotted form.
    if (ends_in_a_number(ascii)) {
        const std::optional<Ipv4Reading> ipv4 = read_ipv4(ascii);
        if (!ipv4) {
            return std::nullopt;
        }
        return Host{ipv4_serialised(ipv4->address), HostKind::ipv4, ipv4->spelling};
    }
    return Host{std::move(ascii), HostKind::domain, IpSpelling::none};
}

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    path_start,
    path,
    query,
    fragment,
};

// at() returns 0 to 255 for a byte, so -1 cannot collide with input.
constexpr int kEnd = -1;

// The basic URL parser over bytes, for the special schemes; stops at the scheme of any
// other. Byte by byte is the code point by code point of the Standard here: every byte of a
// multi-byte character is percent-encoded alike, and a byte that is no UTF-8 is kept.
class Reader {
public:
    // base is not owned and must stay alive until run() returns; the relative states dereference
    // it without a null check, because only paths that have checked it reach them.
    Reader(std::string input, const WebAddress* base) : in_(std::move(input)), base_(base) {}

    std::optional<WebAddress> run();

private:
    int at(std::size_t i) const {
        return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEnd;
    }
    bool remaining_starts_with(char c) const { return at(p_ + 1) == c; }
    bool ends_authority(int c) const {
        return c == kEnd || c == '/' || c == '?' || c == '#' || c == '\\';
    }
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.at_sign = base_->at_sign;
        url_.host = base_->host;
        url_.host_kind = base_->host_kind;
        url_.ip_spelling = base_->ip_spelling;
        url_.host_percent_encoded = base_->host_percent_encoded;
        url_.port = base_->port;
    }
    bool step(int c);
    bool authority_step(int c);
    bool begin_query_or_fragment(int c);
    bool path_step(int c);
    void finish_href();

    std::string in_;
    const WebAddress* base_;
    WebAddress url_;
    State state_ = State::scheme_start;
    std::size_t p_ = 0;
    // Holds the scheme, then the userinfo, host, port and current path segment in turn; each state
    // clears it when it hands the contents on.
    std::string buffer_;
    bool at_sign_seen_ = false;
    // A ":" inside "[...]" belongs to the IPv6 address and does not start the port.
    bool inside_brackets_ = false;
    // Only the first ":" across the whole userinfo splits username from password; later colons are
    // encoded into the password.
    bool password_token_seen_ = false;
    bool other_scheme_ = false;
};

std::optional<WebAddress> Reader::run() {
    // A step may move p_ back by one, to read the same byte again in another state; from 0
    // that wraps around, and the increment brings it back to 0.
    constexpr std::size_t kBeforeStart = static_cast<std::size_t>(-1);
    for (;; ++p_) {
        if (!step(at(p_))) {
            return std::nullopt;
        }
        if (other_scheme_) {
            // scheme.size() bytes into the input is the colon, since scheme bytes are never
            // dropped: "MAILTO:x" gives "mailto:x", and read_in_full stays false.
            url_.href = url_.scheme + in_.substr(url_.scheme.size());
            return std::move(url_);
        }
        // The break comes only after the step that saw kEnd at p_ == size; a state that moved back
        // past the end reads kEnd again.
        if (p_ != kBeforeStart && p_ >= in_.size()) {
            break;
        }
    }
    url_.read_in_full = true;
    finish_href();
    return std::move(url_);
}

bool Reader::step(int c) {
    switch (state_) {
        case State::scheme_start:
            if (c != kEnd && is_ascii_alpha(static_cast<char>(c))) {
                buffer_.push_back(ascii_lowercase(static_cast<char>(c)));
                state_ = State::scheme;
            } else {
                state_ = State::no_scheme;
                --p_;
            }
            return true;
        case State::scheme:
            if (c != kEnd &&
                (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                 c == '+' || c == '-' || c == '.')) {
                buffer_.push_back(ascii_lowercase(static_cast<char>(c)));
            } else if (c == ':') {
                url_.scheme = std::move(buffer_);
                buffer_.clear();
                if (!is_special(url_.scheme)) {
                    other_scheme_ = true;
                } else if (base_ != nullptr && base_->scheme == url_.scheme) {
                    state_ = State::special_relative_or_authority;
                } else {
                    state_ = State::special_authority_slashes;
                }
            } else {
                // A byte that cannot be in a scheme means there was none: "example.com/x" is read
                // again from the start as relative.
                buffer_.clear();
                state_ = State::no_scheme;
                p_ = static_cast<std::size_t>(-1);  // start over from the first byte
            }
            return true;
        case State::no_scheme:
            // Without a base read in full, input with no scheme fails.
            if (base_ == nullptr || !base_->read_in_full) {
                return false;
            }
            state_ = State::relative;
            --p_;
            return true;
        case State::special_relative_or_authority:
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++p_;
            } else {
                state_ = State::relative;
                --p_;
            }
            return true;
        case State::relative:
            url_.scheme = base_->scheme;
            if (c == '/' || c == '\\') {
                state_ = State::relative_slash;
                return true;
            }
            // With no leading slash the address starts from the base's host, path and query. A
            // kEnd keeps them as they are and drops the base's fragment, since fragment stays
            // empty. "?" replaces the query; "#" keeps it.
            copy_authority_from_base();
            url_.path = base_->path;
            url_.query = base_->query;
            if (!begin_query_or_fragment(c) && c != kEnd) {
                url_.query.reset();
                // Any other byte starts a new last segment: base path "/a/b" with input "c" gives
                // "/a" and then "/a/c".
                shorten(url_.path);
                state_ = State::path;
                --p_;
            }
            return true;
        case State::relative_slash:
            if (c == '/' || c == '\\') {
                state_ = State::special_authority_ignore_slashes;
            } else {
                copy_authority_from_base();
                state_ = State::path;
                --p_;
            }
            return true;
        case State::special_authority_slashes:
            state_ = State::special_authority_ignore_slashes;
            // Missing slashes are tolerated: "http:example.com" still reaches the authority.
            if (c == '/' && remaining_starts_with('/')) {
                ++p_;
            } else {
                --p_;
            }
            return true;
        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state_ = State::authority;
                --p_;
            }
            return true;
        case State::authority:
        case State::host:
        case State::port:
            return authority_step(c);
        case State::path_start:
            state_ = State::path;
            if (c != '/' && c != '\\') {
                --p_;
            }
            return true;
        case State::path:
            return path_step(c);
        case State::query:
            if (c == '#') {
                url_.fragment = std::string();
                state_ = State::fragment;
            } else if (c != kEnd) {
                append_encoded(*url_.query, static_cast<char>(c), kSpecialQuerySet);
            }
            return true;
        case State::fragment:
            if (c != kEnd) {
                append_encoded(*url_.fragment, static_cast<char>(c), kFragmentSet);
            }
            return true;
    }
    return false;
}

bool Reader::authority_step(int c) {
    if (state_ == State::authority) {
        if (c == '@') {
            // A second "@" makes the earlier one part of the credentials: "a@b@c" gives username
            // "a%40b" and host "c".
            if (at_sign_seen_) {
                buffer_.insert(0, "%40");
            }
            at_sign_seen_ = true;
            url_.at_sign = true;
            for (const char b : buffer_) {
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_encoded(password_token_seen_ ? url_.password : url_.username, b,
                               kUserinfoSet);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) {
                return false;
            }
            // This rewinds to the first byte after the last "@" (or after the slashes), one before
            // it because run() increments p_, so the host state reads those bytes again.
            p_ -= buffer_.size() + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_.push_back(static_cast<char>(c));
        }
        return true;
    }
    if (state_ == State::host) {
        const bool port_follows = c == ':' && !inside_brackets_;
        if (port_follows || ends_authority(c)) {
            if (buffer_.empty()) {
                return false;
            }
            auto host = read_host(buffer_);
            if (!host) {
                return false;
            }
            url_.host = std::move(host->text);
            url_.host_kind = host->kind;
            url_.ip_spelling = host->spelling;
            // This is judged on the bytes as written, before decoding.
            url_.host_percent_encoded = buffer_.find('%') != std::string::npos;
            buffer_.clear();
            if (port_follows) {
                state_ = State::port;
            } else {
                state_ = State::path_start;
                --p_;
            }
            return true;
        }
        if (c == '[') {
            inside_brackets_ = true;
        } else if (c == ']') {
            inside_brackets_ = false;
        }
        buffer_.push_back(static_cast<char>(c));
        return true;
    }
    // The port.
    if (c != kEnd && is_ascii_digit(static_cast<char>(c))) {
        buffer_.push_back(static_cast<char>(c));
        return true;
    }
    if (!ends_authority(c)) {
        return false;
    }
    if (!buffer_.empty()) {
        // Leading zeros are dropped and all zeros give "0". Five digits are compared as text,
        // which orders them like numbers. "0080" under http gives "80", the default, so the port
        // becomes empty. An empty port, as in "h:/", leaves none.
        const std::size_t first = buffer_.find_first_not_of('0');
        const std::string_view digits = first == std::string::npos
                                            ? std::string_view("0")
                                            : std::string_view(buffer_).substr(first);
        if (digits.size() > 5 || (digits.size() == 5 && digits > "65535")) {
            return false;
        }
        url_.port = digits == default_port(url_.scheme) ? std::string() : std::string(digits);
        buffer_.clear();
    }
    state_ = State::path_start;
    --p_;
    return true;
}

bool Reader::path_step(int c) {
    // Any byte but a terminator goes, encoded, into the current segment; "/", "\\", "?", "#" and
    // kEnd end it.
    if (c != kEnd && c != '/' && c != '\\' && c != '?' && c != '#') {
        append_encoded(buffer_, static_cast<char>(c), kPathSet);
        return true;
    }
    const bool slash = c == '/' || c == '\\';
    // A final ".." or "." still leaves a trailing slash: "/a/b/.." gives "/a/", and "/a/../c"
    // gives "/c". At the root the path stays "/".
    if (double_dot(buffer_)) {
        shorten(url_.path);
        if (!slash) {
            url_.path.push_back('/');
        }
    } else if (single_dot(buffer_)) {
        if (!slash) {
            url_.path.push_back('/');
        }
    } else {
        url_.path.push_back('/');
        url_.path += buffer_;
    }
    buffer_.clear();
    begin_query_or_fragment(c);
    return true;
}

// "?" starts an empty query and "#" an empty fragment, read next; false for any other byte.
bool Reader::begin_query_or_fragment(int c) {
    if (c == '?') {
        url_.query = std::string();
        state_ = State::query;
        return true;
    }
    if (c == '#') {
        url_.fragment = std::string();
        state_ = State::fragment;
        return true;
    }
    return false;
}

void Reader::finish_href() {
    std::string& href = url_.href;
    href.reserve(in_.size() + 16);
    href = url_.scheme;
    href += "://";
    if (url_.has_credentials()) {
        href += url_.username;
        if (!url_.password.empty()) {
            href += ':';
            href += url_.password;
        }
        href += '@';
    }
    href += url_.host;
    if (!url_.port.empty()) {
        href += ':';
        href += url_.port;
    }
    href += url_.path;
    if (url_.query) {
        href += '?';
        href += *url_.query;
    }
    if (url_.fragment) {
        href += '#';
        href += *url_.fragment;
    }
}

}  // namespace

// This relies on the href ending with "#" and the fragment whenever one is set, as finish_href
// writes it.
std::string_view WebAddress::request_address() const {
    std::string_view whole = href;
    if (fragment) {
        whole.remove_suffix(fragment->size() + 1);
    }
    return whole;
}

std::optional<WebAddress> read_web_address(std::string_view input, const WebAddress* base) {
    // The Reader works on its own trimmed copy, so the input need not outlive the call.
    Reader reader(cleaned_input(input), base);
    return reader.run();
}

}  // namespace brevora
