#pragma once

#include <asio/error_code.hpp>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::tcp {

// An error value for a system or runtime error code: its kind, and its text.
Error io_error(const asio::error_code& ec);
// Whether `ec` reports the end of the peer's output (for TLS also an end without close_notify).
bool is_end_of_input(const asio::error_code& ec);
// The error of a timer that ran out before the operation it bounded: "deadline has elapsed".
Error timeout_error();

}  // namespace vorn_common::tcp
