/*
 * Turns one `ProxyError` value into the text shown to people and into the general `Error` that the
 * proxy client's operations return. `to_error` chooses an `ErrorKind` by group of failure and
 * takes its text from `display`, so the wording is kept in one place. Which payload counts, `text`
 * or `number`, depends on `kind`.
 */
#include "libs/vorn_common/src/proxy/proxy_error.h"

namespace vorn_common::proxy {

// For example, `counted(Kind::HttpCode200, 407)` displays as "The HTTP code is not equal 200:
// 407".
std::string ProxyError::display() const {
    switch (kind) {
        case Kind::IoError:
            return "IO Error: " + text;
        case Kind::TargetParseError:
            return "Target parse error: " + text;
        case Kind::HttpParseError:
            return "HTTP parse error: " + text;
        case Kind::MaximumResponseHeaderLengthExceeded:
            return "The maximum response header length is exceeded: " + std::to_string(number);
        case Kind::EndOfFile:
            return "The end of file is reached";
        case Kind::UrlBadScheme:
            return "The url is error: " + text;
        case Kind::UrlParseScheme:
            return "The url parse error: " + text;
        case Kind::NoHttpCode:
            return "No HTTP code was found in the response";
        case Kind::HttpCode200:
            return "The HTTP code is not equal 200: " + std::to_string(number);
        case Kind::AddressResolutionFailed:
            return "The proxy address resolution failed: " + text;
        case Kind::NativeTlsError:
            return "The native tls error: " + text;
    }
    return text;
}

Error ProxyError::to_error() const {
    switch (kind) {
        case Kind::IoError:
            // The kind of the wrapped I/O error is kept, so a caller still sees `TimedOut` as
            // such; only the text gains the "IO Error: " prefix.
            return make_error(io_kind, display());
        case Kind::EndOfFile:
            return make_error(ErrorKind::UnexpectedEof, display());
        case Kind::TargetParseError:
        case Kind::UrlBadScheme:
        case Kind::UrlParseScheme:
            return make_error(ErrorKind::InvalidInput, display());
        case Kind::HttpParseError:
        case Kind::MaximumResponseHeaderLengthExceeded:
        case Kind::NoHttpCode:
            return make_error(ErrorKind::InvalidData, display());
        case Kind::AddressResolutionFailed:
            return make_error(ErrorKind::NotFound, display());
        // `HttpCode200` and `NativeTlsError` end here, so callers can tell these two apart only by
        // their text.
        default:
            return make_error(ErrorKind::Other, display());
    }
}

}  // namespace vorn_common::proxy
