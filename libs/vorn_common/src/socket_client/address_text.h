#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Helpers on the address texts that name servers: "host:port", "1.2.3.4:port", "[v6]:port", a bare
// host or a bare IPv6 address. A port counts when it reads as a signed 32-bit decimal number
// (optional sign) greater than 0. A text with exactly one colon is a host and port, never an IPv6
// address, so short host names made of hex digits ("cafe:8080") keep their port.
namespace vorn_common::socket_client {

inline constexpr int32_t kDefaultRendezvousPort = 21116;

struct HostPort {
    std::string host;  // an IPv6 address keeps its brackets
    int32_t port;

    bool operator==(const HostPort&) const = default;
};

std::optional<HostPort> split_host_port(std::string_view address);
// Adds 21116 to a text without a port; a bare IPv6 address is bracketed first.
std::string with_default_port(std::string_view address);
// Moves the port by `offset`; a text without a usable port comes back unchanged.
std::string offset_port(std::string_view address, int32_t offset);
// True for an IPv4 address with an optional port, a bare IPv6 address, or "[v6]:port".
bool is_ip_literal(std::string_view address);

}  // namespace vorn_common::socket_client
