#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/state/stores/secret_codec.h"

namespace quillmar::core::state::testing {

// A reversible codec whose stored form never contains the plain bytes: "sealed:" and the hex of
// every byte XOR 0x5a. Texts that do not have that form do not open, as a foreign key would.
class FakeSecretCodec : public SecretCodec {
  public:
    std::string sealSecret(std::string_view plain) override { return plain.empty() ? std::string() : encode(plain); }
    std::optional<std::string> openSecret(std::string_view stored) override { return decode(stored); }
    std::optional<std::string> sealBlob(std::string_view plain) override { return encode(plain); }
    std::optional<std::string> openBlob(std::string_view sealed) override { return decode(sealed); }

    static std::string encode(std::string_view plain) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out = "sealed:";
        for (unsigned char c : plain) {
            unsigned char x = c ^ 0x5a;
            out += kHex[x >> 4];
            out += kHex[x & 15];
        }
        return out;
    }
    static std::optional<std::string> decode(std::string_view text) {
        if (!text.starts_with("sealed:")) return std::nullopt;
        text.remove_prefix(7);
        if (text.size() % 2) return std::nullopt;
        std::string out;
        for (size_t i = 0; i < text.size(); i += 2) {
            auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            out += static_cast<char>((digit(text[i]) << 4 | digit(text[i + 1])) ^ 0x5a);
        }
        return out;
    }
};

}  // namespace quillmar::core::state::testing
