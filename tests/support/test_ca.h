#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brevora::test {

// A server identity for the TLS test server: certificate chain and private key, both PEM.
struct ServerIdentity {
    std::string certificate_pem;
    std::string key_pem;
};

// What is wrong with a server certificate, if anything.
enum class CertificateFlaw {
    none,         // "localhost" and 127.0.0.1, signed by this CA, valid now
    expired,      // like none, but its validity ended yesterday
    wrong_host,   // names only "wrong.example"
    self_signed,  // "localhost" and 127.0.0.1, signed by its own key
    unknown_ca,   // "localhost" and 127.0.0.1, signed by a CA nobody trusts
};

// A certification authority made in-process for the tests: a fresh EC key and certificate
// per instance, written as PEM into a private temporary directory that lives as long as
// the instance. Clients trust it through ca_file(). Throws on an OpenSSL failure (tests only).
class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The CA certificate as a PEM file.
    const std::string& ca_file() const { return ca_file_; }
    const std::string& ca_pem() const;

    // A server certificate with the given flaw, made on first use and kept.
    const ServerIdentity& server(CertificateFlaw flaw = CertificateFlaw::none);
    // A sound server certificate, signed by this CA, for these DNS names (the first is also
    // its common name); made afresh on each call.
    ServerIdentity server_for_hosts(const std::vector<std::string>& host_names);

    // The process-wide instance, for test programs that need only one CA.
    static TestCa& shared();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::filesystem::path directory_;
    std::string ca_file_;
};

}  // namespace brevora::test
