#pragma once

// Helpers shared by the operation files of QuillmarCore.

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/runtime/reply.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core {

inline constexpr const char* kLogTarget = "quillmar_core";
// Local options that are secrets live in the core's secret store, never in the settings file.
inline constexpr const char* kAccessToken = "access_token";

inline int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Answers a reply with success, or with the error naming the operation.
template <class T>
void answer(Reply<T>& reply, const vorn_common::Status& status) {
    if (status.ok())
        reply.ok();
    else
        reply.error(kInternalCode, std::string(reply.operation()) + ": " + status.error().text);
}

// Answers a failed request to the service (or another failed step) as the operation's error.
template <class T>
void fail(Reply<T>& reply, const vorn_common::Error& error) {
    reply.error(kInternalCode, std::string(reply.operation()) + ": " + error.text);
}

// The code of the honest error of what this platform cannot carry out.
inline constexpr const char* kNotSupportedCode = "NOT_SUPPORTED";

// What this platform cannot carry out answers the honest error naming the operation.
template <class T>
void notSupported(Reply<T>& reply) {
    reply.error(kNotSupportedCode, std::string(reply.operation()) + ": not supported on this platform");
}

inline vorn_common::Error notSupportedError(const char* operation) {
    return vorn_common::Error{vorn_common::ErrorKind::Unsupported,
                              std::string(operation) + ": not supported on this platform"};
}

inline std::string eventJson(const char* name, nlohmann::ordered_json fields = nlohmann::ordered_json::object()) {
    nlohmann::ordered_json event;
    event["name"] = name;
    for (auto& [k, v] : fields.items()) event[k] = v;
    return event.dump();
}

}  // namespace quillmar::core
