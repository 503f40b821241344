/*
 * Maps each TransferFailure to the short phrase the program's messages print. Each enumerator has
 * one fixed string literal, so the returned view stays valid for the whole run.
 */
#include "cli/failure_text.h"

namespace brevora::cli {

std::string_view failure_text(TransferFailure failure) {
    // The switch names every enumerator and has no default, so a compiler that warns on unhandled
    // enumerators can point at one newly added to TransferFailure.
    switch (failure) {
        // Even "none" gets a phrase, so a caller that prints any failure value always has text to
        // show.
        case TransferFailure::none:
            return "no failure";
        case TransferFailure::bad_address:
            return "invalid address";
        case TransferFailure::refused_request:
            return "request could not be made";
        case TransferFailure::resolve:
            return "could not resolve host";
        case TransferFailure::connect:
            return "could not connect";
        case TransferFailure::proxy:
            return "proxy refused the tunnel";
        case TransferFailure::tls:
            return "TLS handshake failed";
        case TransferFailure::certificate:
            return "certificate not trusted";
        case TransferFailure::timeout:
            return "timed out";
        case TransferFailure::no_response:
            return "no response";
        case TransferFailure::too_many_redirects:
            return "too many redirects";
        case TransferFailure::cut_off:
            return "response cut off";
        case TransferFailure::too_large:
            return "response too large";
        case TransferFailure::head_too_large:
            return "response header too large";
        case TransferFailure::proxy_resolve:
            return "could not resolve proxy";
        case TransferFailure::proxy_connect:
            return "could not connect to proxy";
        case TransferFailure::reset:
            return "connection reset";
        case TransferFailure::connect_timeout:
            return "connect timed out";
        case TransferFailure::not_in_store:
            return "not in the store";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer; it
    // still yields a phrase instead of running off the end of the function.
    return "failed";
}

}  // namespace brevora::cli
