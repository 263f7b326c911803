/*
 * Sets the proxy options of a curl handle and must run before the transfer is performed. The
 * address is parsed first, so a refused one returns an error with the handle unchanged.
 */
#include "host/core/state/net/curl_proxy.h"

namespace quillmar::core::state {

vorn_common::Status useProxy(CURL* curl, const ProxySettings& proxy) {
    if (proxy.address.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return {};
    }
    auto endpoint = parseProxyAddress(proxy.address);
    if (!endpoint.ok()) return endpoint.error();
    // libcurl keeps its own copies of the texts it is given.
    curl_easy_setopt(curl, CURLOPT_PROXY, curlProxyUrl(*endpoint).c_str());
    // A password without a user name is not passed on.
    if (!proxy.username.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
    return {};
}

}  // namespace quillmar::core::state
