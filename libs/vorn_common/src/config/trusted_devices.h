#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/result.h"

// Trusted devices: kept sealed in `Config2.trusted_devices` as a JSON list, decoded in a cache
// after the first read. An entry expires 90 days after its time stamp.
namespace vorn_common::config {

inline constexpr int64_t kTrustedDeviceExpiryMs = 7'776'000'000;
inline constexpr size_t kMaxTrustedDevicesJsonBytes = 1'048'576;

// Stores the list without its expired devices, sealed, and caches it; stores on every call.
// A list whose JSON is longer than 1 MiB is refused with an error line and changes nothing.
void set_trusted_devices(std::vector<TrustedDevice> devices, Store& store = Store::global());

// The list, read from the cache; the first read opens and parses `Config2.trusted_devices`
// (a value that does not open reads as an empty list and is read again next time; one that
// opens but does not parse is an empty list) and stores the list again when some devices expired.
std::vector<TrustedDevice> get_trusted_devices(Store& store = Store::global());

std::string get_trusted_devices_json(Store& store = Store::global());

// Removes the devices whose hwid equals one of `hwids`, and stores the rest (on every call).
void remove_trusted_devices(const std::vector<Bytes>& hwids, Store& store = Store::global());

// The compact JSON of a list: [{"hwid":[..],"time":..,"id":"..","name":"..","platform":".."}].
std::string trusted_devices_to_json(const std::vector<TrustedDevice>& devices);

// Reads a list: an array whose elements are objects with each of the five keys exactly once
// (others skipped) or arrays of the five values; "hwid" as an array of bytes or a text, "time"
// as a 64-bit integer. Anything else makes the whole list unreadable.
Result<std::vector<TrustedDevice>> trusted_devices_from_json(std::string_view text);

// The current time in milliseconds since the Unix epoch; 0 before it.
int64_t now_ms(Store& store = Store::global());

// True when `device` is older than 90 days at `now` (exactly 90 days is not expired).
bool is_expired(const TrustedDevice& device, int64_t now);

}  // namespace vorn_common::config
