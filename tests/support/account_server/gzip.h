#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::testing::account_server {

// The gzip member (RFC 1952) of `data`, with zlib.
std::string gzip(std::string_view data);
// Its inverse; none when `data` is not one whole gzip member.
std::optional<std::string> gunzip(std::string_view data);

}  // namespace quillmar::testing::account_server
