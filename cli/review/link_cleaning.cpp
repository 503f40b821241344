/*
 * Loads the lists that cleaning uses and cleans a record's final result with them. Both
 * data-folder lists must be readable; the optional rules file must be readable and parse, else the
 * failure is kUnreadableCleaningList. A malformed wrapper line and each rules warning are only
 * told on standard error.
 */
#include "cli/review/link_cleaning.h"

#include "cli/chain/address_reading.h"
#include "cli/output/messages.h"
#include "cli/signals/data_files.h"
#include "text/control_escape.h"

namespace brevora::cli {

Result<CleaningLists> load_cleaning_lists(const std::string& rules_file) {
    const auto unreadable = [](std::string words) {
        return Failure{std::string(kUnreadableCleaningList), std::move(words)};
    };
    const std::filesystem::path folder = data_folder();
    const Result<std::string> parameters = read_whole_file(folder / "tracking-parameters.txt");
    const Result<std::string> wrappers = read_whole_file(folder / "wrapper-links.txt");
    // Both files are read before either is checked, so when both fail, the tracking-parameters
    // failure is the one reported.
    for (const Result<std::string>* list : {&parameters, &wrappers}) {
        if (!*list) {
            return unreadable("cannot read a list --clean needs: " +
                              escape_controls(list->failure().words));
        }
    }
    // The providers start empty and stay so unless a rules file is named and parses.
    CleaningLists lists{TrackingParameters::read(*parameters), WrapperLinks::read(*wrappers), {}};
    // Only a warning: the lists are still returned, with the line noted by `bad_line`.
    if (lists.wrappers.bad_line) {
        tell("warning: " + escape_controls((folder / "wrapper-links.txt").string()) + ": line " +
             std::to_string(*lists.wrappers.bad_line) + " is not 'host path parameter'");
    }
    if (rules_file.empty()) {
        return lists;
    }
    const Result<std::string> rules_text = read_whole_file(rules_file);
    if (!rules_text) {
        return unreadable("--rules: cannot read " + escape_controls(rules_text.failure().words));
    }
    Result<CleaningRules> rules = read_clearurls_rules(*rules_text);
    if (!rules) {
        return unreadable("--rules: " + escape_controls(rules_file) + ": " +
                          escape_controls(rules.failure().words));
    }
    // Rule warnings do not stop loading; the providers that did parse are kept.
    for (const std::string& warning : rules->warnings) {
        tell("warning: --rules: " + escape_controls(rules_file) + ": " + escape_controls(warning));
    }
    lists.providers = std::move(rules->providers);
    return lists;
}

void clean_result(const CleaningLists& lists, Record& record) {
    if (record.result.empty()) {
        return;
    }
    CleanedAddress cleaned = clean_address(lists, record.result);
    // The uncleaned result moves into `original`, and `result` is reassigned below, so nothing
    // reads the moved-from value.
    record.cleaning = Cleaning{.original = std::move(record.result),
                               .removed = std::move(cleaned.removed),
                               .unwrapped = std::move(cleaned.unwrapped),
                               .tracker = std::move(cleaned.tracker)};
    // What a wrapper names is printed as every result is: serialised.
    std::optional<std::string> serialised = serialised_address(cleaned.address);
    // When serialising fails, the cleaned address is kept as it came from `clean_address`.
    record.result = serialised ? std::move(*serialised) : std::move(cleaned.address);
}

}  // namespace brevora::cli
