#pragma once

#include "libs/vorn_common/src/result.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::guard {

// An exception raised inside a platform framework call. The thrown object may be empty, in
// which case `payload` is absent; otherwise it names the exception's class and describes it.
struct PlatformException {
    struct Payload {
        std::string class_name;
        std::string description;
    };
    std::optional<Payload> payload;
};

// The text of an error made from a platform exception: its class and description, or a note
// that the exception object was empty.
std::string describe(const PlatformException& exception);

// Runs `call` and returns its value, or an error naming the platform exception it raised.
// Exceptions of any other type are not the platform's and pass through unchanged.
template <class F>
auto guarded(F&& call) -> vorn_common::Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<R>) {
            call();
            return {};
        } else {
            return call();
        }
    } catch (const PlatformException& e) {
        return vorn_common::make_error(vorn_common::ErrorKind::Other, describe(e));
    }
}

}  // namespace platform::guard
