#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/state/net/proxy_settings.h"
#include "host/core/state/service/global_options.h"
#include "host/core/state/service/service_link.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

inline constexpr std::chrono::milliseconds kServiceTimeout{1000};
// An option write waits for the service's durable store of the map (two fsyncs and a rename),
// which a busy disk can hold up for seconds, and the read before it may wait behind another
// client's store. This bound is far above that, so a write that lands is not reported as failed.
inline constexpr std::chrono::milliseconds kServiceWriteTimeout{30000};

// The requests the core makes of the service, in the service's IPC messages: its option map,
// its named configuration values ("id", "temporary-password", "permanent-password",
// "unlock-pin", "fingerprint", "trusted-devices", "voice-call-input", "hide_cm"), the proxy, the
// trusted devices and its counters. Every request is bounded by its time-out.
class ServiceClient : public OptionsLink {
  public:
    explicit ServiceClient(ServiceLink& link) : m_link(link) {}

    vorn_common::Result<OptionMap> readOptions() override { return readOptions(kServiceTimeout); }
    vorn_common::Result<OptionMap> readOptions(std::chrono::milliseconds timeout);
    vorn_common::Result<OptionMap> readOptionsToWrite() override { return readOptions(kServiceWriteTimeout); }
    vorn_common::Status writeOptions(const OptionMap& options) override;

    // A configuration value; none when the service has none to give (an unknown name, no
    // fingerprint before the key is confirmed, no voice-call device set).
    vorn_common::Result<std::optional<std::string>> config(const std::string& name,
                                                           std::chrono::milliseconds timeout = kServiceTimeout);
    // Sets a value. The service does not answer sets: the value is read back on the same link,
    // which confirms that the service took it and answers what it holds now.
    vorn_common::Result<std::optional<std::string>> setConfig(const std::string& name, const std::string& value,
                                                              std::chrono::milliseconds timeout = kServiceTimeout);

    // The proxy; none when none is set.
    vorn_common::Result<std::optional<ProxySettings>> socks();
    // Sets the proxy; an empty address removes it.
    vorn_common::Status setSocks(const ProxySettings& socks);

    vorn_common::Status removeTrustedDevices(const std::vector<std::vector<uint8_t>>& hwids);
    vorn_common::Status clearTrustedDevices();

    // The time of the latest mouse movement and click of a remote session (milliseconds since
    // the epoch), and the number of video connections open now.
    vorn_common::Result<int64_t> mouseMoveTime();
    vorn_common::Result<int64_t> clickTime();
    vorn_common::Result<int64_t> videoConnCount();

    vorn_common::Status checkHwcodec();

  private:
    // Sends `message` and answers the payload of the reply, which must be a `Reply`.
    template <class Reply>
    vorn_common::Result<typename Reply::kind::value_type> ask(const ipc::Data& message,
                                                              std::chrono::milliseconds timeout = kServiceTimeout);
    vorn_common::Status tell(const ipc::Data& message);

    ServiceLink& m_link;
};

}  // namespace quillmar::core::state
