#pragma once

#include <string_view>

#include "platform/http/curl_handles.h"
#include "platform/http/curl_transfer.h"

// The header lines of one transfer: what may be sent, and which list each line goes to.
namespace brevora::curl {

// The caller's lines, then blanks for the lines libcurl would add by itself. A
// Proxy-Authorization line is meant for the proxy alone: it goes into the CONNECT request
// of a tunnel, stays in a request sent through a plain proxy, and is dropped without one.
bool build_headers(const TransferRequest& request, bool secure, HeaderList& server,
                   HeaderList& proxy);

}  // namespace brevora::curl
