#include "platform/icu/host_names.h"

#include <unicode/uidna.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace brevora::icu {
namespace {

// The longest host name DNS allows is 253 bytes; a mapped label can grow, so the buffers
// leave room and a name that still does not fit is refused like any other.
constexpr int32_t kNameBytes = 1024;

// Hyphens where DNS labels should not have them ("r3---sn-x", "-x-") are left to DNS, as
// browsers do (CheckHyphens=false in the URL standard).
constexpr uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};
struct SpoofCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Null when ICU could not make it (its data missing): every call then answers empty.
const UIDNA* idna() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made =
            uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                            &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? made : nullptr);
    }();
    return instance.get();
}

const USpoofChecker* spoof_checker() {
    static const std::unique_ptr<USpoofChecker, SpoofCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE,
                         &status);
        uspoof_setRestrictionLevel(made, USPOOF_HIGHLY_RESTRICTIVE);
        if (U_FAILURE(status)) {
            uspoof_close(made);
            made = nullptr;
        }
        return std::unique_ptr<USpoofChecker, SpoofCloser>(made);
    }();
    return instance.get();
}

// One direction of IDNA; errors in `info` (a bad label) count as failure as much as a
// failed call does.
template <typename Convert>
std::optional<std::string> convert_name(std::string_view host, Convert convert) {
    const UIDNA* converter = idna();
    if (converter == nullptr || host.size() > static_cast<std::size_t>(kNameBytes)) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(kNameBytes), '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(converter, host.data(), static_cast<int32_t>(host.size()),
                                   out.data(), kNameBytes, &info, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
        (info.errors & ~kHyphenErrors) != 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// What an address's host may carry that DNS would not take: the reader leaves those to DNS.
constexpr uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* converter = idna();
    if (converter == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            uidna_nameToASCII_UTF8(converter, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        uint32_t errors = info.errors & ~(kHyphenErrors | kDnsLengthErrors);
        // A "xn--" label that decodes to what ICU 72 takes for no valid label (mapped code
        // points, nothing at all) stands as written in browsers: an ASCII name is never
        // refused for its punycode.
        const bool ascii = std::all_of(domain.begin(), domain.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && errors == UIDNA_ERROR_INVALID_ACE_LABEL) {
            out.assign(domain);
            std::transform(out.begin(), out.end(), out.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
            return out;
        }
        if (errors != 0) {
            return std::nullopt;
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

std::optional<HostSpellings> host_spellings(std::string_view host) {
    auto ascii = convert_name(host, uidna_nameToASCII_UTF8);
    if (!ascii) {
        return std::nullopt;
    }
    auto unicode = convert_name(host, uidna_nameToUnicodeUTF8);
    if (!unicode) {
        return std::nullopt;
    }
    return HostSpellings{std::move(*ascii), std::move(*unicode)};
}

LabelSpoofing check_label(std::string_view label) {
    LabelSpoofing reading;
    const USpoofChecker* checker = spoof_checker();
    if (checker == nullptr || label.size() > static_cast<std::size_t>(kNameBytes)) {
        return reading;
    }
    const auto length = static_cast<int32_t>(label.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t failed = uspoof_checkUTF8(checker, label.data(), length, nullptr, &status);
    reading.restricted = U_SUCCESS(status) && failed != 0;

    status = U_ZERO_ERROR;
    std::string skeleton(static_cast<std::size_t>(kNameBytes) * 2, '\0');
    const int32_t written =
        uspoof_getSkeletonUTF8(checker, 0, label.data(), length, skeleton.data(),
                               static_cast<int32_t>(skeleton.size()), &status);
    if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        skeleton.resize(static_cast<std::size_t>(written));
        reading.skeleton = std::move(skeleton);
    }
    return reading;
}

}  // namespace brevora::icu
