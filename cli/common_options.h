#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/option_rules.h"
#include "cli/output/output_format.h"
#include "platform/http/request_options.h"

namespace brevora::cli {

// The options both working commands take.
// Every command that writes records takes one format.
inline constexpr OptionRule kOneOutputFormat{
    .option = "--tsv", .conflicts = "--json", .why = "choose one output format", .together = true};

struct CommonOptions {
    std::vector<std::string> inputs;            // the arguments; empty: read standard input
    OutputFormat format = OutputFormat::plain;  // from the two flags below
    bool tsv = false;
    bool json = false;
    OutputColumns columns;  // what plain and TSV lines show besides their fields
    int jobs = 8;
    std::chrono::milliseconds timeout{
        curl::kRequestObjectClientTimeoutMs};  // each phase of a request
    std::string proxy;                         // host:port, or user:password@host:port; empty: none
    bool insecure = false;
    std::string ca_file;  // PEM file of further trusted CAs; empty: the system's only
    bool quiet = false;
    bool extract = false;  // inputs are free text: every http(s) address in it
};

}  // namespace brevora::cli
