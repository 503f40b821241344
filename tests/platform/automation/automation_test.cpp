/*
 * Tests the in-process automation layer. A RecordingObject, registered under a ProgID and a braced
 * class id, is the object that gets created, and AutomationObject's create, call, put and get_*
 * results are checked against what the recorder received and returned. The fixture registers both
 * classes before each test and unregisters them after. It keeps the most recently created recorder
 * in last, so tests can inspect its calls. The free tests cover Variant's byte-array sharing, its
 * string conversion through the code-page layer and its coercions, and how ComScope nests with
 * explicit co_initialize calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/automation/automation_registry.h"
#include "platform/automation/com_apartment.h"
#include "platform/charset/codepage.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

// Records each member call and answers a fixed set of members.
class RecordingObject : public Dispatch {
public:
    // One recorded invocation; the arguments are copied out of the span so they outlive the call.
    struct Call {
        std::string member;
        InvokeKind kind;
        std::vector<Variant> arguments;
    };
    std::vector<Call> calls;

    // Answers Name, Count, Self and Body for any invoke kind, and Value only for a property put.
    // Every other member gives nullopt, which the AutomationObject tests see as a failed call.
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        // Recorded before any answer is chosen, so unanswered members also appear in calls.
        calls.push_back({std::string(member), kind, {arguments.begin(), arguments.end()}});
        if (same_member(member, "Name")) {
            return Variant("\xD6\xD0");
        }
        if (same_member(member, "Count")) {
            return Variant(3);
        }
        if (same_member(member, "Self")) {
            // self is a weak reference, so the object does not keep itself alive; lock() gives an
            // owning pointer while the AutomationObject still holds it.
            return Variant(self.lock());
        }
        if (same_member(member, "Body")) {
            return Variant(Bytes{1, 0, 2});
        }
        if (same_member(member, "Value") && kind == InvokeKind::property_put) {
            return Variant::empty();
        }
        return std::nullopt;
    }
    std::weak_ptr<Dispatch> self;
};

class AutomationTest : public testing::Test {
protected:
    void SetUp() override {
        register_automation_class(
            {"Test.Recorder", "{6f1c2a3b-0000-4000-8000-00000000abcd}", [this] {
                 auto object = std::make_shared<RecordingObject>();
                 object->self = object;
                 last = object;
                 return object;
             }});
        register_automation_class(
            {"Test.Broken", "{6f1c2a3b-0000-4000-8000-00000000dead}", [] { return nullptr; }});
    }
    void TearDown() override {
        // Removed after each test so the registry does not keep a factory that captures this
        // fixture's this pointer.
        unregister_automation_class("Test.Recorder");
        unregister_automation_class("Test.Broken");
    }
    std::shared_ptr<RecordingObject> last;
};

TEST_F(AutomationTest, CreatesByProgIdOrBracedClassId) {
    AutomationObject object;
    // ProgID lookup ignores case.
    EXPECT_TRUE(object.create("test.RECORDER"));
    EXPECT_FALSE(object.is_empty());
    AutomationObject by_id;
    // Class ids also match in any case, but only with their braces; the bare form on the next line
    // fails.
    EXPECT_TRUE(by_id.create("{6F1C2A3B-0000-4000-8000-00000000ABCD}"));
    EXPECT_FALSE(by_id.create("6f1c2a3b-0000-4000-8000-00000000abcd"));
}

TEST_F(AutomationTest, FailedCreateKeepsTheHandle) {
    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    const auto held = object.dispatch();
    // Neither a null factory nor an unknown name replaces the object already held.
    EXPECT_FALSE(object.create("Test.Broken"));
    EXPECT_FALSE(object.create("No.Such.Class"));
    EXPECT_EQ(object.dispatch(), held);
}

TEST_F(AutomationTest, CallsCarryConvertedArguments) {
    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    // Each C++ argument becomes a Variant: the literal and the Text become UTF-16 strings, bool
    // stays bool, int becomes int32 and double stays double.
    object.call("Open", "GET", Text("\xD6\xD0"), false, 15000, 1.5);
    ASSERT_EQ(last->calls.size(), 1u);
    const auto& arguments = last->calls[0].arguments;
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(std::get<std::u16string>(arguments[0].value()), u"GET");
    EXPECT_EQ(std::get<std::u16string>(arguments[1].value()), u"中");
    EXPECT_EQ(std::get<bool>(arguments[2].value()), false);
    EXPECT_EQ(std::get<std::int32_t>(arguments[3].value()), 15000);
    EXPECT_EQ(std::get<double>(arguments[4].value()), 1.5);
}

TEST_F(AutomationTest, PutSendsIndexesThenValue) {
    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    // The indexes are sent first and the new value last, so the recorder sees 6 then 0.
    EXPECT_TRUE(object.put("Value", {Variant(6)}, Variant(0)));
    // Missing is unanswered, so put reports false; it is recorded as calls[1], while the checks
    // below read calls[0].
    EXPECT_FALSE(object.put("Missing", Variant(1)));
    const auto& call = last->calls[0];
    EXPECT_EQ(call.kind, InvokeKind::property_put);
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(std::get<std::int32_t>(call.arguments[0].value()), 6);
    EXPECT_EQ(std::get<std::int32_t>(call.arguments[1].value()), 0);
}

TEST_F(AutomationTest, ResultsConvertToTheKindAsked) {
    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    EXPECT_EQ(object.get_text("Name"), "\xD6\xD0");
    EXPECT_EQ(object.get_number("Count"), 3.0);
    // A numeric result asked for as text becomes its decimal form, so 3 gives "3".
    EXPECT_EQ(object.get_text("Count"), "3");
    EXPECT_FALSE(object.get_object("Self").is_empty());
    EXPECT_EQ(object.get_variant("Body").to_bytes(), (Bytes{1, 0, 2}));
}

TEST_F(AutomationTest, EveryFailureGivesTheEmptyValue) {
    AutomationObject empty;
    // An AutomationObject that has created nothing fails every call with the empty value for the
    // kind asked.
    EXPECT_FALSE(empty.call("Anything"));
    EXPECT_EQ(empty.call_text("Anything"), "");
    EXPECT_TRUE(empty.call_object("Anything").is_empty());
    EXPECT_EQ(empty.get_number("Count"), 0.0);
    EXPECT_TRUE(empty.get_variant("Body").is_empty());
    EXPECT_FALSE(empty.put("Value", Variant(1)));

    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    EXPECT_EQ(object.get_text("Missing"), "");
    EXPECT_EQ(object.get_number("Name"), 0.0);  // a string that spells no number
    EXPECT_TRUE(object.get_object("Name").is_empty());
}

TEST_F(AutomationTest, ClearAndCopyShareOneObject) {
    AutomationObject object;
    ASSERT_TRUE(object.create("Test.Recorder"));
    AutomationObject copy;
    // copy_from makes both share one object, so clearing the original, even twice, leaves the copy
    // working.
    copy.copy_from(object);
    object.clear();
    object.clear();
    EXPECT_TRUE(object.is_empty());
    EXPECT_EQ(copy.get_number("Count"), 3.0);
}

// Copies of a byte array share it; taking it moves it out only from the last holder, and
// never changes what another copy holds.
TEST(Variant, ByteArraysAreSharedAndTakenWithoutTouchingCopies) {
    Variant value(Bytes{1, 2, 3});
    // bytes() points at the held array itself, so a copied Variant must return the same pointer.
    const Bytes* held = value.bytes();
    ASSERT_NE(held, nullptr);
    Variant copy = value;
    EXPECT_EQ(copy.bytes(), held);
    EXPECT_EQ(value.take_bytes(), (Bytes{1, 2, 3}));  // shared: copied
    EXPECT_TRUE(value.is_empty());
    EXPECT_EQ(copy.to_bytes(), (Bytes{1, 2, 3}));

    Variant alone = copy;
    copy.clear();
    const std::uint8_t* data = alone.bytes()->data();
    const Bytes taken = alone.take_bytes();  // the only holder: moved
    EXPECT_EQ(taken, (Bytes{1, 2, 3}));
    EXPECT_EQ(taken.data(), data);

    Variant text("abc");
    EXPECT_EQ(text.bytes(), nullptr);
    EXPECT_TRUE(text.take_bytes().empty());
    EXPECT_EQ(text.to_text(), "abc");  // not a byte array: left as it was
    // An empty byte array is still a byte array: bytes() is non-null and has size zero.
    EXPECT_EQ(Variant(Bytes{}).bytes()->size(), 0u);
}

// ASCII strings take a shorter way through the code page; every string must still convert
// exactly as the code-page layer converts it.
TEST(Variant, StringsConvertAsTheCodePageLayerDoes) {
    // The rows are the empty string, plain ASCII, an embedded NUL, the highest ASCII byte, a gbk()
    // string, and a single high byte.
    const std::string rows[] = {"",    "GET", std::string("a\0b", 3), "\x7F~", test::gbk("中文 x"),
                                "\xD6"};
    for (const std::string& text : rows) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Variant value(text);
        EXPECT_EQ(std::get<std::u16string>(value.value()), text_to_unicode(text));
        // to_text must equal the round trip through text_to_unicode and unicode_to_text, whatever
        // the input bytes were.
        EXPECT_EQ(value.to_text(), unicode_to_text(text_to_unicode(text)));
    }
}

TEST(Variant, ValuesAndConversions) {
    // A default-constructed Variant holds int32 zero.
    EXPECT_EQ(std::get<std::int32_t>(Variant().value()), 0);
    Variant value;
    value.assign(Bytes{7, 8});
    EXPECT_EQ(value.to_bytes(), (Bytes{7, 8}));
    // A byte array has no text form, so to_text gives "".
    EXPECT_EQ(value.to_text(), "");
    value.assign(true);
    EXPECT_EQ(value.to_text(), "True");
    // true reads as "True" and as -1 when taken as a number.
    EXPECT_EQ(value.to_number(), -1.0);
    value.assign("302");
    EXPECT_EQ(value.to_number(), 302.0);
    // Text has no byte-array form.
    EXPECT_TRUE(value.to_bytes().empty());
    value.clear();
    EXPECT_TRUE(value.is_empty());
    EXPECT_EQ(value.to_text(), "");
}

TEST(ComApartment, CountsNestAndBalance) {
    const int before = co_initialize_depth();
    {
        ComScope outer;
        co_initialize();
        // ComScope and co_initialize add to the same depth; the explicit co_uninitialize and the
        // scope's destructor each remove one, bringing it back to before.
        EXPECT_EQ(co_initialize_depth(), before + 2);
        co_uninitialize();
    }
    EXPECT_EQ(co_initialize_depth(), before);
}

}  // namespace
}  // namespace brevora
