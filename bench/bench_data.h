#pragma once

#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/charset/text_types.h"

// Inputs for the benchmarks, the same bytes on every run: a fixed seed and a generator whose
// output the standard fixes.
namespace brevora::bench {

// GBK text of exactly `size` bytes: ASCII words, spaces and punctuation mixed with runs of
// double-byte characters, some of whose trail bytes fall in the ASCII range. No NUL, and it
// ends on a whole character.
Text mixed_gbk_text(std::size_t size, unsigned seed = 1);

// Mixed GBK text of exactly `size` bytes holding `insert` at byte `at`.
Text mixed_gbk_text_with(std::size_t size, std::size_t at, const Text& insert);

// A web address of exactly `size` bytes whose query value is mixed GBK text.
Text long_address(std::size_t size);

// `count` header lines "name: value" joined by "\r\n", names in lower case; every tenth line is
// empty and every tenth (offset by five) has no ':'.
Text header_block(std::size_t count);

// `count` cookie items "name=value" joined by "; ". Names run from name_offset; every
// `deleted_every`-th item (when not 0) is "name=deleted".
Text cookie_items(std::size_t count, std::size_t name_offset, std::size_t deleted_every);

// An HTML page of exactly `size` bytes whose head declares its charset in a meta tag near the
// top ("utf-8", or "gbk"), with a body of mixed Chinese and ASCII text. Ends on a whole
// character.
std::string utf8_page(std::size_t size);
Text gbk_page(std::size_t size);

// Reports `size` bytes handled per iteration, for a throughput column.
inline void set_bytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

}  // namespace brevora::bench
