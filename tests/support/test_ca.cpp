/*
 * Builds certificates in-process with OpenSSL: each TestCa has its own P-256 authority, written as
 * PEM into a fresh temporary directory, plus server certificates signed by it or made flawed on
 * purpose. make_certificate does all the signing, and Authority pairs a key with its self-signed
 * certificate. server() keeps one identity per flaw in State, while server_for_hosts makes a new
 * one on every call. Every OpenSSL failure passes through check and throws, and the unique_ptr
 * deleters free OpenSSL objects on every path, throws included.
 */
#include "tests/support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace brevora::test {
namespace {

// These deleters let unique_ptr release OpenSSL objects when check throws partway through building
// a certificate.
struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertificatePtr = std::unique_ptr<X509, FreeCertificate>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

// Throws with a "test CA: " prefix and the name of the step, so a failure says which OpenSSL call
// went wrong.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test CA: ") + what);
    }
}

KeyPtr make_key() {
    // EVP_EC_gen returns null on failure, which check turns into an exception.
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation");
    return key;
}

// The context names issuer and subject so that "hash" and "keyid:always" are computed from the
// right certificates. The extension is freed before the result is checked, so a throw does not
// leak it.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "adding an extension");
}

// By default a certificate is valid from one hour before creation, so it is already in force, and
// for 30 days: 30 * 24 * 3600 = 2,592,000 seconds.
struct CertificateRequest {
    std::string common_name;
    const char* alt_names = nullptr;  // null for a CA
    long not_before_seconds = -3600;  // relative to now
    long not_after_seconds = 30L * 24 * 3600;
};

// Signs a certificate for `subject_key`. A null issuer makes it self-signed.
CertificatePtr make_certificate(const CertificateRequest& request, EVP_PKEY* subject_key,
                                X509* issuer, EVP_PKEY* issuer_key) {
    CertificatePtr certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // Version numbers count from zero, so 2 means X.509 v3, which extensions require.
    check(X509_set_version(cert, 2) == 1, "version");

    std::array<unsigned char, 16> serial{};
    check(RAND_bytes(serial.data(), static_cast<int>(serial.size())) == 1, "serial");
    // Clearing the top bit keeps the 16 random bytes a positive ASN.1 integer.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr,
          "serial number");
    BN_free(number);

    check(X509_gmtime_adj(X509_getm_notBefore(cert), request.not_before_seconds) != nullptr,
          "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), request.not_after_seconds) != nullptr,
          "not after");

    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(
              name, "CN", MBSTRING_ASC,
              reinterpret_cast<const unsigned char*>(request.common_name.c_str()), -1, -1, 0) == 1,
          "subject");
    // Without an issuer, the issuer name is the certificate's own subject, which is what makes it
    // self-signed.
    check(X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
    check(X509_set_pubkey(cert, subject_key) == 1, "public key");

    // The signer certificate fills the issuer side of the extension context; for a self-signed
    // certificate that is the certificate itself, so its authority key id names its own key.
    X509* signer = issuer ? issuer : cert;
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    // A null alt_names marks a CA, which gets CA:TRUE and certificate-signing usage; anything else
    // becomes a server leaf with serverAuth and the given subject alternative names.
    if (request.alt_names == nullptr) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, request.alt_names);
    }
    // With no issuer key, the subject key signs, so callers pass issuer and issuer_key both set or
    // both null.
    check(X509_sign(cert, issuer_key ? issuer_key : subject_key, EVP_sha256()) > 0, "signing");
    return certificate;
}

// Copies the contents of the memory BIO out, so the string outlives the BIO that still owns the
// data.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certificate_pem(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "writing a certificate");
    return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(
        bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing a key");
    return bio_text(bio.get());
}

struct Authority {
    KeyPtr key;
    CertificatePtr certificate;

    // A self-signed CA valid from one hour ago for 365 days.
    explicit Authority(const std::string& name) : key(make_key()) {
        certificate =
            make_certificate({name, nullptr, -3600, 365L * 24 * 3600}, key.get(), nullptr, nullptr);
    }
};

// Naming both the host name and the loopback IP lets a client verify the server whichever of the
// two it connects to.
constexpr const char* kGoodNames = "DNS:localhost,IP:127.0.0.1";

}  // namespace

// Members are built in declaration order: the authority first, then the PEM text of its
// certificate.
struct TestCa::State {
    Authority authority{"Brevora Test CA"};
    std::string authority_pem = certificate_pem(authority.certificate.get());
    std::map<CertificateFlaw, ServerIdentity> servers;
};

TestCa::TestCa() : state_(std::make_unique<State>()) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is passed as a
    // writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "brevora-ca-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "temporary directory");
    directory_ = pattern;
    ca_file_ = (directory_ / "ca.pem").string();
    // Written once; ca_file() stays valid until the destructor removes the whole directory.
    std::ofstream(ca_file_, std::ios::binary) << state_->authority_pem;
}

// The error_code overload keeps the destructor from throwing when removal fails.
TestCa::~TestCa() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

const std::string& TestCa::ca_pem() const {
    return state_->authority_pem;
}

// Returns a reference into the map, which stays valid because std::map nodes never move on insert;
// each flaw is built at most once per TestCa.
const ServerIdentity& TestCa::server(CertificateFlaw flaw) {
    auto found = state_->servers.find(flaw);
    if (found != state_->servers.end()) {
        return found->second;
    }
    KeyPtr key = make_key();
    CertificateRequest request{"localhost", kGoodNames};
    X509* issuer = state_->authority.certificate.get();
    EVP_PKEY* issuer_key = state_->authority.key.get();
    // A stranger authority lives only for this call; its certificate is written nowhere, so no
    // client can trust what it signs.
    std::unique_ptr<Authority> stranger;
    switch (flaw) {
        case CertificateFlaw::none:
            break;
        case CertificateFlaw::expired:
            // Expired: valid from two days ago to one day ago, that is from -172,800 to -86,400
            // seconds.
            request.not_before_seconds = -2L * 24 * 3600;
            request.not_after_seconds = -24L * 3600;
            break;
        case CertificateFlaw::wrong_host:
            // Replacing the whole request also resets the validity period to its defaults.
            request = {"wrong.example", "DNS:wrong.example"};
            break;
        case CertificateFlaw::self_signed:
            // Both null, so make_certificate uses the leaf's own name as issuer and its own key to
            // sign.
            issuer = nullptr;
            issuer_key = nullptr;
            break;
        case CertificateFlaw::unknown_ca:
            stranger = std::make_unique<Authority>("Unknown Test CA");
            issuer = stranger->certificate.get();
            issuer_key = stranger->key.get();
            break;
    }
    CertificatePtr certificate = make_certificate(request, key.get(), issuer, issuer_key);
    ServerIdentity identity{certificate_pem(certificate.get()), key_pem(key.get())};
    return state_->servers.emplace(flaw, std::move(identity)).first->second;
}

ServerIdentity TestCa::server_for_hosts(const std::vector<std::string>& host_names) {
    // An empty list throws, since the first name also becomes the common name.
    check(!host_names.empty(), "a certificate needs a host name");
    std::string alt_names;
    for (const std::string& name : host_names) {
        // Joins the names as subject alternative names, for example {"x", "y"} gives
        // "DNS:x,DNS:y".
        alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + name;
    }
    KeyPtr key = make_key();
    // The pointer from alt_names.c_str() stays valid for the whole call, because alt_names
    // outlives it.
    CertificatePtr certificate =
        make_certificate({host_names.front(), alt_names.c_str()}, key.get(),
                         state_->authority.certificate.get(), state_->authority.key.get());
    return {certificate_pem(certificate.get()), key_pem(key.get())};
}

// A function-local static: created on first call, and destroyed at exit, which removes its
// directory.
TestCa& TestCa::shared() {
    static TestCa instance;
    return instance;
}

}  // namespace brevora::test
