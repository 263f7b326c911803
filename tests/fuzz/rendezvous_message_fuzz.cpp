// Rendezvous message decoding: what decodes encodes again, and that encoding decodes to the same
// message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <google/protobuf/util/message_differencer.h>

#include "libs/vorn_common/src/protos/rendezvous_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto message = vorn_common::protos::parse_rendezvous_message({data, size});
    if (!message.ok()) return 0;
    auto bytes = vorn_common::protos::write_rendezvous_message(*message);
    if (!bytes.ok()) std::abort();
    auto again =
        vorn_common::protos::parse_rendezvous_message({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
    if (!again.ok() || !google::protobuf::util::MessageDifferencer::Equals(*message, *again)) std::abort();
    return 0;
}
