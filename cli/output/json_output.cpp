#include "cli/output/output_format.h"

#include <nlohmann/json.hpp>

#include "cli/signals/signal_json.h"
#include "text/control_escape.h"

namespace brevora::cli {

// JSON escapes C0 controls but writes DEL, C1 and bidirectional controls as they are, and
// a terminal acts on them. All stand inside strings (the rest is ASCII), where a \u escape
// means the same character: DEL is written so, and escape_controls() writes the others so.
// The dump is valid UTF-8 without C0 controls, so nothing else changes.
std::string without_terminal_controls(std::string text) {
    if (text.find('\x7f') == std::string::npos) {
        return escape_controls(text);
    }
    std::string out;
    for (const char c : text) {
        if (c == '\x7f') {
            out.append("\\u007f");
        } else {
            out.push_back(c);
        }
    }
    return escape_controls(out);
}

namespace {

nlohmann::ordered_json status_value(int status) {
    return status > 0 ? nlohmann::ordered_json(status) : nlohmann::ordered_json(nullptr);
}

// An absent text is null, not "".
nlohmann::ordered_json text_value(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// What --clean took out: {"from": the result before, "removed": [...], "unwrapped":
// [...], "tracker": a provider's name or null}.
nlohmann::ordered_json cleaning_value(const Cleaning& cleaning) {
    return {{"from", cleaning.original},
            {"removed", cleaning.removed},
            {"unwrapped", cleaning.unwrapped},
            {"tracker", text_value(cleaning.tracker)}};
}

}  // namespace

std::string json_line(const Record& record) {
    nlohmann::ordered_json hops = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < record.hops.size(); ++i) {
        const Hop& hop = record.hops[i];
        hops.push_back({{"url", hop.url},
                        {"method", hop.method},
                        {"status", status_value(hop.status)},
                        {"location", text_value(hop.location)},
                        {"kind", text_value(hop.kind)},
                        {"attempts", hop.attempts}});
        if (record.signals && i < record.signals->addresses.size()) {
            add_address_signals(hops.back(), record.signals->addresses[i]);
        }
    }
    nlohmann::ordered_json line = {
        {"input", record.input},
        {"result", text_value(record.result)},
        {"status", status_value(record.status)},
        {"hops", std::move(hops)},
        {"last", text_value(record.last)},
        {"canonical", text_value(record.canonical)},
        {"error",
         record.error ? nlohmann::ordered_json(*record.error) : nlohmann::ordered_json(nullptr)},
    };
    if (record.signals) {
        add_chain_signals(line, *record.signals, record.hops.size());
    }
    if (record.report_flagged) {
        line["flagged"] = flag_names(record.flagged);
    }
    if (record.report_stop) {
        line["stopped"] = record.stop ? nlohmann::ordered_json{{"at", record.stop->address},
                                                               {"reason", record.stop->reason}}
                                      : nlohmann::ordered_json(nullptr);
    }
    if (record.cleaning) {
        line["cleaned"] = cleaning_value(*record.cleaning);
    }
    // Servers send bytes that are not UTF-8; they become U+FFFD rather than end the run.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return without_terminal_controls(std::move(text)) + "\n";
}

}  // namespace brevora::cli
