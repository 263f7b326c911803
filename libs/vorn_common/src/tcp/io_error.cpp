/*
 * Maps asio error codes to the library's own error values, keeping the system's text as the
 * message.
 */
#include "libs/vorn_common/src/tcp/io_error.h"

#include <asio/error.hpp>
#include <asio/ssl/error.hpp>

namespace vorn_common::tcp {
namespace {

// Codes not listed become Other, so only their text tells them apart. A broken pipe counts as a
// reset, since both mean the peer no longer takes data.
ErrorKind kind_of(const asio::error_code& ec) {
    if (ec == asio::error::connection_refused) return ErrorKind::ConnectionRefused;
    if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe) return ErrorKind::ConnectionReset;
    if (ec == asio::error::address_in_use) return ErrorKind::AddrInUse;
    if (ec == asio::error::timed_out) return ErrorKind::TimedOut;
    if (ec == asio::error::eof) return ErrorKind::UnexpectedEof;
    if (ec == asio::error::access_denied) return ErrorKind::PermissionDenied;
    if (ec == asio::error::invalid_argument) return ErrorKind::InvalidInput;
    if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) return ErrorKind::NotFound;
    return ErrorKind::Other;
}

}  // namespace

Error io_error(const asio::error_code& ec) { return make_error(kind_of(ec), ec.message()); }

// The pump asks this before calling io_error on a failed read, so an ordinary end does not surface
// as UnexpectedEof.
bool is_end_of_input(const asio::error_code& ec) {
    return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

Error timeout_error() { return make_error(ErrorKind::TimedOut, "deadline has elapsed"); }

}  // namespace vorn_common::tcp
