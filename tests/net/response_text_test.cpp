/*
 * Tests decode_response_text, which looks at the start of an HTML body for a declared charset and,
 * when the label calls for it, re-decodes the bytes through an "Adodb.Stream" automation object
 * into GBK text; the UTF-16 helpers are tested at the end. The fixture swaps the registered stream
 * class for StreamRecorder, which logs each put and call before handing it to the real text
 * stream, and restores the original class in TearDown. Tests compare the decoded text, the number
 * of streams created and the recorded call sequence, and check that events are pumped once per
 * completed sniff.
 */
#include "net/response_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/event_pump.h"
#include "platform/automation/automation_registry.h"
#include "platform/automation/com_apartment.h"
#include "platform/classes/text_stream_class.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

// Copies the text's bytes unchanged, with no terminator.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Stands in for "Adodb.Stream": forwards to the real stream and records each call as
// "put Type=1", "call Write=<n bytes>", with " failed" when it failed. A member named in
// `failing` fails without reaching the stream.
class StreamRecorder : public Dispatch {
public:
    StreamRecorder(std::vector<std::string>& log, std::string failing)
        : log_(log), failing_(std::move(failing)) {}

    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        // Property puts and everything else are told apart by the prefix; any kind other than a
        // put is logged as a call.
        std::string entry = kind == InvokeKind::property_put ? "put " : "call ";
        entry += member;
        for (const Variant& argument : arguments) {
            entry += "=";
            // Byte-array arguments are logged by size only, so the log does not depend on their
            // content.
            entry += argument.bytes() != nullptr
                         ? "<" + std::to_string(argument.to_bytes().size()) + " bytes>"
                         : argument.to_text();
        }
        // A member matching failing_ gets no result and never reaches the real stream, so the
        // decoder sees a failed call.
        auto result =
            same_member(member, failing_) ? std::nullopt : real_->invoke(member, kind, arguments);
        log_.push_back(entry + (result ? "" : " failed"));
        return result;
    }

private:
    // Each recorder owns its own real text stream, created along with it.
    std::shared_ptr<Dispatch> real_ = text_stream_class().factory();
    std::vector<std::string>& log_;
    std::string failing_;
};

class ResponseText : public testing::Test {
protected:
    void SetUp() override {
        // Keeps what registration replaced so TearDown can put it back; the factory counts every
        // creation attempt, refused ones included.
        original_ = register_automation_class(
            {"Adodb.Stream", "{00000000-0000-4000-8000-00000000f00d}",
             [this]() -> std::shared_ptr<Dispatch> {
                 ++created_;
                 // A null result makes stream creation fail.
                 return refuse_creation_ ? nullptr
                                         : std::make_shared<StreamRecorder>(log_, failing_);
             }});
    }
    void TearDown() override { register_automation_class(*original_); }

    // Each decode gets a fresh RegexObject for the sniff.
    Text decode(std::string_view body) {
        RegexObject regex;
        return decode_response_text(bytes_of(body), regex);
    }

    // The calls of one re-decoding of a body of `size` bytes to `charset`.
    static std::vector<std::string> stream_calls(std::size_t size, const std::string& charset,
                                                 const char* charset_outcome = "") {
        // The order the decoder drives the stream: binary type, open, write the whole body,
        // rewind, switch to text with the charset, read, close; charset_outcome marks a Charset
        // put that failed.
        return {"put Type=1",
                "put Mode=3",
                "call Open",
                "call Write=<" + std::to_string(size) + " bytes>",
                "put Position=0",
                "put Type=2",
                "put Charset=" + charset + charset_outcome,
                "call ReadText",
                "call Close"};
    }

    std::optional<AutomationClass> original_;
    std::vector<std::string> log_;
    std::string failing_;
    bool refuse_creation_ = false;
    int created_ = 0;
};

TEST_F(ResponseText, ReDecodesDeclaredCharsets) {
    struct Row {
        const char* name;
        std::string body;
        Text expected;
    };
    // A full http-equiv meta, not only the short charset form.
    const std::string head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; ";
    const Row rows[] = {
        {"utf-8", head + "charset=utf-8\"></head><body>中文网址</body>",
         test::gbk(head + "charset=utf-8\"></head><body>中文网址</body>")},
        {"UTF-8 in capitals, html5 form",
         "<META CHARSET=\"UTF-8\">\xEF\xBB\xBF"
         "短",
         test::gbk("<META CHARSET=\"UTF-8\">\xEF\xBB\xBF"
                   "短")},
        {"byte-order mark before the page", "\xEF\xBB\xBF<meta charset=utf-8>中",
         "<meta charset=utf-8>" + test::gbk("中")},
        {"big5", "<meta charset=big5>\xA4\xA4\xA4\xE5", "<meta charset=big5>" + test::gbk("中文")},
        {"shift_jis", "<meta charset=shift_jis>\x93\xFA\x96\x7B",
         "<meta charset=shift_jis>" + test::gbk("日本")},
        {"invalid bytes keep the rest", "<meta charset=utf-8>a\xFF中b",
         "<meta charset=utf-8>a" + test::gbk("\xEF\xBF\xBD中b")},
    };
    // Each page comes back as GBK text: a leading byte-order mark is dropped, and invalid UTF-8
    // becomes the replacement character with the rest kept.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode(row.body), row.expected);
    }
}

TEST_F(ResponseText, LowerCaseGbkNamesKeepTheBodyWithoutAStream) {
    for (const char* charset : {"gbk", "gb2312"}) {
        SCOPED_TRACE(charset);
        const std::string body = "<meta charset=" + std::string(charset) + ">" + test::gbk("中文");
        // Lower-case gbk and gb2312 are taken as the text's own encoding, so no stream is created.
        EXPECT_EQ(decode(body), body);
    }
    EXPECT_EQ(created_, 0);
    EXPECT_TRUE(log_.empty());
}

// Part of the mend for capitalised names: they still go through the stream, which reads
// them as GB18030, so the page comes back exactly as in the lower-case case.
TEST_F(ResponseText, CapitalisedGbkNamesComeBackUnchanged) {
    for (const char* charset : {"GBK", "GB2312", "Gb2312"}) {
        SCOPED_TRACE(charset);
        log_.clear();
        const std::string body = "<meta charset=" + std::string(charset) + ">" +
                                 test::gbk("中文镕\xF0\x9F\x98\x80") + "a";
        // The capitalised labels do go through the stream, and the page comes back byte for byte.
        EXPECT_EQ(decode(body), body);
        EXPECT_EQ(log_, stream_calls(body.size(), charset));
    }
}

TEST_F(ResponseText, OnlyTheFirst1024BytesAreSniffed) {
    // The meta starts at byte 1026, past the 1024-byte window, so no stream is made.
    const std::string late = std::string(1025, 'x') + "<meta charset=utf-8>中";
    EXPECT_EQ(decode(late), late);
    EXPECT_EQ(created_, 0);

    // The window ends inside the name, which is used as cut; the stream refuses "utf" and
    // the page keeps its own bytes.
    const std::string prefix = "<meta charset=utf";
    // 1024 - 17 leading x's put the final 'f' of "utf" at byte 1024, the last byte of the window.
    const std::string cut = std::string(1024 - prefix.size(), 'x') + prefix + "-8>中";
    EXPECT_EQ(decode(cut), cut);
    EXPECT_EQ(log_, stream_calls(cut.size(), "utf", " failed"));
}

TEST_F(ResponseText, UnknownLabelLeavesTheText) {
    const std::string body = "<meta charset=x-klingon>" + test::gbk("中");
    EXPECT_EQ(decode(body), body);
    // The stream refuses the label at the Charset put, and the body is returned as it was.
    EXPECT_EQ(log_, stream_calls(body.size(), "x-klingon", " failed"));
}

TEST_F(ResponseText, MetaAcrossALineBreakIsNotSeen) {
    // A newline inside the meta tag keeps its charset from being found, so no stream is made.
    const std::string body = "<meta http-equiv=\"Content-Type\"\ncontent=\"charset=utf-8\">中";
    EXPECT_EQ(decode(body), body);
    EXPECT_EQ(created_, 0);
}

TEST_F(ResponseText, NulEndsTheTextButNotWhatIsWritten) {
    // 27 bytes: the 20-byte meta, 3 for the first character, the NUL and 3 more; all 27 are
    // written to the stream, but the text ends at the NUL.
    const std::string body("<meta charset=utf-8>中\0尾", 27);
    EXPECT_EQ(decode(body), "<meta charset=utf-8>" + test::gbk("中"));
    EXPECT_EQ(log_, stream_calls(body.size(), "utf-8"));

    const std::string hidden("abc\0<meta charset=utf-8>", 24);
    // The sniff stops at the NUL too, so the meta after it is never seen and created_ stays at 1
    // from the first body.
    EXPECT_EQ(decode(hidden), "abc");
    EXPECT_EQ(created_, 1);
}

TEST_F(ResponseText, EmptyBody) {
    const long pumps = pump_pending_events_count();
    EXPECT_EQ(decode(""), "");
    // Even an empty body pumps events once, and no stream is made.
    EXPECT_EQ(pump_pending_events_count(), pumps + 1);
    EXPECT_EQ(created_, 0);
}

TEST_F(ResponseText, StreamFailures) {
    const std::string body = "<meta charset=utf-8>" + std::string("中");
    refuse_creation_ = true;
    EXPECT_EQ(decode(body), body);  // no stream: the body's own text
    refuse_creation_ = false;
    failing_ = "ReadText";
    EXPECT_EQ(decode(body), "");  // a stream that reads nothing gives nothing
    failing_ = "Open";
    EXPECT_EQ(decode(body), "");
    // One creation attempt per decode, the refused one included.
    EXPECT_EQ(created_, 3);
}

TEST_F(ResponseText, PumpsEventsOnceAfterASniffThatRan) {
    static int custom_pumps = 0;
    // While installed, the custom pump runs each time the counted pump does.
    set_event_pump([] { ++custom_pumps; });
    const long pumps = pump_pending_events_count();
    decode("<meta charset=utf-8>x");
    decode("plain");
    EXPECT_EQ(pump_pending_events_count(), pumps + 2);
    EXPECT_EQ(custom_pumps, 2);

    // Without the RegExp class no sniff can run, so the body comes back unchanged and nothing is
    // pumped.
    const auto regexp = unregister_automation_class("VBScript.RegExp");
    ASSERT_TRUE(regexp.has_value());
    EXPECT_EQ(decode("<meta charset=utf-8>" + std::string("中")),
              "<meta charset=utf-8>" + std::string("中"));  // no sniff, no pump
    register_automation_class(*regexp);
    // The counts are checked again after restoring the default pump, showing the decode without
    // RegExp pumped nothing.
    set_event_pump(nullptr);
    EXPECT_EQ(pump_pending_events_count(), pumps + 2);
    EXPECT_EQ(custom_pumps, 2);
}

TEST_F(ResponseText, BalancesTheApartment) {
    const int before = co_initialize_depth();
    RegexObject regex;
    // Each decode initialises and uninitialises the apartment in balance; only the caller's
    // still-living RegexObject adds one.
    decode_response_text(bytes_of("<meta charset=utf-8>x"), regex);
    decode_response_text(bytes_of("x"), regex);
    EXPECT_EQ(co_initialize_depth(), before + 1);  // the caller's RegexObject
}

TEST(Utf16Text, Conversions) {
    // text_to_utf16 appends a two-byte terminator and stops at an embedded NUL; a byte that is not
    // GBK becomes U+FFFD, stored little-endian as FD FF.
    EXPECT_EQ(text_to_utf16("ab"), (Bytes{0x61, 0, 0x62, 0, 0, 0}));
    EXPECT_EQ(text_to_utf16(""), Bytes{});
    EXPECT_EQ(text_to_utf16(std::string_view("a\0b", 3)), (Bytes{0x61, 0, 0, 0}));
    EXPECT_EQ(text_to_utf16(test::gbk("中")), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(text_to_utf16("\xFF"), (Bytes{0xFD, 0xFF, 0, 0}));  // not GBK: U+FFFD

    struct Row {
        const char* name;
        Bytes bytes;
        Text expected;
    };
    // utf16_to_text reads little-endian pairs up to the first NUL or the last whole pair, so a
    // trailing odd byte is ignored; a surrogate pair becomes one character and a lone high
    // surrogate becomes U+FFFD.
    const Row rows[] = {
        {"terminated", {0x61, 0, 0x62, 0, 0, 0}, "ab"},
        {"unterminated", {0x61, 0, 0x62, 0}, "ab"},
        {"odd trailing byte", {0x61, 0, 0x62, 0, 0x63}, "ab"},
        {"stops at the NUL", {0x61, 0, 0, 0, 0x62, 0}, "a"},
        {"empty", {}, ""},
        {"one byte", {0x61}, ""},
        {"Chinese", {0x2D, 0x4E, 0x87, 0x65}, test::gbk("中文")},
        {"outside GBK", {0x3D, 0xD8, 0x00, 0xDE}, test::gbk("\xF0\x9F\x98\x80")},
        {"lone surrogate",
         {0x3D, 0xD8, 0x61, 0},
         test::gbk("\xEF\xBF\xBD"
                   "a")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf16_to_text(row.bytes), row.expected);
    }
    // A round trip leaves GBK text unchanged.
    EXPECT_EQ(utf16_to_text(text_to_utf16(test::gbk("短网址"))), test::gbk("短网址"));
}

}  // namespace
}  // namespace brevora
