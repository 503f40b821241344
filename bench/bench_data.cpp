/*
 * Generates deterministic benchmark inputs. Generator wraps a seeded std::mt19937 and appends
 * ASCII words or GBK double-byte runs. mixed_gbk_text alternates these until it reaches the size,
 * then cut_to trims back to a whole character and pads with spaces. The other builders reuse it
 * with fixed seeds 2 to 5, so each input is the same bytes every time.
 */
#include "bench_data.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "platform/charset/codepage.h"

namespace brevora::bench {
namespace {

constexpr std::string_view kPunctuation = " ,.;:!?()-/";

class Generator {
public:
    explicit Generator(unsigned seed) : engine_(seed) {}

    // Uniform enough for test data; std::mt19937's output, unlike the distributions, is
    // the same with every standard library.
    unsigned below(unsigned bound) { return static_cast<unsigned>(engine_() % bound); }

    void ascii_word(Text& out) {
        // One to eight lowercase letters, then one of the eleven punctuation bytes.
        const unsigned length = 1 + below(8);
        for (unsigned i = 0; i < length; ++i) {
            out.push_back(static_cast<char>('a' + below(26)));
        }
        out.push_back(kPunctuation[below(static_cast<unsigned>(kPunctuation.size()))]);
    }

    // Common characters (lead B0-D6, trail A1-FE) and, one in four, characters of the
    // extension area (lead 81-A0) whose trail bytes 40-7E look like ASCII.
    void gbk_run(Text& out) {
        // Leads cover 0x81 + 0..31 = 0x81..0xA0 and 0xB0 + 0..38 = 0xB0..0xD6. Trails cover 0x40 +
        // 0..62 = 0x40..0x7E and 0xA1 + 0..93 = 0xA1..0xFE.
        const unsigned length = 1 + below(6);
        for (unsigned i = 0; i < length; ++i) {
            if (below(4) == 0) {
                out.push_back(static_cast<char>(0x81 + below(0xA0 - 0x81 + 1)));
                out.push_back(static_cast<char>(0x40 + below(0x7E - 0x40 + 1)));
            } else {
                out.push_back(static_cast<char>(0xB0 + below(0xD6 - 0xB0 + 1)));
                out.push_back(static_cast<char>(0xA1 + below(0xFE - 0xA1 + 1)));
            }
        }
    }

private:
    std::mt19937 engine_;
};

// Cuts `text` to `size` bytes, padding with ASCII spaces after the last whole character.
Text cut_to(Text text, std::size_t size) {
    std::size_t end = 0;
    while (end < text.size()) {
        // A lead byte at 0x80 or above always takes its trail with it, so trail bytes in
        // 0x40..0x7E are never mistaken for ASCII. Example: size 5 on "ab" plus two double-byte
        // characters stops at 4 and pads one space.
        const std::size_t step = static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
        if (end + step > size) {
            break;
        }
        end += step;
    }
    text.resize(end);
    text.resize(size, ' ');
    return text;
}

// Cuts UTF-8 text to `size` bytes, padding with spaces after the last whole character.
std::string cut_utf8_to(std::string text, std::size_t size) {
    std::size_t end = std::min(size, text.size());
    // Steps back off UTF-8 continuation bytes so the cut falls before a lead byte. Example: a
    // three-byte character at bytes 9..11 with size 10 cuts at 9, then pads one space.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    text.resize(size, ' ');
    return text;
}

}  // namespace

Text mixed_gbk_text(std::size_t size, unsigned seed) {
    Generator generator(seed);
    Text text;
    // The last append overshoots by at most twelve bytes (a six-character run), which the reserve
    // covers.
    text.reserve(size + 32);
    while (text.size() < size) {
        if (generator.below(2) == 0) {
            generator.ascii_word(text);
        } else {
            generator.gbk_run(text);
        }
    }
    return cut_to(std::move(text), size);
}

Text mixed_gbk_text_with(std::size_t size, std::size_t at, const Text& insert) {
    // The first piece ends on a whole character, so insert starts on a character boundary. The
    // three pieces add up to size.
    return mixed_gbk_text(at, 4) + insert + mixed_gbk_text(size - at - insert.size(), 5);
}

Text long_address(std::size_t size) {
    const Text head = "https://example.com/search?from=bench&q=";
    // The head is 40 bytes, so long_address(1000) gets 960 bytes of mixed text.
    return head + mixed_gbk_text(size - head.size(), 2);
}

Text header_block(std::size_t count) {
    Text block;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            block.append("\r\n");
        }
        const std::string n = std::to_string(i);
        if (i % 10 == 3) {
            continue;  // an empty line
        }
        if (i % 10 == 8) {
            block.append("no colon on this line " + n);
            continue;
        }
        block.append("x-custom-header-" + n + ": value " + n + "; q=0.5, other=text");
    }
    return block;
}

Text cookie_items(std::size_t count, std::size_t name_offset, std::size_t deleted_every) {
    Text items;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            items.append("; ");
        }
        const std::string name = "cookie" + std::to_string(name_offset + i);
        // With deleted_every 3, items 2, 5 and 8 are deleted. Other values vary: i = 13 gives 13 ×
        // 7919 % 100000 = 2947, so "v2947abcdef".
        if (deleted_every != 0 && i % deleted_every == deleted_every - 1) {
            items.append(name + "=deleted");
        } else {
            items.append(name + "=v" + std::to_string(i * 7919 % 100000) + "abcdef");
        }
    }
    return items;
}

std::string utf8_page(std::size_t size) {
    const std::string head =
        "<!DOCTYPE html>\n<html><head>\n<meta charset=\"utf-8\">\n<title>bench</title>\n"
        "</head><body>\n";
    // The UTF-8 form is longer than the GBK text it comes from, so the result is cut back to size.
    return cut_utf8_to(head + text_to_utf8(mixed_gbk_text(size, 3)), size);
}

Text gbk_page(std::size_t size) {
    const Text head =
        "<!DOCTYPE html>\n<html><head>\n<meta charset=\"gbk\">\n<title>bench</title>\n"
        "</head><body>\n";
    // The head is ASCII, so cut_to's byte walk stays in step across the whole page.
    return cut_to(head + mixed_gbk_text(size, 3), size);
}

}  // namespace brevora::bench
