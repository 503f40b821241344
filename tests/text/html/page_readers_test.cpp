// The readers of a page's own relocation and canonical address: every script form, what
// is not read as one, and both canonical forms.

#include <gtest/gtest.h>

#include "text/html/canonical_link.h"
#include "text/html/html_tag.h"
#include "text/html/meta_refresh.h"
#include "text/html/script_relocation.h"
#include "text/html/script_type.h"

namespace brevora {
namespace {

// Wraps code in a complete head script, so each row tests only the relocation text. Because the
// script is closed, an unterminated call inside it is judged as script text, not as a page cut off
// mid-script.
std::string in_script(std::string_view code) {
    return "<html><head><script>" + std::string(code) + "</script></head></html>";
}

// Crosses each object prefix with each assignment or call form, so every pairing must yield the
// one target Q/t. The forms vary quote style, spacing, a trailing semicolon and a newline between
// the property and the call.
TEST(ScriptRelocationTest, EveryFormOnEveryObject) {
    // The empty prefix covers the bare location; six prefixes by eight forms make 48 pages.
    const std::string_view objects[] = {"", "window.", "document.", "self.", "top.", "window.top."};
    const std::string_view forms[] = {
        "location = 'Q/t'",
        "location.href = 'Q/t'",
        "location.replace('Q/t')",
        "location.assign('Q/t')",
        "location=\"Q/t\"",
        "location.href=\"Q/t\";",
        "location.replace( \"Q/t\" );",
        "location .assign\n(\"Q/t\")",
    };
    for (const std::string_view object : objects) {
        for (const std::string_view form : forms) {
            const std::string code = std::string(object) + std::string(form);
            // Labels a failure with the script text, since one loop body checks all 48 cases.
            SCOPED_TRACE(code);
            // The result must be exactly {"Q/t"}: one target, with the quotes and any call
            // parentheses left out.
            EXPECT_EQ(script_relocation_targets(in_script(code)), std::vector<std::string>{"Q/t"});
        }
    }
}

TEST(ScriptRelocationTest, WhatIsNotARelocation) {
    // Each row pairs a page with the targets expected from it, in order; an empty list means
    // nothing counts as a relocation. Only text inside a JavaScript script element is read, and a
    // '<' in script code does not end the script. The value must be one whole string literal: not
    // concatenated, not empty, not a fragment, and free of raw newlines and of the escapes the
    // reader rejects.
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        // Not in a script element.
        {"<p>location.href = '/x'</p>", {}},
        {R"(<a onclick="location.href='/x'">go</a>)", {}},
        {"<!-- <script>location = '/x'</script> -->", {}},
        {"<script src='a.js'></script>location = '/x'", {}},
        {"<script>location = '/x'", {"/x"}},  // a page cut off inside its script
        {"<SCRIPT TYPE=Text/JavaScript>location = '/x'</SCRIPT>", {"/x"}},
        {"<script type=x>location = '/x'</script>", {}},  // no JavaScript: never run
        {"<script>if (a < b) location = '/x'</script>", {"/x"}},
        {"<script>for(i=0;i<n;i++){a<b&&f()}setTimeout(()=>{location='/x'})</script>", {"/x"}},
        {"<script>document.write('<p>hi</p><br/>');location = '/x'</script>", {"/x"}},
        {"<p>a</p><!-- x --><script>location = '/x'</script>", {"/x"}},
        // Not the object or the property.
        {in_script("foo.location = '/x'"), {}},
        {in_script("window.foo.location = '/x'"), {}},
        {in_script("mylocation = '/x'"), {}},
        {in_script("locationbar = '/x'"), {}},
        {in_script("location.hash = '/x'"), {}},
        {in_script("location.reload('/x')"), {}},
        // Not an assignment of a whole literal.
        {in_script("if (location == '/x') {}"), {}},
        {in_script("if (location.href=='/x') {}"), {}},
        {in_script("location.href = '/x' + id;"), {}},
        {in_script("location.replace('/x' + id)"), {}},
        {in_script("location.replace('/x'"), {}},
        {in_script("location.href = base"), {}},
        {in_script("location.href = ''"), {}},
        {in_script("location.href = '#top'"), {}},
        {in_script("location.href = '/x\n'"), {}},
        {in_script("location.href = `/x`"), {}},
        {in_script("location.href = '/x\\n'"), {}},
        {in_script("location.href = '/x"), {}},
        // Commented out.
        {in_script("// location.href = '/x'"), {}},
        {in_script("go(); // location.href = '/x'"), {}},
        {in_script("var u = 'http://a.test/'; location.href = '/x'"), {"/x"}},
        // Escapes.
        {in_script(R"(location.href = "http:\/\/a.test\/x")"), {"http://a.test/x"}},
        {in_script(R"(location.href = 'it\'s')"), {"it's"}},
        {in_script(R"(location.href = '\x2Fx\u002fy')"), {"/x/y"}},
        {in_script(R"(location.href = '\x0Ax')"), {}},
        {in_script(R"(location.href = '\u00e9')"), {}},
        {in_script(R"(location.href = '\q')"), {}},
        // Several: distinct ones in order, repeats once.
        {in_script("location = '/a'; location.replace('/b'); top.location = '/a'"), {"/a", "/b"}},
        {in_script("location = 'javascript:void(0)'"), {"javascript:void(0)"}},
    };
    for (const auto& [page, targets] : rows) {
        SCOPED_TRACE(page);
        EXPECT_EQ(script_relocation_targets(page), targets);
    }
}

TEST(ScriptRelocationTest, OnlyTheFirstBytesAndTargetsAreRead) {
    // '<script>' is 8 bytes and the relocation 15, so the padding makes the page exactly
    // kPageBytesRead long, with its closing quote as the last byte read.
    std::string page = "<script>" + std::string(kPageBytesRead - 8 - 15, ' ');
    page += "location = '/x'";
    // ASSERT rather than EXPECT, because if the sizes do not add up the next two checks would test
    // the wrong boundary.
    ASSERT_EQ(page.size(), kPageBytesRead);
    EXPECT_EQ(script_relocation_targets(page), std::vector<std::string>{"/x"});
    // One byte further on, the closing quote is not read.
    EXPECT_TRUE(script_relocation_targets(" " + page).empty());

    std::string many = "<script>";
    for (std::size_t i = 0; i < kMostScriptTargets + 5; ++i) {
        many += "location = '/" + std::to_string(i) + "';\n";
    }
    // Five more targets than kMostScriptTargets are written, each different ('/0', '/1', ...), so
    // only the cap can shorten the result to kMostScriptTargets.
    EXPECT_EQ(script_relocation_targets(many).size(), kMostScriptTargets);
}

TEST(ScriptRelocationTest, TheScriptAndTheCommentAreLookedForSoFarBack) {
    // The markup nearest the relocation is the last "<i>"; every "<" before it counts.
    const auto with_markup = [](std::size_t strings) {
        std::string page = "<script>";
        for (std::size_t i = 0; i < strings; ++i) {
            page += "w('<i>');";
        }
        return page + "location = '/x'</script>";
    };
    // At kScriptTagsBack - 1 strings the script tag is the kScriptTagsBack-th '<' back and is
    // still found; one more string puts it out of reach and nothing is read.
    EXPECT_EQ(script_relocation_targets(with_markup(kScriptTagsBack - 1)).size(), 1U);
    EXPECT_TRUE(script_relocation_targets(with_markup(kScriptTagsBack)).empty());

    // "//" then blanks: the comment opener is this far before the relocation.
    const auto commented = [](std::size_t distance) {
        // '//' plus distance - 2 blanks puts the comment opener exactly distance bytes before
        // 'location', so distance must be at least 2.
        return "<script>//" + std::string(distance - 2, ' ') + "location = '/x'</script>";
    };
    // At kCommentLookBack the opener is seen and hides the relocation; one byte further it is not,
    // and the relocation counts.
    EXPECT_TRUE(script_relocation_targets(commented(kCommentLookBack)).empty());
    EXPECT_EQ(script_relocation_targets(commented(kCommentLookBack + 1)).size(), 1U);
}

TEST(CanonicalLinkTest, BothFormsAndWhatIsNotOne) {
    // Rows expect a rel list holding the token canonical, in any case and attribute order, and an
    // href with character references undone and surrounding blanks trimmed; og:url is the
    // fallback. Reading stops at the head's end or at a body start tag, so a link after them is
    // not taken, while an og:url before them still is. A tag named bodyx does not stop it.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {R"(<link rel="canonical" href="https://a.test/c">)", "https://a.test/c"},
        {R"(<LINK HREF='/c' REL='Canonical'/>)", "/c"},
        {R"(<link rel=canonical href=/c>)", "/c"},
        {R"(<link rel="alternate canonical" href="/c">)", "/c"},
        {R"(<link rel="stylesheet" href="/s.css"><link rel="canonical" href="/c">)", "/c"},
        {R"(<link rel="canonicals" href="/c">)", std::nullopt},
        {R"(<link rel="canonical">)", std::nullopt},
        {R"(<link rel="canonical" href="  ">)", std::nullopt},
        {R"(<link rel="canonical" href=" /c?a=1&amp;b=2 ">)", "/c?a=1&b=2"},
        {R"(<link rel="canonical" href="/c?a=1&#038;b=2&#x26;c=3&#233;">)",
         "/c?a=1&b=2&c=3\xC3\xA9"},
        {R"(<meta property="og:url" content="https:&#x2F;&#x2F;a.test&sol;o">)",
         "https://a.test/o"},
        {R"(<meta property="og:url" content="https://a.test/o">)", "https://a.test/o"},
        {R"(<META Property="OG:URL" Content="/o">)", "/o"},
        {R"(<meta name="og:title" content="/o">)", std::nullopt},
        // The link wins wherever it stands; the first og:url is kept.
        {R"(<meta property="og:url" content="/o"><link rel="canonical" href="/c">)", "/c"},
        {R"(<meta property="og:url" content="/o"><meta property="og:url" content="/p">)", "/o"},
        {R"(<!-- <link rel="canonical" href="/c"> -->)", std::nullopt},
        {R"(<linked rel="canonical" href="/c">)", std::nullopt},
        {R"(<link rel="canonical" href="/c)", "/c"},
        {R"(<head></head><link rel="canonical" href="/c">)", std::nullopt},
        {R"(<meta property="og:url" content="/o"></HEAD><link rel="canonical" href="/c">)", "/o"},
        {R"(<body><link rel="canonical" href="/c">)", std::nullopt},
        {R"(<bodyx><link rel="canonical" href="/c">)", "/c"},
        {"", std::nullopt},
    };
    for (const auto& [page, canonical] : rows) {
        SCOPED_TRACE(page);
        EXPECT_EQ(canonical_link(page), canonical);
    }
}

// An attribute's value as browsers read it, malformed references included.
TEST(CharacterReferencesTest, EveryFormBrowsersRead) {
    // Each row is an attribute value and the text it reads as. Unknown names, names in the wrong
    // case and references without digits stay literal. Decoding runs once, so '&amp;amp;' gives
    // '&amp;'. Query strings such as '&copy=2' survive because a legacy name followed by '=' is
    // not read.
    const std::pair<std::string, std::string> rows[] = {
        {"/a?x=1&amp;y=2", "/a?x=1&y=2"},
        {"/a?x=1&#038;y=2&#38;z=3&#x26;w=4&#X26;v=5", "/a?x=1&y=2&z=3&w=4&v=5"},
        {"/caf&#233;/&#xe9;/&eacute;", "/caf\xC3\xA9/\xC3\xA9/\xC3\xA9"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&quot;&lt;&gt;&apos;&#39;&nbsp;", "\"<>''\xC2\xA0"},
        {"https&colon;&sol;&sol;a.test&quest;q&equals;1&num;f", "https://a.test?q=1#f"},
        // The ";" may be missing after a number, and after a legacy name unless a letter, a
        // digit or "=" follows it.
        {"&#38x&#x26", "&x&"},
        {"a &amp b", "a & b"},
        {"?a=1&copy=2&amp=3&ampx", "?a=1&copy=2&amp=3&ampx"},
        {"&sol &colon", "&sol &colon"},
        // Zero, a surrogate and what lies beyond Unicode stand for U+FFFD; 0x80..0x9F for
        // Windows-1252's characters.
        {"&#0;&#xD800;&#x110000;&#99999999999999999999;",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#128;&#x81;&#150;", "\xE2\x82\xAC\xC2\x81\xE2\x80\x93"},
        // No reference at all.
        {"&#;&#x;&#xg;&bogus;&AmP;&", "&#;&#x;&#xg;&bogus;&AmP;&"},
        {"&amp;amp;", "&amp;"},
        {"", ""},
    };
    for (const auto& [value, read] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(undo_character_references(value), read);
    }
}

// Only a script a browser runs relocates: a data block or a template does not.
TEST(ScriptTypeTest, OnlyJavaScriptRuns) {
    // Each row is the rest of a script start tag after its name, through the '>'. A type attribute
    // decides even when language disagrees, and an empty type or language still runs. The type is
    // trimmed and its references undone before comparing; a parameter such as charset makes it not
    // run. Of two type attributes, the first counts.
    const std::pair<std::string, bool> rows[] = {
        {">", true},
        {" type=\"\">", true},
        {" type='text/javascript'>", true},
        {" type=TEXT/JavaScript>", true},
        {" type=\" application/ecmascript \">", true},
        {" type=\"text&#x2F;javascript\">", true},
        {" type=\"module\" async>", true},
        {" language=\"JavaScript\">", true},
        {" language=\"\">", true},
        {" type=\"application/ld+json\">", false},
        {" type=\"application/json\">", false},
        {" type=\"text/template\">", false},
        {" type=\"text/x-handlebars-template\">", false},
        {" type=\"text/javascript; charset=utf-8\">", false},
        {" type=\" \">", false},
        {" language=\"vbscript\">", false},
        {" type=\"text/plain\" type=\"text/javascript\">", false},
        {" type=\"text/javascript\" language=\"vbscript\">", true},
    };
    for (const auto& [tag, runs] : rows) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(runs_as_javascript(tag), runs);
    }
}

// A script's text is raw, and one that is never run relocates nothing.
TEST(ScriptRelocationTest, ItsTextIsRawAndOnlyJavaScriptCounts) {
    // The first row shows script text keeps '&amp;' as written, unlike an attribute value. The
    // fourth shows a data block that is not run does not stop a later running script from being
    // read.
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        {in_script("location = '/a?x=1&amp;y=2'"), {"/a?x=1&amp;y=2"}},
        {"<script type=\"application/ld+json\">{\"u\": \"x\"}; location = '/x'</script>", {}},
        {"<script type=\"text/template\"><p>a</p>location.href = '/x'</script>", {}},
        {"<script type=\"application/json\">location = '/x'</script><script>location = '/y'"
         "</script>",
         {"/y"}},
        {"<script type=\"module\">location.replace('/m')</script>", {"/m"}},
    };
    for (const auto& [page, targets] : rows) {
        SCOPED_TRACE(page);
        EXPECT_EQ(script_relocation_targets(page), targets);
    }
}

TEST(CanonicalLinkTest, OnlyTheFirstBytesAreRead) {
    const std::string link = R"(<link rel="canonical" href="/c">)";
    // The padding ends the link on the last byte read, so it is still taken whole.
    EXPECT_EQ(canonical_link(std::string(kPageBytesRead - link.size(), ' ') + link), "/c");
    // "<link rel=\"canonical" ends the bytes read: its quote is not closed, href not read.
    EXPECT_EQ(canonical_link(std::string(kPageBytesRead - 20, ' ') + link), std::nullopt);
}

TEST(RefreshTargetTest, ReadsTheAddressAfterTheDelay) {
    // Each row is a refresh content value: a delay of digits with an optional fraction, then ';'
    // or ',', then an optional 'url=' in any case with blanks allowed around '=', then the address
    // with one pair of quotes removed. A missing or non-numeric delay, or an empty address, gives
    // no target. An unclosed quote keeps the rest, and text without 'url=' is taken as the
    // address.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"0; url=http://a.test/", "http://a.test/"},
        {"0;URL=/x", "/x"},
        {"5 ; Url = 'y z' ", "y z"},
        {"0;url=\"/q\"", "/q"},
        {"1.5, url=/d", "/d"},
        {"0; http://a.test/", "http://a.test/"},
        {"0;url=", std::nullopt},
        {"0", std::nullopt},
        {"0;", std::nullopt},
        {"url=/x", std::nullopt},
        {"5x; url=/x", std::nullopt},
        {".; url=/x", std::nullopt},
        {"", std::nullopt},
        {"0; url='unterminated", "unterminated"},
        {"0; urlx", "urlx"},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto& [value, target] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(refresh_target(value), target);
    }
}

TEST(MetaRefreshTest, FindsTheFirstRefreshElement) {
    // Rows expect the first meta element whose http-equiv is refresh, in any case and attribute
    // order, whose content yields a target; one whose content gives none is passed over for the
    // next. References in the content are undone before its delay and address are read. Truncated
    // markup or a bare comment opener gives nullopt.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {R"(<meta http-equiv="refresh" content="0;url=/a">)", "/a"},
        {R"(<META HTTP-EQUIV='Refresh' CONTENT='0; URL=http://b.test/'/>)", "http://b.test/"},
        {R"(<meta content="3;url=/c" http-equiv=refresh>)", "/c"},
        {R"(<meta http-equiv="refresh" content="0;url=/d?a=1&amp;b=2">)", "/d?a=1&b=2"},
        {R"(<meta http-equiv="refresh" content="0;url=/d?a=1&#038;b=2&#x26;c=&#233;">)",
         "/d?a=1&b=2&c=\xC3\xA9"},
        {R"(<meta http-equiv="refresh" content="0&#59;url&#x3D;&#39;/q&#39;">)", "/q"},
        {R"(<meta http-equiv="refresh" content="0;url=&quot;/e&quot;">)", "/e"},
        {R"(<!-- <meta http-equiv="refresh" content="0;url=/no"> --><p>)", std::nullopt},
        {R"(<meta name="x" content="0;url=/no">)", std::nullopt},
        {R"(<metadata http-equiv="refresh" content="0;url=/no">)", std::nullopt},
        {R"(<meta http-equiv="refresh" content="5">)", std::nullopt},
        {R"(<meta http-equiv="refresh" content="0;url=/f"><meta http-equiv="refresh" content="0;url=/g">)",
         "/f"},
        {R"(<meta http-equiv="refresh" content="bad"><meta http-equiv="refresh" content="0;url=/h">)",
         "/h"},
        {R"(<meta http-equiv="refresh" content="0;url=/cut)", "/cut"},
        {"<meta", std::nullopt},
        {"<meta http-equiv=", std::nullopt},
        {"<!--", std::nullopt},
        {"", std::nullopt},
        {"plain text, no markup", std::nullopt},
    };
    for (const auto& [html, target] : rows) {
        SCOPED_TRACE(html);
        EXPECT_EQ(meta_refresh_target(html), target);
    }
}

}  // namespace
}  // namespace brevora
