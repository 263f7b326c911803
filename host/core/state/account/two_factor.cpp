/*
 * Keeps one freshly made secret between two calls: generating it gives out only a link, and a
 * later matching code releases the secret as Base32 and empties the buffer, so the same code
 * cannot succeed twice.
 */
#include "host/core/state/account/two_factor.h"

#include <sodium.h>

#include "host/core/state/account/totp.h"

namespace quillmar::core::state {

std::string TwoFactorSetup::generate(const std::string& issuer, const std::string& account) {
    auto secret = totp::newSecret();
    std::string uri = totp::setupUri(issuer, account, totp::base32Encode(secret));
    std::lock_guard lock(m_mutex);
    // Assigning over the vector frees the old bytes without clearing them, so a replaced secret is
    // wiped first.
    if (!m_pending.empty()) sodium_memzero(m_pending.data(), m_pending.size());
    m_pending = std::move(secret);
    return uri;
}

std::optional<std::string> TwoFactorSetup::verify(const std::string& code, int64_t unixSeconds) {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty() || !totp::verify(m_pending, code, unixSeconds)) return std::nullopt;
    std::string secret = totp::base32Encode(m_pending);
    sodium_memzero(m_pending.data(), m_pending.size());
    m_pending.clear();
    return secret;
}

bool isUsableTotpSecret(const std::string& base32Secret) {
    auto bytes = totp::base32Decode(base32Secret);
    // Text of nothing but fill, spaces or dashes holds no key bytes and is refused too.
    return bytes && !bytes->empty();
}

}  // namespace quillmar::core::state
