#pragma once

#include "platform/automation/automation_registry.h"

namespace brevora {

// The HTTP request object "WinHttp.WinHttpRequest.5.1", synchronous, over libcurl. Its
// members fill a curl::RequestOptions, which Send hands to curl::build_transfer_request;
// the numbers below are named in request_options.h.
//
// Members (ASCII case ignored); every failure answers nullopt:
//   SetTimeouts(resolve, connect, send, receive)  milliseconds; 0 or -1: no limit; other
//                                  negatives fail. A stalled server ends the exchange.
//   SetProxy(setting[, proxy[, bypass]])  0 or 1: direct; 2: the proxy list ("host:port",
//                                  "http=host:port;https=host:port"). A bypass list fails.
//   Open(method, url[, async])     http and https URLs only; async must be false. Clears
//                                  the headers and the response of a previous exchange.
//                                  A refused Open leaves the object unopened, and every
//                                  member below then fails until an Open succeeds.
//   Option(4) := flags             certificate errors to ignore: 0x0100 unknown CA, 0x0200
//                                  wrong usage, 0x2000 invalid date (each turns chain
//                                  verification off), 0x1000 invalid common name (turns the
//                                  host-name check off). Other bits fail.
//   Option(6) := bool              follow redirects (the default) or return a 3xx as is.
//   SetRequestHeader(name, value)  Replaces a header of that name, else adds it at the end.
//                                  An empty value removes it. Names and values go out as
//                                  UTF-8; an empty name, or CR or LF anywhere, fails.
//   Send([body])                   Runs the whole exchange. A string body goes out as its
//                                  UTF-8 bytes, a byte array as is. Fails when no complete
//                                  response came: refused, timed out, TLS or certificate
//                                  failure, redirect loop, body cut off or over the cap.
//   ResponseBody                   the body as a byte array
//   GetAllResponseHeaders()        the final response's header lines without the status
//                                  line, each ended by "\r\n"
//   Status                         the status code as a number
// A failed Open or Send leaves its TransferFailure in the thread's automation error record.
// The last three fail until a Send has succeeded. Settings (timeouts, proxy, options) stay
// from one Open to the next.
AutomationClass http_request_class();

}  // namespace brevora
