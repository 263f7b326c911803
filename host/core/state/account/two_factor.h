#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::core::state {

// The set-up of two-factor authentication: a new secret is kept here (in memory only) until a
// code of the user's authenticator proves that the user holds it; only then is it handed out to
// be stored. A newer set-up replaces the pending one.
class TwoFactorSetup {
  public:
    // Makes a new secret and answers its set-up link for `issuer` and `account`.
    std::string generate(const std::string& issuer, const std::string& account);
    // Checks `code` (trimmed) against the pending secret at `unixSeconds`, allowing one time
    // step either way. On success answers the secret in Base32 and forgets it; none when the
    // code is wrong or nothing is pending (the pending secret stays for another try).
    std::optional<std::string> verify(const std::string& code, int64_t unixSeconds);

  private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_pending;
};

// True when `base32Secret` is a secret a code can be checked against.
bool isUsableTotpSecret(const std::string& base32Secret);

}  // namespace quillmar::core::state
