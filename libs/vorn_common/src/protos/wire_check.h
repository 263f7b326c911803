#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <google/protobuf/descriptor.h>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::protos {

// One pass over an encoded message, driven by its descriptor, that enforces the reading rules the
// protocol-buffer runtime does not: it refuses an int32 outside 32 bits, a varint whose tenth byte
// is above 1, a tag of field 0, of wire type 6 or 7, or above 32 bits, a stray end-group tag,
// lengths running past their message, and invalid UTF-8 in a string. It drops groups, and keeps
// only the last occurrence of a singular message field, so that a later one replaces the earlier
// instead of merging with it. The result is the input itself when nothing had to be dropped
// (nullopt), or the rewritten bytes; a refusal is an invalid-data error.
Result<std::optional<std::string>> check_wire(std::span<const uint8_t> bytes,
                                              const google::protobuf::Descriptor& descriptor);

}  // namespace vorn_common::protos
