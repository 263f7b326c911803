/*
 * Turns typed requests into messages of the form {"t": tag, "c": payload}, sends them over m_link
 * and unpacks what comes back. Requests that need an answer go through ask, which matches the tag
 * of the reply and hands its payload to the caller, and the caller then checks the payload's own
 * shape. Requests that need none go through tell, whose success means only that the link took the
 * message. Writing a config value combines both: a send without a reply, then a read that relies
 * on the link keeping messages in order.
 */
#include "host/core/state/service_client.h"

namespace quillmar::core::state {
namespace {

using nlohmann::json;
using vorn_common::Error;
using vorn_common::ErrorKind;

Error badReply(const char* tag) { return Error{ErrorKind::InvalidData, std::string("unexpected reply to ") + tag}; }

}  // namespace

vorn_common::Result<json> ServiceClient::ask(const json& message, const char* replyTag,
                                             std::chrono::milliseconds timeout) {
    // A failure of the link is passed on unchanged, so callers can tell an unreachable service
    // from a reply of the wrong kind, which is InvalidData.
    auto reply = m_link.send(message, true, timeout);
    if (!reply.ok()) return reply.error();
    const auto& value = reply.value();
    // The order of the tests matters: an absent value cannot be dereferenced, and looking up "t"
    // needs an object.
    if (!value || !value->is_object() || value->value("t", "") != replyTag) return badReply(replyTag);
    auto payload = value->find("c");
    // A reply without "c" reads as null, so {"t":"Socks"} and {"t":"Socks","c":null} mean the same
    // to the callers.
    return payload == value->end() ? json(nullptr) : *payload;
}

vorn_common::Status ServiceClient::tell(const json& message) {
    auto sent = m_link.send(message, false, kServiceTimeout);
    if (!sent.ok()) return sent.error();
    return {};
}

vorn_common::Result<OptionMap> ServiceClient::readOptions(std::chrono::milliseconds timeout) {
    // A null payload asks for the options; writeOptions sends the map under the same tag to set
    // them.
    auto payload = ask({{"t", "Options"}, {"c", nullptr}}, "Options", timeout);
    if (!payload.ok()) return payload.error();
    if (!payload->is_object()) return badReply("Options");
    OptionMap options;
    // Entries whose value is not a string are skipped, and the rest of the map is still returned.
    for (const auto& [key, value] : payload->items())
        if (value.is_string()) options[key] = value.get<std::string>();
    return options;
}

vorn_common::Status ServiceClient::writeOptions(const OptionMap& options) {
    // Waits for a reply with the same tag, but does not look at its payload.
    auto payload = ask({{"t", "Options"}, {"c", options}}, "Options", kServiceWriteTimeout);
    if (!payload.ok()) return payload.error();
    return {};
}

vorn_common::Result<std::optional<std::string>> ServiceClient::config(const std::string& name,
                                                                      std::chrono::milliseconds timeout) {
    auto payload = ask({{"t", "Config"}, {"c", json::array({name, nullptr})}}, "Config", timeout);
    if (!payload.ok()) return payload.error();
    // The reply must repeat the requested name: asking for "a" accepts ["a", "v"] and refuses
    // ["b", "v"].
    if (!payload->is_array() || payload->size() != 2 || (*payload)[0] != name) return badReply("Config");
    const auto& value = (*payload)[1];
    // Null means the service has no value for the name, which stays distinct from an empty string
    // and from an error.
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return badReply("Config");
    return std::optional<std::string>(value.get<std::string>());
}

// The write itself gets no reply, so the value is read back over the same link and the result is
// what the service then reports, not an echo of the argument.
vorn_common::Result<std::optional<std::string>> ServiceClient::setConfig(const std::string& name,
                                                                         const std::string& value,
                                                                         std::chrono::milliseconds timeout) {
    auto started = std::chrono::steady_clock::now();
    auto sent = m_link.send({{"t", "Config"}, {"c", json::array({name, value})}}, false, timeout);
    if (!sent.ok()) return sent.error();
    // Both steps share one time limit: with a timeout of 1000 ms and a send that took 300 ms, the
    // read may take 700 ms.
    auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // By now the message has been sent, so this error does not mean that the value was left
    // unchanged.
    if (left <= std::chrono::milliseconds::zero()) return Error{ErrorKind::TimedOut, "the service did not answer in time"};
    return config(name, left);
}

vorn_common::Result<std::optional<ProxySettings>> ServiceClient::socks() {
    auto payload = ask({{"t", "Socks"}, {"c", nullptr}}, "Socks");
    if (!payload.ok()) return payload.error();
    if (payload->is_null()) return std::optional<ProxySettings>();
    if (!payload->is_object()) return badReply("Socks");
    ProxySettings socks{payload->value("proxy", ""), payload->value("username", ""), payload->value("password", "")};
    // An empty address counts as no proxy, even when a user name or password came with it.
    if (socks.address.empty()) return std::optional<ProxySettings>();
    return std::optional<ProxySettings>(std::move(socks));
}

vorn_common::Status ServiceClient::setSocks(const ProxySettings& socks) {
    return tell({{"t", "Socks"},
                 {"c", {{"proxy", socks.address}, {"username", socks.username}, {"password", socks.password}}}});
}

vorn_common::Status ServiceClient::removeTrustedDevices(const std::vector<std::vector<uint8_t>>& hwids) {
    // Each ID travels as a JSON array of numbers: one ID of the bytes 1 and 2 is sent as [[1,2]].
    return tell({{"t", "RemoveTrustedDevices"}, {"c", hwids}});
}

vorn_common::Status ServiceClient::clearTrustedDevices() { return tell({{"t", "ClearTrustedDevices"}}); }

// The tag serves for both the request and the expected reply; only an integer is accepted, so 5
// passes and 5.0 is refused.
vorn_common::Result<int64_t> ServiceClient::counter(const char* tag, json payload) {
    auto reply = ask({{"t", tag}, {"c", std::move(payload)}}, tag);
    if (!reply.ok()) return reply.error();
    if (!reply->is_number_integer()) return badReply(tag);
    return reply->get<int64_t>();
}

vorn_common::Result<int64_t> ServiceClient::mouseMoveTime() { return counter("MouseMoveTime", 0); }
vorn_common::Result<int64_t> ServiceClient::clickTime() { return counter("ClickTime", 0); }
vorn_common::Result<int64_t> ServiceClient::videoConnCount() { return counter("VideoConnCount", nullptr); }

vorn_common::Status ServiceClient::checkHwcodec() { return tell({{"t", "CheckHwcodec"}}); }

}  // namespace quillmar::core::state
