// The window program's entry points into libcurl and OpenSSL, bound to the libraries when
// one of them is first called, that is at the first request.
//
// Loading and relocating libcurl, OpenSSL and the two dozen libraries libcurl brings with
// it (GnuTLS, Kerberos, LDAP, SSH, IDN ...) took more processor time than anything else the
// window needed before it could show, and a window that makes no request never needs them.
// So the window program (not the command-line program, nor the tests) defines here the
// functions the HTTP layer calls, under their own names, and links with --as-needed: no
// other reference is left to the libraries, which therefore are not loaded at start. Each
// function opens its library on its first call and forwards to the library's own.
//
// The list is the set the program calls (nm -u on it would show any other as undefined,
// and then the library would be loaded at start once more: the process tests check that it
// is not). A library that cannot be loaded ends the program with the loader's message, as
// it did at start before.
#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static_assert(OPENSSL_VERSION_MAJOR == 3, "the sonames below are OpenSSL 3's");

namespace {

constexpr char kCurl[] = "libcurl.so.4";
constexpr char kSsl[] = "libssl.so.3";
constexpr char kCrypto[] = "libcrypto.so.3";

// The library's own function of that name, typed as the header declares ours. Opening a
// library that is open already only counts one more user of it; none is ever closed.
template <typename Function>
Function* bind(const char* soname, const char* name) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    void* function = library != nullptr ? dlsym(library, name) : nullptr;
    if (function == nullptr) {
        std::fprintf(stderr, "brevora: %s\n", dlerror());
        std::abort();
    }
    return reinterpret_cast<Function*>(function);
}

// Any function pointer passed on untouched: libcurl reads callbacks from its variable
// arguments the same way.
using AnyFunction = void (*)();

}  // namespace

// The library function that the function being defined stands for, bound on the first call.
#define BREVORA_LIBRARY_FUNCTION(soname, name) \
    static auto* const real = bind<decltype(name)>(soname, #name)

extern "C" {

CURLcode curl_global_init(long flags) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_global_init);
    return real(flags);
}

curl_version_info_data* curl_version_info(CURLversion stamp) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_version_info);
    return real(stamp);
}

CURL* curl_easy_init() {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_init);
    return real();
}

// libcurl declares its two variadic functions with an enum before the "...". Clang calls
// va_start after a parameter that undergoes promotion undefined; that enum's promoted type
// is int, which is how libcurl's own C definition reads it, and both pass alike.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The value's type follows from the option's number, as libcurl itself reads it.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_setopt);
    const long number = static_cast<long>(option);
    va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_OK;
    if (number < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(arguments, long));
    } else if (number < CURLOPTTYPE_FUNCTIONPOINT) {
        result = real(handle, option, va_arg(arguments, void*));
    } else if (number < CURLOPTTYPE_OFF_T) {
        result = real(handle, option, va_arg(arguments, AnyFunction));
    } else if (number < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = real(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_getinfo);
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = real(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Which options take a function is fixed; the lock data to share or unshare is an int,
// as libcurl reads it, and the user's data a pointer.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_share_setopt);
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result = CURLSHE_OK;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
        result = real(share, option, va_arg(arguments, int));
    } else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC) {
        result = real(share, option, va_arg(arguments, AnyFunction));
    } else {
        result = real(share, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL* handle) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_perform);
    return real(handle);
}

void curl_easy_reset(CURL* handle) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_reset);
    real(handle);
}

void curl_easy_cleanup(CURL* handle) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_easy_cleanup);
    real(handle);
}

CURLM* curl_multi_init() {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_init);
    return real();
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_add_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_remove_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extra_count,
                          int timeout_ms, int* ready) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_poll);
    return real(multi, extra, extra_count, timeout_ms, ready);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_info_read);
    return real(multi, left);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_multi_cleanup);
    return real(multi);
}

CURLSH* curl_share_init() {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_share_init);
    return real();
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_share_cleanup);
    return real(share);
}

void curl_free(void* memory) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_free);
    real(memory);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_slist_free_all);
    real(list);
}

CURLU* curl_url() {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_url);
    return real();
}

void curl_url_cleanup(CURLU* url) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_url_cleanup);
    real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_url_get);
    return real(url, what, part, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    BREVORA_LIBRARY_FUNCTION(kCurl, curl_url_set);
    return real(url, what, part, flags);
}

void SSL_CTX_set1_cert_store(SSL_CTX* context, X509_STORE* store) {
    BREVORA_LIBRARY_FUNCTION(kSsl, SSL_CTX_set1_cert_store);
    real(context, store);
}

X509_STORE* X509_STORE_new() {
    BREVORA_LIBRARY_FUNCTION(kCrypto, X509_STORE_new);
    return real();
}

void X509_STORE_free(X509_STORE* store) {
    BREVORA_LIBRARY_FUNCTION(kCrypto, X509_STORE_free);
    real(store);
}

int X509_STORE_load_file(X509_STORE* store, const char* file) {
    BREVORA_LIBRARY_FUNCTION(kCrypto, X509_STORE_load_file);
    return real(store, file);
}

int X509_STORE_load_path(X509_STORE* store, const char* path) {
    BREVORA_LIBRARY_FUNCTION(kCrypto, X509_STORE_load_path);
    return real(store, path);
}

int EVP_EncodeBlock(unsigned char* text, const unsigned char* data, int count) {
    BREVORA_LIBRARY_FUNCTION(kCrypto, EVP_EncodeBlock);
    return real(text, data, count);
}

}  // extern "C"

#undef BREVORA_LIBRARY_FUNCTION
