#pragma once

#include <string>
#include <string_view>

#include "cli/chain/record.h"
#include "cli/signals/link_signals.h"
#include "cli/signals/shortener_list.h"

namespace brevora::cli {

// Why --shorteners-only stops before an address.
inline constexpr std::string_view kNotAShortener = "not a known shortener";

// Whether an address's host is on the list.
bool on_shortener_host(std::string_view address, const ShortenerList& shorteners);

// The addresses a record's signals are read over: every hop asked, then the result when
// no hop asked it.
std::vector<std::string> chain_addresses(const Record& record);

// Sets the record's signals and, when it has a result and shows any of `failing`, the
// flags that fail it.
void add_record_signals(Record& record, const ShortenerList* shorteners, SignalSet failing);

}  // namespace brevora::cli
