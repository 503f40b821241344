// The table-driven conversions against iconv's plain conversion of the same input, the one
// the code pages fall back to: wherever the tables give an answer it must be that one.
#include "platform/charset/code_points.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/charset/iconv_converter.h"

namespace brevora::charset {
namespace {

const std::string kReplacementText = "\x84\x31\xA4\x37";

// iconv's conversion of the whole input, each invalid or cut-off sequence replaced.
struct PlainIconv {
    IconvConverter to_unicode{"UTF-16LE", "GB18030"};
    IconvConverter from_unicode{"GB18030", "UTF-16LE"};
    IconvConverter from_utf8{"GB18030", "UTF-8"};

    std::u16string unicode_of(std::string_view text) {
        return to_unicode.run<std::u16string>(text, 1, "\xFD\xFF");
    }
    std::string text_of(std::u16string_view unicode) {
        const std::string_view bytes(reinterpret_cast<const char*>(unicode.data()),
                                     unicode.size() * 2);
        return from_unicode.run<std::string>(bytes, 2, kReplacementText);
    }
    std::string text_of_utf8(std::string_view utf8) {
        return from_utf8.run<std::string>(utf8, 1, kReplacementText);
    }
};

std::string utf8_of(char32_t point) {
    if (point < 0x80) {
        return std::string(1, static_cast<char>(point));
    }
    if (point < 0x800) {
        return {static_cast<char>(0xC0 | point >> 6), static_cast<char>(0x80 | (point & 0x3F))};
    }
    if (point < 0x10000) {
        return {static_cast<char>(0xE0 | point >> 12),
                static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                static_cast<char>(0x80 | (point & 0x3F))};
    }
    return {static_cast<char>(0xF0 | point >> 18), static_cast<char>(0x80 | (point >> 12 & 0x3F)),
            static_cast<char>(0x80 | (point >> 6 & 0x3F)),
            static_cast<char>(0x80 | (point & 0x3F))};
}

std::u16string utf16_of(char32_t point) {
    if (point < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(point));
    }
    point -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (point >> 10)),
            static_cast<char16_t>(0xDC00 + (point & 0x3FF))};
}

// Every table entry: each character below U+10000 (surrogates included, as UTF-16 units) and
// a few beyond, alone and between two others.
TEST(CodePoints, EveryCharacterEncodesAsIconvDoes) {
    PlainIconv iconv;
    ASSERT_TRUE(iconv.from_unicode.valid());
    std::vector<char32_t> points;
    for (char32_t point = 1; point < 0x10000; ++point) {
        points.push_back(point);
    }
    for (const char32_t point : {U'\U00010000', U'\U0001F600', U'\U00020000', U'\U0010FFFF'}) {
        points.push_back(point);
    }
    std::size_t left_to_iconv = 0;  // characters other than surrogates
    for (const char32_t point : points) {
        SCOPED_TRACE(static_cast<unsigned>(point));
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        bool answered = true;
        for (const std::u16string& unicode :
             {utf16_of(point), u"\u4E2D" + utf16_of(point) + u"a"}) {
            const auto text = text_of_unicode(unicode);
            answered = answered && text;
            if (text) {
                ASSERT_EQ(*text, iconv.text_of(unicode));
            }
        }
        for (const std::string& utf8 : {utf8_of(point), "\xE4\xB8\xAD" + utf8_of(point) + "a"}) {
            const auto text = surrogate ? std::nullopt : text_of_utf8(utf8);
            answered = answered && text;
            if (text) {
                ASSERT_EQ(*text, iconv.text_of_utf8(utf8));
            }
        }
        left_to_iconv += !answered && !surrogate;
    }
    // Only the few characters glibc's table gives no form (24 private-use ones) are.
    EXPECT_LT(left_to_iconv, 100u);
}

// Every pair entry and every lone byte: each two-byte text, alone and followed by a byte
// that could start or continue a sequence.
TEST(CodePoints, EveryTwoByteTextDecodesAsIconvDoes) {
    PlainIconv iconv;
    ASSERT_TRUE(iconv.to_unicode.valid());
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            SCOPED_TRACE(first * 256 + second);
            const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            for (const std::string& text : {pair, pair + "\x81", pair + "0", pair + "a"}) {
                const auto unicode = unicode_of_text(text);
                ASSERT_TRUE(unicode.has_value());
                ASSERT_EQ(*unicode, iconv.unicode_of(text));
            }
        }
    }
}

// The tables are made by whichever thread first needs them while the others wait; every
// thread must see them whole. Each test runs in a process of its own, so here the threads
// meet tables nobody has made yet.
TEST(CodePoints, ThreadsConvertingAtOnceGetIconvsAnswers) {
    std::u16string unicode;
    std::string utf8;
    // Characters from every part of the table before the surrogates, each with a form.
    for (char32_t point = 0x80; point < 0xD800; point += 31) {
        unicode += utf16_of(point) + u"ab";
        utf8 += utf8_of(point) + "ab";
    }
    PlainIconv iconv;
    const std::string expected_text = iconv.text_of(unicode);
    // With the sequences the tables leave to iconv: four bytes, 0x80, a refused lead byte,
    // a cut-off one.
    const std::string text = expected_text + "\x81\x30\x81\x30\x80\xD6 \xFF\x81";
    const std::u16string expected_unicode = iconv.unicode_of(text);

    constexpr std::size_t kThreads = 8;
    std::latch start(static_cast<std::ptrdiff_t>(kThreads));
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                // Half the threads decode first, half encode first.
                const bool decode_first = t % 2 == 0;
                for (int step = 0; step < 2; ++step) {
                    if ((step == 0) == decode_first) {
                        wrong[t] += unicode_of_text(text) != expected_unicode;
                    } else {
                        wrong[t] += text_of_unicode(unicode) != expected_text;
                        wrong[t] += text_of_utf8(utf8) != expected_text;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace brevora::charset
