#pragma once

#include <cstdint>
#include <string>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::proxy {

// The errors of the proxy client. Each displays as fixed words followed by its payload; the
// client's operations return it as an error value carrying that text.
struct ProxyError {
    enum class Kind {
        IoError,
        TargetParseError,
        HttpParseError,
        MaximumResponseHeaderLengthExceeded,
        EndOfFile,
        UrlBadScheme,
        UrlParseScheme,
        NoHttpCode,
        HttpCode200,
        AddressResolutionFailed,
        NativeTlsError,
    };

    Kind kind;
    std::string text;     // the payload of the text-carrying kinds, and the I/O error's text
    uint64_t number = 0;  // the count of MaximumResponseHeaderLengthExceeded, the code of HttpCode200
    ErrorKind io_kind = ErrorKind::Other;

    static ProxyError io(const Error& error) { return {Kind::IoError, error.text, 0, error.kind}; }
    static ProxyError of(Kind kind, std::string text = {}) { return {kind, std::move(text)}; }
    static ProxyError counted(Kind kind, uint64_t number) { return {kind, {}, number}; }

    std::string display() const;
    Error to_error() const;
};

}  // namespace vorn_common::proxy
