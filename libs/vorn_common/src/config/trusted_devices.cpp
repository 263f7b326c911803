/*
 * Loads, caches and saves the list of trusted devices that the config2 record of a Store keeps as
 * encrypted JSON text. A read is answered from the cache, or else decrypts the stored text, parses
 * it and drops expired entries. A write drops expired entries, serialises, encrypts, stores the
 * record and then replaces the cache, so both paths meet in the TrustedDeviceCache and its mutex.
 * Parsing runs as templates over a JSON source, while writing goes through nlohmann's
 * ordered_json.
 */
#include "libs/vorn_common/src/config/trusted_devices.h"

#include <algorithm>
#include <limits>

#include <array>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/json_fields.h"
#include "libs/vorn_common/src/config/json_forms.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {
namespace {

namespace ps = password_security;
// The position of a name here is its bit in `seen` and its case in read_device, so a name can only
// move together with its case. The order also decides which missing field is reported first.
constexpr std::array<std::string_view, 5> kDeviceFields{"hwid", "time", "id", "name", "platform"};

// "hwid": an array of bytes, or a text taken as its bytes (raw control characters included).
template <class Src>
Status read_hwid(Src& src, Bytes& out) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json_text::Kind::String) {
        auto text = src.read_string(json_text::RawControls::Accept);
        if (!text) return text.error();
        out.assign(text->begin(), text->end());
        return {};
    }
    if (*kind != json_text::Kind::Array) return src.invalid_type("a byte buffer");
    if (auto s = src.begin_array(); !s) return s;
    for (;;) {
        auto more = src.next_element();
        if (!more) return more.error();
        if (!*more) return {};
        // The uint8_t kind refuses 256, -1 and 1.0 alike, and one refused element fails the whole
        // list, not just this device.
        auto byte = json_text::read_integer<uint8_t>(src);
        if (!byte) return byte.error();
        out.push_back(*byte);
    }
}

template <class Src>
Status read_text(Src& src, std::string& out) {
    auto text = src.read_string();
    if (!text) return text.error();
    out = std::move(*text);
    return {};
}

template <class Src>
Result<TrustedDevice> read_device(Src& src) {
    TrustedDevice d;
    // One bit per index in kDeviceFields; a complete record ends with the value 31 (0b11111).
    unsigned seen = 0;
    auto read = json_fields::read_record(src, kDeviceFields, "struct TrustedDevice", [&](size_t i, Src& v) -> Status {
        seen |= 1u << i;
        switch (i) {
            case 0:
                return read_hwid(v, d.hwid);
            case 1: {
                auto time = json_text::read_integer<int64_t>(v);
                if (!time) return time.error();
                d.time = *time;
                return {};
            }
            case 2:
                return read_text(v, d.id);
            case 3:
                return read_text(v, d.name);
            default:
                return read_text(v, d.platform);
        }
    });
    if (!read) return read.error();
    // A record with only `hwid` and `id` leaves `seen` at 0b00101, so the error names `time`, the
    // lowest clear bit.
    for (size_t i = 0; i < kDeviceFields.size(); ++i)
        if (!(seen & (1u << i))) return json_text::missing_field_error(kDeviceFields[i]);
    return d;
}

}  // namespace

Result<std::vector<TrustedDevice>> trusted_devices_from_json(std::string_view text) {
    json_text::TextReader src(text);
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind != json_text::Kind::Array) return src.invalid_type("a sequence");
    if (auto s = src.begin_array(); !s) return s.error();
    std::vector<TrustedDevice> devices;
    for (;;) {
        auto more = src.next_element();
        if (!more) return more.error();
        if (!*more) break;
        auto device = read_device(src);
        if (!device) return device.error();
        devices.push_back(std::move(*device));
    }
    // Without this check, text after the closing bracket would go unnoticed.
    if (auto s = src.finish(); !s) return s.error();
    return devices;
}

std::vector<TrustedDevice> get_trusted_devices(Store& store) {
    TrustedDeviceCache& cache = store.trusted_device_cache();
    {
        // Readers share this lock while they copy the list. It must end with the block, because
        // the code below takes the same mutex exclusively, directly or through
        // set_trusted_devices.
        std::shared_lock lock(cache.mu);
        if (cache.loaded) return cache.devices;
    }
    const std::string stored = store.config2().read([](const Config2& c) { return c.trusted_devices; });
    ps::DecryptedValue opened = ps::decrypt_stored_value(stored, store);
    if (!opened.decrypted) return {};
    auto parsed = trusted_devices_from_json(opened.text);
    std::vector<TrustedDevice> devices = parsed ? std::move(*parsed) : std::vector<TrustedDevice>();
    const int64_t now = now_ms(store);
    if (std::erase_if(devices, [&](const TrustedDevice& d) { return is_expired(d, now); }) > 0) {
        // This call replaces the cache itself when it stores the list, so the branch returns
        // without filling it. It must run with cache.mu free.
        set_trusted_devices(devices, store);
        return devices;
    }
    std::unique_lock lock(cache.mu);
    // A list stored meanwhile is newer than the one read here.
    if (!cache.loaded) {
        cache.devices = devices;
        cache.loaded = true;
    }
    // Returns the cached list rather than the local one, so a caller that lost the race gets the
    // newer list. The copy is made while the lock is still held.
    return cache.devices;
}

std::string get_trusted_devices_json(Store& store) { return trusted_devices_to_json(get_trusted_devices(store)); }

void remove_trusted_devices(const std::vector<Bytes>& hwids, Store& store) {
    std::vector<TrustedDevice> devices = get_trusted_devices(store);
    // Compares the hwid bytes exactly and drops every device that matches, so several entries with
    // one hwid go together.
    std::erase_if(devices,
                  [&](const TrustedDevice& d) { return std::find(hwids.begin(), hwids.end(), d.hwid) != hwids.end(); });
    set_trusted_devices(std::move(devices), store);
}

int64_t now_ms(Store& store) {
    const int64_t ns = store.facts()->realtime_ns();
    // The division drops the part below a millisecond: 1'999'999 ns gives 1.
    return ns < 0 ? 0 : ns / 1'000'000;
}

bool is_expired(const TrustedDevice& device, int64_t now) {
    // Saturates instead of overflowing for time stamps near the largest value.
    const int64_t limit = device.time > std::numeric_limits<int64_t>::max() - kTrustedDeviceExpiryMs
                              ? std::numeric_limits<int64_t>::max()
                              : device.time + kTrustedDeviceExpiryMs;
    // A device stamped 1'000 has the limit 7'776'001'000; it is still valid at that millisecond
    // and expired at the next one.
    return limit < now;
}

std::string trusted_devices_to_json(const std::vector<TrustedDevice>& devices) {
    // Starting from array() makes an empty list print as `[]`; a default-made value would print as
    // `null`.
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
    return compact_json(list);
}

void set_trusted_devices(std::vector<TrustedDevice> devices, Store& store) {
    const int64_t now = now_ms(store);
    std::erase_if(devices, [&](const TrustedDevice& d) { return is_expired(d, now); });
    const std::string json = trusted_devices_to_json(devices);
    // The limit applies to the plain JSON, before encryption, and the return comes before both the
    // record and the cache are touched.
    if (json.size() > kMaxTrustedDevicesJsonBytes) {
        VORN_ERROR("vorn_common::config", "Trusted devices too large: {}", json.size());
        return;
    }
    const std::string sealed = ps::encrypt_stored_value(json, ps::kMaxTrustedDevicesChars, store);
    // cache.mu is taken inside the config2 callback, so code that holds cache.mu must not enter
    // config2. get_trusted_devices keeps to this by releasing the mutex before it reads the
    // record.
    store.config2().write([&](Config2& c) {
        c.trusted_devices = sealed;
        store_config2(c, store);
        TrustedDeviceCache& cache = store.trusted_device_cache();
        std::unique_lock lock(cache.mu);
        // Moving is possible only because the JSON was already made from `devices` above.
        cache.devices = std::move(devices);
        cache.loaded = true;
    });
}

}  // namespace vorn_common::config
