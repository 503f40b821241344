#pragma once

#include <string_view>

#include "platform/charset/text_types.h"
#include "services/service_answer.h"
#include "services/service_endpoints.h"

// Each service takes the long address as typed and returns the short link exactly as the
// service gave it: no trimming, no unescaping. Any failure gives an empty Text.
namespace brevora {

// A Tencent short link from Sogou's endpoint: the whole answer is the link.
Text shorten_tencent(std::string_view long_address, std::string_view endpoint = kTencentEndpoint);

// A Sina short link read out of the Weibo share page.
Text shorten_sina(std::string_view long_address, std::string_view endpoint = kSinaEndpoint);

// A short link from the keyed JSON service: the first "url" member of its reply.
Text shorten_keyed(std::string_view long_address, std::string_view endpoint = kKeyedEndpoint);

// The exchanges of the three functions above, for a long address already percent-encoded
// (encoded_long_address, encoded_utf8_address): the same request, through the client the
// settings name, with its status and its reply, or why the exchange failed, handed back
// whole. Sina's page always comes through the session client, read whole: its short link
// may stand anywhere in it.
ServiceAnswer ask_tencent(std::string_view encoded_address, std::string_view endpoint,
                          const ServiceSettings& settings = {});
ServiceAnswer ask_sina(std::string_view encoded_address, std::string_view endpoint,
                       const ServiceSettings& settings = {});
ServiceAnswer ask_keyed(std::string_view encoded_address, std::string_view endpoint,
                        std::string_view account_key = kKeyedAccountKey,
                        const ServiceSettings& settings = {});

// The short link in a Weibo share page, as shorten_sina cuts it out; empty when none.
Text sina_link_in_page(std::string_view page);

}  // namespace brevora
