#include "platform/http/trusted_certificates.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/curl_transfer.h"

namespace brevora::curl {
namespace {

std::mutex& trusted_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& trusted_files() {
    static std::vector<std::string> files;
    return files;
}

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using CertificateStore = std::unique_ptr<X509_STORE, StoreFree>;

// The certificates every TLS connection trusts (the system's and the added files), parsed
// once and shared by all connections until a file is added; guarded by trusted_mutex. Left
// to libcurl, every connection parsed the whole system bundle again, some 140 certificates
// and about 20 ms of processor time, where the exchange itself takes about 2 ms.
CertificateStore& trusted_store() {
    static CertificateStore store;
    return store;
}

// libcurl's own default CA file and directory, read once from a handle before we clear them.
struct SystemCa {
    std::string file;
    std::string directory;
};
const SystemCa& system_ca(CURL* handle) {
    static const SystemCa ca = [handle] {
        SystemCa found;
        char* text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) {
            found.file = text;
        }
        text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) {
            found.directory = text;
        }
        return found;
    }();
    return ca;
}

CURLcode on_tls_context(CURL*, void* context, void* user) {
    const auto& system = *static_cast<const SystemCa*>(user);
    std::lock_guard lock(trusted_mutex());
    CertificateStore& store = trusted_store();
    if (!store) {
        store.reset(X509_STORE_new());
        if (!store) {
            return CURLE_OUT_OF_MEMORY;
        }
        // An unreadable file or directory adds nothing.
        if (!system.file.empty()) {
            X509_STORE_load_file(store.get(), system.file.c_str());
        }
        if (!system.directory.empty()) {
            X509_STORE_load_path(store.get(), system.directory.c_str());
        }
        for (const std::string& file : trusted_files()) {
            X509_STORE_load_file(store.get(), file.c_str());
        }
    }
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store.get());
    return CURLE_OK;
}

}  // namespace

bool use_trusted_store(CURL* handle) {
    return curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, on_tls_context) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &system_ca(handle)) == CURLE_OK &&
           // the shared store has them
           curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<const char*>(nullptr)) ==
               CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
}

void add_trusted_ca_file(std::string pem_path) {
    std::lock_guard lock(trusted_mutex());
    trusted_files().push_back(std::move(pem_path));
    trusted_store().reset();  // the next connection builds it anew, with this file
}

bool holds_pem_certificate(const std::string& pem_path) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(pem_path.c_str(), "r"),
                                                         &BIO_free);
    if (!file) {
        return false;
    }
    X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr);
    X509_free(certificate);
    return certificate != nullptr;
}

}  // namespace brevora::curl
