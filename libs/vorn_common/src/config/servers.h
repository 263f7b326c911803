#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/config/store.h"

// The rendezvous server to use, the NAT type and serial that the NAT-type test found, and the
// latencies that the rendezvous latency test measured.
namespace vorn_common::config {

inline constexpr int32_t kRendezvousPort = 21116;

// The built-in server list of this build: exactly one host.
std::vector<std::string> default_rendezvous_servers();

// The server to use, always with a port: "custom-rendezvous-server", else the fastest measured
// server, else the first candidate; ":21116" is added to a text without any ":".
std::string get_rendezvous_server(Store& store = Store::global());

// The candidates as configured (no port added), never empty: "custom-rendezvous-server"; else,
// when the stored serial is above 3, the pieces of "rendezvous-servers" that contain a "."; else
// the built-in list.
std::vector<std::string> get_rendezvous_servers(Store& store = Store::global());

int32_t get_nat_type(Store& store = Store::global());
void set_nat_type(int32_t nat_type, Store& store = Store::global());
// The stored serial, but never below 3.
int32_t get_serial(Store& store = Store::global());
void set_serial(int32_t serial, Store& store = Store::global());

void clear_server_latencies(Store& store = Store::global());
// Records a latency in microseconds (-1 for a failed test); the fastest server with a latency of
// at least 1 becomes `Config2.rendezvous_server`.
void update_server_latency(std::string_view server, int64_t latency, Store& store = Store::global());
// The largest latency of the table; 0 when it is empty.
int64_t max_server_latency(Store& store = Store::global());

}  // namespace vorn_common::config
