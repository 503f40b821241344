#include "text/clearurls_rules.h"

#include <nlohmann/json.hpp>

#include "platform/charset/unicode.h"

namespace brevora {
namespace {

using Json = nlohmann::json;

// "line 3, column 7" of a 1-based byte position; columns count bytes.
std::string place_of(std::string_view text, std::size_t position) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i + 1 < position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where a provider's key stands in the text, for messages about its value: the first
// "<name>" followed by a colon.
std::string place_of_key(std::string_view text, const std::string& name) {
    const std::string quoted = Json(name).dump();
    std::size_t at = 0;
    while ((at = text.find(quoted, at)) != std::string_view::npos) {
        std::size_t after = at + quoted.size();
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t' ||
                                       text[after] == '\r' || text[after] == '\n')) {
            ++after;
        }
        if (after < text.size() && text[after] == ':') {
            return place_of(text, at + 1);
        }
        at += quoted.size();
    }
    return "line 1, column 1";
}

// nlohmann's messages start with their own tag, and a parse error's with its place:
// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...".
// Only what follows is kept; the place is ours.
std::string parse_reason(std::string what) {
    if (what.starts_with('[') && what.find("] ") != std::string::npos) {
        what.erase(0, what.find("] ") + 2);
    }
    if (what.starts_with("parse error") && what.find(": ") != std::string::npos) {
        what.erase(0, what.find(": ") + 2);
    }
    return what;
}

class ProviderReader {
public:
    ProviderReader(std::string name, std::vector<std::string>& warnings)
        : name_(std::move(name)), warnings_(warnings) {}

    // The compiled expressions of a list; nullopt when the value is no list of strings.
    std::optional<std::vector<regex::SharedCode>> list(const Json& provider, const char* key) {
        std::vector<regex::SharedCode> codes;
        const auto found = provider.find(key);
        if (found == provider.end() || found->is_null()) {
            return codes;
        }
        if (!found->is_array()) {
            return std::nullopt;
        }
        for (const Json& item : *found) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            if (auto code = compiled(key, item.get<std::string>())) {
                codes.push_back(std::move(code));
            }
        }
        return codes;
    }

    regex::SharedCode compiled(const char* key, const std::string& expression) {
        std::string why;
        regex::SharedCode code = regex::compile_unshared(utf8_to_unicode(expression), true, &why);
        if (!code) {
            warnings_.push_back("provider " + Json(name_).dump() + ": " + key + ": skipped " +
                                Json(expression).dump() + ": " + why);
        }
        return code;
    }

    // The names of "rules" and "referralMarketing" as patterns of whole names. They are
    // compiled one by one first so that one bad expression is skipped alone, then the good
    // ones as one alternation, which matches a name in one run instead of one per rule.
    std::optional<std::vector<regex::SharedCode>> field_rules(const Json& provider) {
        std::vector<std::string> good;
        for (const char* key : {"rules", "referralMarketing"}) {
            const auto found = provider.find(key);
            if (found == provider.end() || found->is_null()) {
                continue;
            }
            if (!found->is_array()) {
                return std::nullopt;
            }
            for (const Json& item : *found) {
                if (!item.is_string()) {
                    return std::nullopt;
                }
                const std::string rule = "^(?:" + item.get<std::string>() + ")$";
                if (compiled(key, item.get<std::string>()) &&
                    regex::compile_unshared(utf8_to_unicode(rule), true)) {
                    good.push_back(item.get<std::string>());
                }
            }
        }
        std::vector<regex::SharedCode> codes;
        if (good.empty()) {
            return codes;
        }
        std::string together = "^(?:";
        for (std::size_t i = 0; i < good.size(); ++i) {
            together += (i == 0 ? "(?:" : "|(?:") + good[i] + ")";
        }
        together += ")$";
        // Rules naming groups by number or by a shared name cannot stand together.
        if (auto code = regex::compile_unshared(utf8_to_unicode(together), true)) {
            codes.push_back(std::move(code));
            return codes;
        }
        for (const std::string& rule : good) {
            codes.push_back(regex::compile_unshared(utf8_to_unicode("^(?:" + rule + ")$"), true));
        }
        return codes;
    }

private:
    std::string name_;
    std::vector<std::string>& warnings_;
};

}  // namespace

Result<CleaningRules> read_clearurls_rules(std::string_view text) {
    const auto refused = [](std::string words) {
        return Failure{.code = std::string(kBadRulesFile), .words = std::move(words)};
    };
    CleaningRules rules;
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        // The one place the JSON reader's exceptions are caught: a file that does not parse
        // is a value like any other answer.
        return refused(place_of(text, error.byte) + ": " + parse_reason(error.what()));
    } catch (const Json::exception& error) {
        // A number too large for a double ("number overflow parsing '1e999'") comes without
        // a place: it is found by the text it quotes.
        const std::string reason = parse_reason(error.what());
        const std::size_t open = reason.find('\'');
        const std::size_t close = reason.rfind('\'');
        std::size_t at = std::string_view::npos;
        if (open != std::string::npos && close > open + 1) {
            at = text.find(std::string_view(reason).substr(open + 1, close - open - 1));
        }
        return refused(place_of(text, at == std::string_view::npos ? 1 : at + 1) + ": " + reason);
    }
    const auto providers = document.is_object() ? document.find("providers") : document.end();
    if (!document.is_object() || providers == document.end() || !providers->is_object()) {
        return refused("line 1, column 1: no \"providers\" object at the top");
    }
    for (const auto& item : providers->items()) {
        // Not a structured binding: Clang 14 does not let a lambda capture one.
        const std::string& name = item.key();
        const Json& value = item.value();
        const auto bad = [&](const std::string& what) {
            // Half a file is no rules file: the providers read before go too.
            return refused(place_of_key(text, name) + ": provider " + Json(name).dump() + ": " +
                           what);
        };
        if (!value.is_object()) {
            return bad("not an object");
        }
        const auto pattern = value.find("urlPattern");
        if (pattern == value.end() || !pattern->is_string()) {
            return bad("\"urlPattern\" is not a string");
        }
        const auto complete = value.find("completeProvider");
        if (complete != value.end() && !complete->is_boolean()) {
            return bad("\"completeProvider\" is not true or false");
        }
        ProviderReader reader(name, rules.warnings);
        CleaningProvider provider;
        provider.name = name;
        provider.complete = complete != value.end() && complete->get<bool>();
        provider.url_pattern = reader.compiled("urlPattern", pattern->get<std::string>());
        provider.required = required_text(pattern->get<std::string>());
        auto fields = reader.field_rules(value);
        auto raw = reader.list(value, "rawRules");
        auto exceptions = reader.list(value, "exceptions");
        auto redirections = reader.list(value, "redirections");
        if (!fields || !raw || !exceptions || !redirections) {
            return bad("a rule list is not a list of strings");
        }
        // A provider whose addresses cannot be told is skipped whole (its warning said so).
        if (!provider.url_pattern) {
            continue;
        }
        provider.field_rules = std::move(*fields);
        provider.raw_rules = std::move(*raw);
        provider.exceptions = std::move(*exceptions);
        provider.redirections = std::move(*redirections);
        rules.providers.push_back(std::move(provider));
    }
    return rules;
}

}  // namespace brevora
