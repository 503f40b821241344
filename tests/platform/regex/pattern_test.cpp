#include "platform/regex/pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace brevora::regex {
namespace {

bool has_jit_code(const pcre2_code* code) {
    std::size_t jit_size = 0;
    return pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size > 0;
}

// The interpreter's own answer for one match from the start, under the same bounds.
int interpreted(const pcre2_code* code, std::u16string_view subject) {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, 1'000'000);
    pcre2_set_depth_limit(context, 100'000);
    pcre2_set_heap_limit(context, 16 * 1024);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               0, PCRE2_NO_JIT, data, context);
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    return rc;
}

// JIT code counts the match limit its own way. Near the limit it can answer a run the
// interpreter ends at the limit, and its answer stands: a real "no match", never a wrong
// one. Past it both fail.
TEST(Pattern, JitCodeMayAnswerWhereTheInterpreterHitsTheMatchLimit) {
    const SharedCode code = compiled_pattern(u"(a|aa)+$", false, false);
    ASSERT_NE(code, nullptr);
    struct Row {
        const char* name;
        std::size_t repeats;
        bool jit_answers;
    };
    const Row rows[] = {
        {"near the limit", 26, true},
        {"far past it", 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::u16string subject = std::u16string(row.repeats, u'a') + u"!";
        EXPECT_EQ(interpreted(code.get(), subject), PCRE2_ERROR_MATCHLIMIT);
        const auto found = find_matches(code.get(), subject, false);
        if (has_jit_code(code.get()) && row.jit_answers) {
            ASSERT_TRUE(found.has_value());
            EXPECT_TRUE(found->empty());
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace brevora::regex
