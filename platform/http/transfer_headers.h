#pragma once

#include <string_view>

#include "platform/http/curl_handles.h"
#include "platform/http/curl_transfer.h"

// The header lines of one transfer: what may be sent, and which list each line goes to.
namespace brevora::curl {

// Whether the request carries a body (with a Content-Length), which is also when libcurl
// would add Content-Type and Expect lines of its own: POST and PUT always, HEAD never,
// any other method when the body is not empty.
bool sends_body(const TransferRequest& request);

// The caller's lines, then blanks for the lines libcurl would add by itself. A
// Proxy-Authorization line is meant for the proxy alone, on every hop: it goes into the
// proxy's list, which libcurl sends with the CONNECT of a tunnel and, through a plain
// proxy, with the request itself, but never inside a tunnel. Which hop is tunnelled is
// known only as the redirects come, so the first address's scheme must not decide it.
// Without a proxy the line is dropped.
bool build_headers(const TransferRequest& request, HeaderList& server, HeaderList& proxy);

}  // namespace brevora::curl
