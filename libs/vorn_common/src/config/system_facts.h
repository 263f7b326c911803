#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::config {

// What the store asks of the machine it runs on. The real facts read the system on every call;
// tests install a fake so that identities, keys and time stamps are fixed.
class SystemFacts {
  public:
    virtual ~SystemFacts() = default;

    // The environment variable HOME, when it is set (it may be empty).
    virtual std::optional<std::string> env_home() const;
    // The home directory of the real user's account record; none when there is no record.
    virtual std::optional<std::string> account_home() const;
    // The machine's host name (at most 255 bytes, valid UTF-8), or the reason it cannot be read.
    virtual Result<std::string> host_name() const;
    // The link-layer addresses of the network interfaces, in the order the system lists them
    // (interfaces without one are left out); none when the interfaces cannot be listed.
    virtual std::optional<std::vector<std::vector<uint8_t>>> hardware_addresses() const;
    // The machine identifier: /etc/machine-id without its line end, else
    // /var/lib/dbus/machine-id; none when neither gives a non-empty text.
    virtual std::optional<std::string> machine_id() const;
    // Nanoseconds since 1970-01-01 00:00:00 UTC on the real-time clock; negative before 1970.
    virtual int64_t realtime_ns() const;
};

// The facts of this machine, shared by every store that is given no others.
std::shared_ptr<const SystemFacts> real_system_facts();

// The first line of the file at `path` without its line end; none when the file cannot be read
// or that text is empty.
std::optional<std::string> read_identifier_file(const std::string& path);

}  // namespace vorn_common::config
