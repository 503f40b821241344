/*
 * Implements a script-creatable in-memory byte stream: bytes go in through "Write" on a binary
 * stream and come back through "ReadText" on a text stream, decoded in the "Charset" chosen. One
 * TextStream holds the open flag, type, charset, bytes and position that every member reads or
 * changes, and invoke picks the member by name and call kind, failing with nullopt in the wrong
 * state. To read back what was written, Position must return to 0 before Type and Charset can be
 * put.
 */
#include "platform/classes/text_stream_class.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/charset/charset_labels.h"
#include "platform/charset/codepage.h"
#include "platform/charset/unicode.h"

namespace brevora {
namespace {

constexpr const char* kProgId = "Adodb.Stream";
constexpr const char* kClassId = "{9e27d4a0-3f61-4c88-b5e2-71d0a6c3f845}";

constexpr std::int32_t kTypeBinary = 1;
constexpr std::int32_t kTypeText = 2;
constexpr std::int32_t kReadAll = -1;

// The byte-order mark that iconv would otherwise hand back as U+FEFF.
std::string_view byte_order_mark(std::string_view iconv_name) {
    // Only these three iconv names have a mark to drop; for any other charset ReadText keeps every
    // byte.
    if (iconv_name == "UTF-8") {
        return "\xEF\xBB\xBF";
    }
    if (iconv_name == "UTF-16LE") {
        return "\xFF\xFE";
    }
    if (iconv_name == "UTF-16BE") {
        return "\xFE\xFF";
    }
    return {};
}

// A whole number carried by a Variant, or nullopt for anything else (strings included).
std::optional<std::int64_t> whole_number(const Variant& value) {
    // A string is refused even when it reads as a number, so "2" does not set Type; 2.5 is refused
    // too, since it comes back as 2.0 after the round trip through int64.
    if (std::holds_alternative<std::u16string>(value.value())) {
        return std::nullopt;
    }
    const auto number = value.to_number();
    if (!number || *number != static_cast<double>(static_cast<std::int64_t>(*number))) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

class TextStream : public Dispatch {
public:
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        if (kind == InvokeKind::property_put) {
            return arguments.size() == 1 ? put(member, arguments[0]) : std::nullopt;
        }
        if (kind == InvokeKind::property_get && !arguments.empty()) {
            return std::nullopt;
        }
        if (same_member(member, "Type")) {
            return Variant(type_);
        }
        if (same_member(member, "Mode")) {
            return Variant(mode_);
        }
        if (same_member(member, "Charset")) {
            return Variant(charset_label_);
        }
        // Position and Size exist only while open; on a closed stream these names fall through and
        // fail below.
        if (same_member(member, "Position") && open_) {
            return Variant(static_cast<double>(position_));
        }
        if (same_member(member, "Size") && open_) {
            return Variant(static_cast<double>(data_.size()));
        }
        if (kind != InvokeKind::method) {
            return std::nullopt;
        }
        // Open is refused on an open stream; it starts with no bytes at position 0.
        if (same_member(member, "Open") && arguments.empty() && !open_) {
            open_ = true;
            data_.clear();
            position_ = 0;
            return Variant::empty();
        }
        // Close frees the buffer as well as emptying it, and resets the position so Type and
        // Charset can be put while closed.
        if (same_member(member, "Close") && arguments.empty() && open_) {
            open_ = false;
            data_.clear();
            data_.shrink_to_fit();
            position_ = 0;
            return Variant::empty();
        }
        if (same_member(member, "Write") && arguments.size() == 1) {
            return write(arguments[0]);
        }
        if (reads_all_text(member, kind, arguments)) {
            return read_text();
        }
        return std::nullopt;
    }

    // A page's text is wanted as Text: decoded straight into it, the bytes pass through
    // iconv once instead of to UTF-16 and from there again.
    std::optional<Text> invoke_text(std::string_view member, InvokeKind kind,
                                    std::span<const Variant> arguments) override {
        // Only a whole-text read of an open text stream is decoded here; every other call takes
        // the base path.
        if (!reads_all_text(member, kind, arguments) || !open_ || type_ != kTypeText) {
            return Dispatch::invoke_text(member, kind, arguments);
        }
        Text text;
        if (!decode_charset_to_text(unread_text_bytes(), iconv_name_, text)) {
            // An invalid sequence or a character without a Text form: its replacements are
            // made while decoding to Unicode, so that path decides the Text.
            return Dispatch::invoke_text(member, kind, arguments);
        }
        position_ = data_.size();
        return text;
    }

private:
    std::optional<Variant> put(std::string_view member, const Variant& value) {
        const auto number = whole_number(value);
        if (same_member(member, "Type") && number) {
            // Type must be 1 or 2 and may change on an open stream only at position 0; a closed
            // stream always has position 0.
            if ((*number != kTypeBinary && *number != kTypeText) || (open_ && position_ != 0)) {
                return std::nullopt;
            }
            type_ = static_cast<std::int32_t>(*number);
        } else if (same_member(member, "Mode") && number && !open_) {
            mode_ = static_cast<std::int32_t>(*number);
        } else if (same_member(member, "Position") && number && open_) {
            // The position may equal the size, which is where the next Write appends: with 10
            // bytes, 10 is accepted and 11 refused.
            if (*number < 0 || static_cast<std::uint64_t>(*number) > data_.size()) {
                return std::nullopt;
            }
            position_ = static_cast<std::size_t>(*number);
        } else if (same_member(member, "Charset") && position_ == 0) {
            const Text label = value.to_text();
            const char* iconv_name = std::holds_alternative<std::u16string>(value.value())
                                         ? iconv_name_for_charset(label)
                                         : nullptr;
            if (iconv_name == nullptr) {
                return std::nullopt;
            }
            charset_label_ = label;
            iconv_name_ = iconv_name;
        } else {
            return std::nullopt;
        }
        return Variant::empty();
    }

    std::optional<Variant> write(const Variant& value) {
        const Bytes* held = value.bytes();
        // Only an open binary stream accepts a write, and only of a value that holds bytes.
        if (!open_ || type_ != kTypeBinary || held == nullptr) {
            return std::nullopt;
        }
        const Bytes& bytes = *held;
        // The usual write goes at the end: appended, without first zero-filling the room.
        const std::size_t overwritten = std::min(bytes.size(), data_.size() - position_);
        const auto split = bytes.begin() + static_cast<std::ptrdiff_t>(overwritten);
        std::copy(bytes.begin(), split, data_.begin() + static_cast<std::ptrdiff_t>(position_));
        data_.insert(data_.end(), split, bytes.end());
        position_ += bytes.size();
        return Variant::empty();
    }

    // Reading part of the text is not offered.
    static bool reads_all_text(std::string_view member, InvokeKind kind,
                               std::span<const Variant> arguments) {
        // ReadText() and ReadText(-1) read the rest; any other count is not recognised and the
        // call fails.
        return kind == InvokeKind::method && same_member(member, "ReadText") &&
               (arguments.empty() ||
                (arguments.size() == 1 && whole_number(arguments[0]) == kReadAll));
    }

    // The bytes "ReadText" decodes: from the position on, without a leading byte-order mark
    // of the charset.
    std::string_view unread_text_bytes() const {
        std::string_view bytes(reinterpret_cast<const char*>(data_.data()) + position_,
                               data_.size() - position_);
        const std::string_view mark = byte_order_mark(iconv_name_);
        // The mark is dropped only when reading starts at byte 0, so after Position is moved the
        // same bytes are decoded as text.
        if (position_ == 0 && !mark.empty() && bytes.starts_with(mark)) {
            bytes.remove_prefix(mark.size());
        }
        return bytes;
    }

    std::optional<Variant> read_text() {
        if (!open_ || type_ != kTypeText) {
            return std::nullopt;
        }
        const std::string_view bytes = unread_text_bytes();
        std::optional<std::u16string> text;
        // When strict_utf8_to_unicode gives nothing, UTF-8 takes the iconv path every other
        // charset takes, with a replacement for each bad sequence.
        if (std::string_view(iconv_name_) == "UTF-8") {
            text = strict_utf8_to_unicode(bytes, ByteOrderMark::keep);
        }
        if (!text) {
            text.emplace();
            // decode_charset fails only when iconv cannot open the charset; the read then fails
            // and the position stays.
            if (!decode_charset(bytes, iconv_name_, *text)) {
                return std::nullopt;
            }
        }
        position_ = data_.size();
        return Variant(std::move(*text));
    }

    bool open_ = false;
    std::int32_t type_ = kTypeText;
    std::int32_t mode_ = 0;
    // The default label and iconv name go together: a new text stream reads its bytes as UTF-16LE.
    Text charset_label_ = "Unicode";
    const char* iconv_name_ = "UTF-16LE";
    Bytes data_;
    std::size_t position_ = 0;
};

}  // namespace

AutomationClass text_stream_class() {
    return {kProgId, kClassId, [] { return std::make_shared<TextStream>(); }};
}

}  // namespace brevora
