/*
 * Turns rendezvous messages into bytes and back; decoding runs check_wire first and hands the
 * runtime either the received bytes or check_wire's rewritten copy.
 */
#include "libs/vorn_common/src/protos/rendezvous_codec.h"

#include <limits>

#include "libs/vorn_common/src/protos/wire_check.h"

namespace vorn_common::protos {

Result<std::string> write_rendezvous_message(const RendezvousMessage& message) {
    // ByteSizeLong also caches the nested sizes that SerializeWithCachedSizesToArray relies on, so
    // it has to run first, with the message unchanged in between.
    const size_t size = message.ByteSizeLong();
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return make_error(ErrorKind::InvalidInput, "message too large to encode");
    }
    std::string out(size, '\0');
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

Result<RendezvousMessage> parse_rendezvous_message(std::span<const uint8_t> bytes) {
    auto checked = check_wire(bytes, *RendezvousMessage::descriptor());
    if (!checked) {
        return checked.error();
    }
    std::span<const uint8_t> input = bytes;
    // Tests presence, not length: a rewrite may be an empty string. input then points into
    // checked, which must outlive the parse.
    if (*checked) {
        input = {reinterpret_cast<const uint8_t*>((*checked)->data()), (*checked)->size()};
    }
    if (input.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return make_error(ErrorKind::InvalidData, "");
    }
    RendezvousMessage message;
    if (!message.ParseFromArray(input.data(), static_cast<int>(input.size()))) {
        return make_error(ErrorKind::InvalidData, "");
    }
    return message;
}

}  // namespace vorn_common::protos
