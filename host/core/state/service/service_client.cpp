/*
 * Turns typed requests into IPC messages and the replies into plain values. Requests with an
 * answer go through ask(), which checks the type of the reply; those without one go through
 * tell(), whose success says only that the link sent the message. setConfig() sends without
 * expecting an answer and then reads the value back through config(). Errors of the link reach the
 * caller unchanged.
 */
#include "host/core/state/service/service_client.h"

#include <utility>

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

Error badReply(std::string_view tag) {
    return Error{ErrorKind::InvalidData, "unexpected reply to " + std::string(tag)};
}

}  // namespace

template <class Reply>
vorn_common::Result<typename Reply::kind::value_type> ServiceClient::ask(const ipc::Data& message,
                                                                         std::chrono::milliseconds timeout) {
    auto reply = m_link.send(message, true, timeout);
    if (!reply.ok()) return reply.error();
    // No reply and a reply of another type both give null here, so they end in the same
    // InvalidData error.
    const auto* answer = reply.value() ? std::get_if<Reply>(&*reply.value()) : nullptr;
    if (!answer) return badReply(Reply::name);
    return answer->value;
}

vorn_common::Status ServiceClient::tell(const ipc::Data& message) {
    auto sent = m_link.send(message, false, kServiceTimeout);
    if (!sent.ok()) return sent.error();
    return {};
}

vorn_common::Result<OptionMap> ServiceClient::readOptions(std::chrono::milliseconds timeout) {
    auto payload = ask<ipc::data::Options>(ipc::data::Options{}, timeout);
    if (!payload.ok()) return payload.error();
    // A reply without a map is an error, not an empty map: GlobalOptions::set() would otherwise
    // write back a map holding only its own key.
    if (!payload.value()) return badReply(ipc::data::Options::name);
    return OptionMap(payload.value()->begin(), payload.value()->end());
}

vorn_common::Status ServiceClient::writeOptions(const OptionMap& options) {
    // The Options reply is awaited as the sign that the write is done; its payload is not looked
    // at.
    auto payload =
        ask<ipc::data::Options>(ipc::data::Options{ipc::TextMap(options.begin(), options.end())}, kServiceWriteTimeout);
    if (!payload.ok()) return payload.error();
    return {};
}

vorn_common::Result<std::optional<std::string>> ServiceClient::config(const std::string& name,
                                                                      std::chrono::milliseconds timeout) {
    // A Config message without a value asks for it; setConfig() sends the same message with a
    // value to set it.
    auto payload = ask<ipc::data::Config>(ipc::data::Config{{name, std::nullopt}}, timeout);
    if (!payload.ok()) return payload.error();
    // The reply carries the name it belongs to, so the value of another name is refused here.
    if (payload.value().first != name) return badReply(ipc::data::Config::name);
    return std::move(payload.value().second);
}

vorn_common::Result<std::optional<std::string>> ServiceClient::setConfig(const std::string& name,
                                                                         const std::string& value,
                                                                         std::chrono::milliseconds timeout) {
    auto started = std::chrono::steady_clock::now();
    auto sent = m_link.send(ipc::data::Config{{name, value}}, false, timeout);
    if (!sent.ok()) return sent.error();
    auto left =
        timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // With 1000 ms given and 200 ms spent on sending, config() gets 800 ms. When nothing is left
    // this fails although the set was already sent, so TimedOut does not mean that the value is
    // unchanged.
    if (left <= std::chrono::milliseconds::zero())
        return Error{ErrorKind::TimedOut, "the service did not answer in time"};
    // The answer is what the service holds now, which can differ from `value`; a caller that needs
    // to know whether the set was accepted has to compare the two.
    return config(name, left);
}

vorn_common::Result<std::optional<ProxySettings>> ServiceClient::socks() {
    auto payload = ask<ipc::data::Socks>(ipc::data::Socks{});
    if (!payload.ok()) return payload.error();
    // A reply without a proxy and one with an empty address both count as none set.
    if (!payload.value() || payload.value()->proxy.empty()) return std::optional<ProxySettings>();
    auto& socks = *payload.value();
    return std::optional<ProxySettings>(
        ProxySettings{std::move(socks.proxy), std::move(socks.username), std::move(socks.password)});
}

vorn_common::Status ServiceClient::setSocks(const ProxySettings& socks) {
    return tell(ipc::data::Socks{vorn_common::config::Socks5Server{socks.address, socks.username, socks.password}});
}

vorn_common::Status ServiceClient::removeTrustedDevices(const std::vector<std::vector<uint8_t>>& hwids) {
    return tell(ipc::data::RemoveTrustedDevices{hwids});
}

vorn_common::Status ServiceClient::clearTrustedDevices() { return tell(ipc::data::ClearTrustedDevices{}); }

vorn_common::Result<int64_t> ServiceClient::mouseMoveTime() {
    // The 0 only fills the payload of the request; the time returned is the one in the reply.
    return ask<ipc::data::MouseMoveTime>(ipc::data::MouseMoveTime{0});
}

vorn_common::Result<int64_t> ServiceClient::clickTime() { return ask<ipc::data::ClickTime>(ipc::data::ClickTime{0}); }

vorn_common::Result<int64_t> ServiceClient::videoConnCount() {
    auto count = ask<ipc::data::VideoConnCount>(ipc::data::VideoConnCount{});
    if (!count.ok()) return count.error();
    // A reply without a count is an error, so it cannot be mistaken for zero connections.
    if (!count.value()) return badReply(ipc::data::VideoConnCount::name);
    return static_cast<int64_t>(*count.value());
}

vorn_common::Status ServiceClient::checkHwcodec() { return tell(ipc::data::CheckHwcodec{}); }

}  // namespace quillmar::core::state
