#include "platform/http/transfer_handle.h"

namespace brevora::curl {
namespace {

// libcurl's own loop for curl_easy_perform, with its answers to a failing multi handle,
// except that it works first and waits after: waiting first cost every exchange a poll of
// a handle just added, which has nothing to wait for.
CURLcode run_to_end(CURLM* multi) {
    CURLMcode code = CURLM_OK;
    for (;;) {
        int running = 0;
        code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            break;
        }
        int left = 0;
        if (running == 0) {
            if (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
                return message->data.result;
            }
        }
        code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK) {
            break;
        }
    }
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

// Runs the exchange set up on a fresh handle to its end, as curl_easy_perform would, on a
// multi handle the thread keeps. curl_easy_perform makes a multi handle for every easy
// handle it is given, with a socket pair to wake it, and tears it down again with the
// handle: a tenth of a small page's exchange. The kept one carries nothing from one
// exchange into the next: the exchange's connections are held by a share of its own,
// which closes them when it goes, and neither addresses nor certificate stores are kept.
CURLcode perform_fresh(CURL* handle) {
    thread_local const MultiHandle multi(curl_multi_init());
    thread_local bool busy = false;  // never so far: no callback starts an exchange
    if (!multi || busy) {
        return curl_easy_perform(handle);
    }
    const ShareHandle connections(curl_share_init());
    if (!connections ||
        curl_share_setopt(connections.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) !=
            CURLSHE_OK ||
        curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_SHARE, connections.get()) != CURLE_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_FAILED_INIT;
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), handle); added == CURLM_OK) {
        busy = true;
        result = run_to_end(multi.get());
        curl_multi_remove_handle(multi.get(), handle);
        busy = false;
    } else if (added == CURLM_OUT_OF_MEMORY) {
        result = CURLE_OUT_OF_MEMORY;
    }
    curl_easy_setopt(handle, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    return result;
}

thread_local ExchangeDriver* thread_driver = nullptr;

}  // namespace

ExchangeDriver* exchange_driver() {
    return thread_driver;
}

void set_exchange_driver(ExchangeDriver* driver) {
    thread_driver = driver;
}

CURLcode TransferHandle::perform() const {
    return owned_ ? perform_fresh(handle_) : driver_->perform(handle_);
}

}  // namespace brevora::curl
