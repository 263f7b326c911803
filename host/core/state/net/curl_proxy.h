#pragma once

#include <curl/curl.h>

#include "host/core/state/net/proxy_settings.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// Sends the transfer `curl` through `proxy` (http, https or socks5, with its credentials), or
// straight to the server when the proxy's address is empty: then a proxy named by the
// environment is not used either. An address that does not parse is refused.
vorn_common::Status useProxy(CURL* curl, const ProxySettings& proxy);

}  // namespace quillmar::core::state
