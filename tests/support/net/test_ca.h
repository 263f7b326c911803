#pragma once

#include <string>
#include <vector>

namespace quillmar::testing {

// A certificate authority made at test time, so no fixture file can expire.
class TestCa {
  public:
    struct Leaf {
        std::string cert_pem;  // the leaf followed by nothing else: the CA is what clients trust
        std::string key_pem;
    };

    // A new authority with its own key (EC P-256), valid from an hour ago for a day.
    explicit TestCa(std::string name = "Quillmar Test CA");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& cert_pem() const { return cert_pem_; }
    // A server certificate for the DNS names and IP addresses given, signed by this authority.
    Leaf issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const;

  private:
    struct State;
    State* state_;
    std::string cert_pem_;
    mutable long next_serial_ = 100;
};

}  // namespace quillmar::testing
