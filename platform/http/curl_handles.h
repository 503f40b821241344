#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

// Owners of libcurl's handles and lists, for the files of the transfer.
namespace brevora::curl {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using ShareHandle = std::unique_ptr<CURLSH, ShareCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// libcurl's global set-up, made once for the process before its first handle.
inline void ensure_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drives the exchanges of the code running on a thread in place of curl_easy_perform on a
// fresh handle: a transfer loop installs one for each of its tasks while it runs.
class ExchangeDriver {
public:
    virtual ~ExchangeDriver() = default;
    // The handle the exchange runs on; it stays the driver's.
    virtual CURL* handle() = 0;
    // Runs the exchange set up on `handle` to its end.
    virtual CURLcode perform(CURL* handle) = 0;
};

// The calling thread's driver; nullptr (the default) for none.
ExchangeDriver* exchange_driver();
void set_exchange_driver(ExchangeDriver* driver);

// Appends to a list; false when libcurl could not (out of memory).
inline bool append(HeaderList& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown == nullptr) {
        return false;
    }
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

}  // namespace brevora::curl
