#include "cli/signals/shortener_list.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/signals/data_files.h"
#include "platform/charset/ascii.h"

namespace brevora::cli {
namespace {

std::string host_key(std::string_view host) {
    // A trailing dot is dropped so that "bit.ly." and "bit.ly" give the same key.
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return ascii_lowercase(host);
}

// Letters, digits, "-", "_" and dots between labels, or any non-ASCII byte (a name in
// Unicode): no spaces, no scheme, no path.
bool is_host_name(std::string_view name) {
    // An empty name, a leading dot, or an empty label ("a..b") is refused. A trailing dot passes
    // here, and host_key removes it later.
    if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool ascii_ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // Bytes of 0x80 and above pass unchecked, so any UTF-8 name passes whatever it holds.
        if (!ascii_ok && byte < 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

Result<ShortenerList> ShortenerList::from_text(std::string_view text) {
    ShortenerList list;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim_ascii_blanks(text.substr(0, end));
        // When no newline remains, the last line has been taken and text becomes empty, which ends
        // the loop. A final newline also ends the loop without adding an empty line: for "a\n",
        // end is 1 and substr(2) is empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines are counted too, so the reported number matches the line in the
        // file.
        ++number;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (!is_host_name(line)) {
            return Failure{std::string(kUnreadableShortenerList),
                           "line " + std::to_string(number) + ": not a host name"};
        }
        // Duplicate entries collapse in the set, so size() counts distinct keys.
        list.hosts_.insert(host_key(line));
    }
    return list;
}

bool ShortenerList::holds(std::string_view host) const {
    if (hosts_.empty()) {
        return false;
    }
    const std::string key = host_key(host);
    if (hosts_.contains(key)) {
        return true;
    }
    return key.starts_with("www.") && hosts_.contains(key.substr(4));
}

std::string installed_shortener_file() {
    return (data_folder() / "shorteners.txt").string();
}

Result<ShortenerList> read_shortener_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    std::error_code failure;
    // A folder opens as a file would, and reads as nothing.
    const bool folder = std::filesystem::is_directory(path, failure);
    if (file && !folder) {
        text << file.rdbuf();
    }
    if (!file || folder || file.bad()) {
        return Failure{std::string(kUnreadableShortenerList), path + ": cannot be read"};
    }
    Result<ShortenerList> list = ShortenerList::from_text(text.str());
    if (!list) {
        return Failure{list.failure().code, path + ": " + list.failure().words};
    }
    return list;
}

}  // namespace brevora::cli
