#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.h"

namespace brevora::cli {

// The failure of a list that cannot be read, or holds a line that is no host name.
inline constexpr std::string_view kUnreadableShortenerList = "unreadable_shortener_list";

// The hosts known to be link shorteners: host names, one a line; blank lines and lines
// starting with "#" are skipped. The program's own list is data/shorteners.txt, installed
// beside it; --shorteners FILE reads another in its place.
class ShortenerList {
public:
    // Reads a list from its text; fails with kUnreadableShortenerList at the first line
    // that is no host name ("line 3: not a host name").
    static Result<ShortenerList> from_text(std::string_view text);

    // Whether a host (any case, a trailing dot allowed, "www." in front or not) is on the
    // list.
    bool holds(std::string_view host) const;
    std::size_t size() const { return hosts_.size(); }

private:
    std::unordered_set<std::string> hosts_;
};

// Where the installed list lies: share/brevora/shorteners.txt beside the program's bin/
// (the build tree holds a copy at the same place relative to the program).
std::string installed_shortener_file();

// Reads the list of a file, or says why it cannot: "FILE: cannot be read", "FILE: line 3:
// not a host name".
Result<ShortenerList> read_shortener_file(const std::string& path);

}  // namespace brevora::cli
