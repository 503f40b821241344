// Prints the TLS library libcurl was built on ("OpenSSL/3.0.11"), for cmake/curl.cmake.
#include <curl/curl.h>

#include <cstdio>

int main() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::puts(info->ssl_version != nullptr ? info->ssl_version : "none");
    return 0;
}
