#pragma once

#include <curl/curl.h>

#include "platform/http/curl_handles.h"

namespace brevora::curl {

// The handle an exchange runs on: a fresh one, so that two requests share nothing (no
// connection, no cache), unless the thread has an exchange driver (a transfer loop's task
// runs), whose handle and connections it uses. That one goes back to its defaults when the
// exchange ends (curl_easy_reset drops every option, so nothing points at the exchange's
// callbacks or lists any more) and with its cookie engine off and empty: curl_easy_reset
// keeps the cookies, the engine running and (libcurl 7.88) the list of cookie files, which
// it then never frees.
class TransferHandle {
public:
    TransferHandle() : handle_(driver_ != nullptr ? driver_->handle() : nullptr) {
        if (handle_ == nullptr) {
            owned_.reset(curl_easy_init());
            handle_ = owned_.get();
        }
    }
    ~TransferHandle() {
        if (!owned_ && handle_ != nullptr) {
            curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
            curl_easy_reset(handle_);
        }
    }
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Runs the exchange set up on the handle to its end, as curl_easy_perform would.
    CURLcode perform() const;

private:
    ExchangeDriver* const driver_ = exchange_driver();
    CURL* handle_;
    EasyHandle owned_;
};

}  // namespace brevora::curl
