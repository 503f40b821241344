#pragma once

#include <cstdint>

// The request object's numbers ("WinHttp.WinHttpRequest.5.1") and the clients' default
// timeouts, each written down here only: the object, the client that drives it and the
// command line, which builds the same request without one (see RequestOptions in
// curl_transfer.h), all read them from here.
namespace brevora::curl {

// Option(4): certificate errors to ignore. Each of unknown CA, wrong usage and invalid
// date turns chain verification off; invalid common name turns the host-name check off.
inline constexpr std::int32_t kOptionSslErrorIgnoreFlags = 4;
inline constexpr std::int32_t kIgnoreUnknownCa = 0x0100;
inline constexpr std::int32_t kIgnoreWrongUsage = 0x0200;
inline constexpr std::int32_t kIgnoreInvalidName = 0x1000;
inline constexpr std::int32_t kIgnoreInvalidDate = 0x2000;
inline constexpr std::int32_t kIgnoreAllCertificateErrors =
    kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreInvalidName | kIgnoreInvalidDate;  // 0x3300
// Option(6): follow redirects (non-zero, the default) or hand a 3xx back as it came.
inline constexpr std::int32_t kOptionEnableRedirects = 6;

// SetProxy's first argument: the system's setting (there is none: direct), direct, or the
// proxy list that follows.
inline constexpr std::int32_t kProxySettingDefault = 0;
inline constexpr std::int32_t kProxySettingDirect = 1;
inline constexpr std::int32_t kProxySettingProxy = 2;

// The default timeouts, each phase's. The object's own, before any SetTimeouts call, are
// Timeouts{} (curl_transfer.h). The request-object client sets every phase to 15 s when
// its caller names no timeout, as the command line does by default; the session client
// 30 s.
inline constexpr int kRequestObjectClientTimeoutMs = 15000;
inline constexpr int kSessionClientTimeoutMs = 30000;

}  // namespace brevora::curl
