/*
 * Builds the HTTP Basic credential value: "Basic " and the base64 of user:password, so user "a"
 * with password "b" gives "Basic YTpi".
 */
#include "net/basic_credentials.h"

#include "platform/http/base64.h"

namespace brevora {

Text basic_credentials(std::string_view user, std::string_view password) {
    Text pair(user);
    pair += ':';
    pair += password;
    return "Basic " + base64_encode(bytes_from_text(pair));
}

}  // namespace brevora
