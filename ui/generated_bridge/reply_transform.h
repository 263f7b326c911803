#pragma once

#include "ui/generated_bridge/bridge_error.h"
#include "ui/generated_bridge/wire_value.h"

namespace quillmar::bridge {

template <class T>
using Decoder = T (*)(const WireValue&);

// The payload of a success reply [0, payload]. Throws BridgeError for [1, code, message, details],
// StreamEnded for [2] and UnsupportedMessage ("Unsupported message, action=N raw=[...]") for any
// other message.
const WireValue& successPayload(const WireValue& message);

template <class T>
T transformReply(const WireValue& message, Decoder<T> decode) {
    return decode(successPayload(message));
}

}  // namespace quillmar::bridge
