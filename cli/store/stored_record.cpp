/*
 * Converts a record to and from the text a store keeps: writing reuses the --json line, and
 * reading streams the text through nlohmann's SAX parser into RecordReader without building a
 * tree. RecordReader tracks its place with a Level, a depth count of containers it is skipping,
 * and the last member name in key_. Each scalar callback uses the level and key_ to pick the field
 * it fills, and any callback returning false ends the parse, so record_from_text yields nothing. A
 * stop is gathered in two strings and set on the record when the record object closes.
 */
#include "cli/store/stored_record.h"

#include "cli/output/output_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace brevora::cli {
namespace {

// Reads a stored record straight into a Record, without building the JSON tree first: a
// rerun reads one per input. The record's own members are taken (the record an object,
// hops an array of objects, "stopped" an object or null); any other member, of any shape
// (what --flags and --clean add, members a later program may add), is passed over: the
// rules that wrote them apply again to the record read.
class RecordReader {
public:
    using Json = nlohmann::json;
    explicit RecordReader(Record& record) : record_(record) {}
    // True once the record's object has closed; record_from_text accepts nothing less.
    bool whole() const { return level_ == Level::done; }

    // The verdict for a value that fills no field: accepted inside a skipped member or as a member
    // of the record, a hop or stopped, refused at the top or as an element of hops, which holds
    // only objects.
    bool null() { return skipped_ > 0 || (level_ != Level::none && level_ != Level::hops); }
    bool boolean(bool) { return null(); }
    bool number_integer(Json::number_integer_t value) { return number(value); }
    bool number_unsigned(Json::number_unsigned_t value) {
        return value <= 100000 && number(static_cast<Json::number_integer_t>(value));
    }
    // A fraction passes where null would, except as the value of status or attempts outside a
    // skipped member: a status of 301.5 refuses the text.
    bool number_float(Json::number_float_t, const Json::string_t&) {
        return null() && (skipped_ > 0 || (key_ != "status" && key_ != "attempts"));
    }
    bool binary(Json::binary_t&) { return false; }
    bool string(Json::string_t& value) {
        if (skipped_ > 0) {
            return true;
        }
        std::string* field = string_field();
        if (field == nullptr) {
            return null();
        }
        *field = std::move(value);
        // error is read into scratch_ rather than through kRecordTexts, then assigned to
        // record_.error; scratch_ is cleared for the next text.
        if (level_ == Level::record && key_ == "error") {
            record_.error = std::move(*field);
            field->clear();
        }
        return true;
    }
    // Names inside a skipped member are not kept, so key_ still names that member after it closes.
    bool key(Json::string_t& name) {
        if (skipped_ == 0) {
            key_ = std::move(name);
        }
        return true;
    }
    // Objects under the record or a hop are skipped whole, except the record's stopped: for
    // {"input":"a","flags":{"x":[1]}} the flags object takes skipped_ to 1, its array to 2, the 1
    // is ignored, and both closes bring it back to 0 before the record ends.
    bool start_object(std::size_t) {
        if (skipped_ > 0 || ((level_ == Level::record || level_ == Level::hop) &&
                             !(level_ == Level::record && key_ == "stopped"))) {
            ++skipped_;
            return level_ != Level::none;
        }
        if (level_ == Level::none) {
            level_ = Level::record;
            return true;
        }
        if (level_ == Level::hops) {
            level_ = Level::hop;
            record_.hops.emplace_back();
            return true;
        }
        if (level_ == Level::record) {
            level_ = Level::stopped;
            return true;
        }
        // An object inside stopped, or after the record, refuses the text.
        return false;
    }
    bool end_object() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        if (level_ == Level::stopped) {
            level_ = Level::record;
            return true;
        }
        // A stop is set only when its place is non-empty: a null stopped, or one without at, sets
        // none.
        if (level_ == Level::record && !stopped_at_.empty()) {
            record_.stop = ChainStop{std::move(stopped_at_), std::move(stopped_why_)};
        }
        level_ = level_ == Level::hop ? Level::hops : Level::done;
        return true;
    }
    // An array is taken only as the record's hops; others in the record or a hop are skipped, and
    // any at the top, in stopped or directly in hops refuses the text.
    bool start_array(std::size_t) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (level_ == Level::record && key_ == "hops") {
            level_ = Level::hops;
            return true;
        }
        if (level_ == Level::record || level_ == Level::hop) {
            ++skipped_;
            return true;
        }
        return false;
    }
    bool end_array() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        level_ = Level::record;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    enum class Level { none, record, hops, hop, stopped, done };

    std::string* string_field() {
        static constexpr std::array<std::pair<std::string_view, std::string Record::*>, 4>
            kRecordTexts{{{"input", &Record::input},
                          {"result", &Record::result},
                          {"last", &Record::last},
                          {"canonical", &Record::canonical}}};
        static constexpr std::array<std::pair<std::string_view, std::string Hop::*>, 4> kHopTexts{
            {{"url", &Hop::url},
             {"location", &Hop::location},
             {"method", &Hop::method},
             {"kind", &Hop::kind}}};
        if (level_ == Level::record) {
            if (key_ == "error") {
                return &scratch_;
            }
            // Schema 1 kept where --shorteners-only stopped in two members of its own.
            if (key_ == "stopped_at") {
                return &stopped_at_;
            }
            if (key_ == "stopped_why") {
                return &stopped_why_;
            }
            for (const auto& [name, member] : kRecordTexts) {
                if (key_ == name) {
                    return &(record_.*member);
                }
            }
        } else if (level_ == Level::stopped) {
            return key_ == "at" ? &stopped_at_ : key_ == "reason" ? &stopped_why_ : nullptr;
        } else if (level_ == Level::hop) {
            for (const auto& [name, member] : kHopTexts) {
                if (key_ == name) {
                    return &(record_.hops.back().*member);
                }
            }
        }
        return nullptr;
    }
    bool number(Json::number_integer_t value) {
        if (skipped_ > 0) {
            return true;
        }
        // Outside a skipped member, an integer below 0 or above 100000 refuses the text whatever
        // its key.
        if (value < 0 || value > 100000) {
            return false;
        }
        const int number = static_cast<int>(value);
        if (level_ == Level::record && key_ == "status") {
            record_.status = number;
        } else if (level_ == Level::hop && key_ == "status") {
            record_.hops.back().status = number;
        } else if (level_ == Level::hop && key_ == "attempts") {
            record_.hops.back().attempts = number;
        }
        return null();
    }

    Record& record_;
    Level level_ = Level::none;
    int skipped_ = 0;  // the depth inside a member passed over
    std::string key_;
    std::string scratch_;
    std::string stopped_at_;  // where --shorteners-only stopped the chain, and why
    std::string stopped_why_;
};

}  // namespace

std::string stored_record_text(const Record& record) {
    std::string line = json_line(record);
    line.pop_back();  // the line's end
    return line;
}

std::optional<Record> record_from_text(const std::string& text) {
    Record record;
    RecordReader reader(record);
    // The default strict parse also refuses anything after the record's closing brace.
    if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader) ||
        !reader.whole()) {
        return std::nullopt;
    }
    return record;
}

}  // namespace brevora::cli
