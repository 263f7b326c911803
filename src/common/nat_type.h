#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::common {

// The pause before the next measurement: 2 × previous + 1 seconds while that is below 300, else
// 300 (1, 3, 7, 15, 31, 63, 127, 255, then 300 for ever).
std::chrono::seconds next_nat_pause(std::chrono::seconds previous);

// The steps of one run of the NAT-type test, replaceable in tests.
struct NatTestSteps {
    std::function<void()> refresh_proxy_settings;  // asks the main IPC server for its proxy settings
    std::function<bool()> is_direct_mode;
    std::function<vorn_common::Result<bool>()> probe;  // one measurement; true when a type was stored
    std::function<int32_t()> stored_nat_type;
    std::function<void(int32_t)> store_nat_type;
    std::function<void(std::chrono::seconds)> sleep;
};

// One run: refreshes the proxy settings, stores the type 2 at once when connections do not go
// direct, and otherwise measures until a type is known (by this run or stored by someone else),
// pausing between measurements. At most one run at a time per process: a run that finds another
// running returns at once, and the mark is released on every way out, also when a step throws
// (the run then logs "Failed building the Runtime").
void test_nat_type(const NatTestSteps& steps);

// True while a run is going on.
bool nat_test_running();

// The steps of the service: the main IPC server's proxy settings, the direct-mode test, a probe on a
// fresh runtime per attempt, the NAT type of the configuration store and a real sleep.
NatTestSteps default_nat_test_steps();

// Starts a run on a detached thread when is_direct_mode now differs from `previous`; returns at once.
void test_nat_type_if_mode_changed(bool previous);

// One measurement: from one local address and port, a NatTestRequest to the rendezvous server and
// then to the port below it; equal public ports in the answers give the type 1, different ones 2,
// which is stored. The first connection's local IP becomes the option "local-ip-addr", and a
// server-list update in an answer the option "rendezvous-servers" and the serial. An error when a
// connection or a send fails; false when no type was found.
asio::awaitable<vorn_common::Result<bool>> probe_nat_type();

// "1.5s", "12.345ms", "250µs", "80ns": a duration with the largest unit below it.
std::string duration_text(std::chrono::nanoseconds d);

}  // namespace quillmar::common
