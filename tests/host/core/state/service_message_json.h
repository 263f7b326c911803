#pragma once

// The service's messages as the JSON values that tests write and compare, in the service's own
// form: what a message is sent as, and the message a reply text reads as.

#include <nlohmann/json.hpp>

#include "src/ipc/data.h"

namespace quillmar::core::testing {

inline nlohmann::json messageJson(const ipc::Data& message) {
    return nlohmann::json::parse(ipc::data_to_json(message));
}

// The message of a reply written as JSON; a value the service could not have sent fails the test
// that scripted it, as an unreadable reply fails the core.
inline vorn_common::Result<ipc::Data> messageOfJson(const nlohmann::json& reply) {
    return ipc::data_from_json(reply.dump());
}

}  // namespace quillmar::core::testing
