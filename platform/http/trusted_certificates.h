#pragma once

#include <curl/curl.h>

// The certificates every TLS connection of the process trusts: the system's store and the
// files added by add_trusted_ca_file (declared in curl_transfer.h).
namespace brevora::curl {

// Makes the handle check servers against the shared store instead of reading the system
// bundle itself; false when libcurl refused an option.
bool use_trusted_store(CURL* handle);

}  // namespace brevora::curl
