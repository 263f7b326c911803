#include "libs/vorn_common/src/config/trusted_devices.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {

int64_t now_ms(Store& store) {
    const int64_t ns = store.facts()->realtime_ns();
    return ns < 0 ? 0 : ns / 1'000'000;
}

bool is_expired(const TrustedDevice& device, int64_t now) {
    // Saturates instead of overflowing for time stamps near the largest value.
    const int64_t limit = device.time > std::numeric_limits<int64_t>::max() - kTrustedDeviceExpiryMs
                              ? std::numeric_limits<int64_t>::max()
                              : device.time + kTrustedDeviceExpiryMs;
    return limit < now;
}

std::string trusted_devices_to_json(const std::vector<TrustedDevice>& devices) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TrustedDevice& d : devices) {
        nlohmann::ordered_json entry;
        entry["hwid"] = d.hwid;
        entry["time"] = d.time;
        entry["id"] = d.id;
        entry["name"] = d.name;
        entry["platform"] = d.platform;
        list.push_back(std::move(entry));
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void set_trusted_devices(std::vector<TrustedDevice> devices, Store& store) {
    const int64_t now = now_ms(store);
    std::erase_if(devices, [&](const TrustedDevice& d) { return is_expired(d, now); });
    const std::string json = trusted_devices_to_json(devices);
    if (json.size() > kMaxTrustedDevicesJsonBytes) {
        VORN_ERROR("vorn_common::config", "Trusted devices too large: {}", json.size());
        return;
    }
    const std::string sealed =
        password_security::encrypt_stored_value(json, password_security::kMaxTrustedDevicesChars, store);
    store.config2().write([&](Config2& c) {
        c.trusted_devices = sealed;
        store_config2(c, store);
        TrustedDeviceCache& cache = store.trusted_device_cache();
        std::unique_lock lock(cache.mu);
        cache.devices = std::move(devices);
        cache.loaded = true;
    });
}

}  // namespace vorn_common::config
