#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host names as ICU reads them: IDNA (UTS #46, nontransitional) and the spoof checker
// (UTS #39). Everything is UTF-8 in and out; a failure is an empty result, never an
// exception. Safe to call from any thread: the ICU objects are made once and only read.
namespace brevora::icu {

// Both spellings of an internationalised host name.
struct HostSpellings {
    std::string ascii;    // "xn--bcher-kva.example": lower-case, each label punycoded
    std::string unicode;  // "bücher.example": mapped (case folded, full-width to ASCII)
};

// The two spellings of a host, or nothing when IDNA refuses it (an invalid punycode label,
// a label too long, a disallowed code point). An IPv4 address in full-width digits comes
// back as ASCII digits.
std::optional<HostSpellings> host_spellings(std::string_view host);

// A domain (UTF-8, percent-decoded) in the ASCII form an address's host takes, with the
// flags browsers use: no hyphen checks, no STD3 rules, no DNS length checks (empty labels
// and long names pass), bidi and joiner checks on, nontransitional. Nothing when IDNA
// refuses it. No length limit: the buffer grows to what ICU asks for.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// What the spoof checker makes of one label.
struct LabelSpoofing {
    // The label mixes scripts beyond what ICU's "highly restrictive" level allows (Latin
    // with Cyrillic, say; Latin with Han and Kana passes), mixes digits of several systems,
    // or holds invisible characters.
    bool restricted = false;
    // The label's skeleton: the string two confusable labels share ("аpple" and "apple"
    // both give "apple"). Empty when ICU could not make one.
    std::string skeleton;
};

// The spoof checker's reading of a label (UTF-8, already mapped by host_spellings).
LabelSpoofing check_label(std::string_view label);

}  // namespace brevora::icu
