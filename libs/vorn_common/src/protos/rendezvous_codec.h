#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "libs/vorn_common/src/result.h"

namespace vorn_common::protos {

// The encoded form of `message`, sized first and written into one buffer of exactly that length.
// Fields go out in field-number order (a set choice member among them), then retained
// unrecognised fields.
Result<std::string> write_rendezvous_message(const RendezvousMessage& message);

// Decodes the whole of one received frame. The wire check runs first, so a refused input never
// reaches the runtime and a failed decode keeps nothing; the error carries only its kind
// (invalid data).
Result<RendezvousMessage> parse_rendezvous_message(std::span<const uint8_t> bytes);

}  // namespace vorn_common::protos
