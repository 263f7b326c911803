/*
 * Chooses a rendezvous server from options, stored state and measured latencies, and keeps the NAT
 * type and serial in `Config2`. update_server_latency fills the in-memory table and copies the
 * fastest name into the stored record, where get_rendezvous_server finds it unless the custom
 * option is set. The setters compare and store inside one write call on the record, so an
 * unchanged value causes no file store.
 */
#include "libs/vorn_common/src/config/servers.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/log/log.h"

namespace vorn_common::config {
namespace {

constexpr std::string_view kTarget = "vorn_common::config";
constexpr int32_t kMinimumSerial = 3;

std::string describe_latencies(const std::map<std::string, int64_t, std::less<>>& table) {
    std::string out;
    for (const auto& [server, latency] : table)
        out += fmt::format("{}{:?}: {}", out.empty() ? "" : ", ", server, latency);
    return "{" + out + "}";
}

}  // namespace

std::vector<std::string> default_rendezvous_servers() { return {QUILLMAR_RENDEZVOUS_SERVER}; }

std::vector<std::string> get_rendezvous_servers(Store& store) {
    std::string custom = get_option("custom-rendezvous-server", store);
    if (!custom.empty()) return {std::move(custom)};
    const int32_t serial = store.config2().read([](const Config2& c) { return c.serial; });
    // Strictly above: a stored serial of 3 still gives the built-in list, and 4 is the first that
    // lets the option count.
    if (serial > kMinimumSerial) {
        const std::string list = get_option("rendezvous-servers", store);
        std::vector<std::string> servers;
        size_t start = 0;
        for (;;) {
            // "a.example,local,b.example" yields "a.example" and "b.example". "local" has no dot
            // and is dropped, as is the empty piece that a doubled or trailing comma makes.
            const size_t comma = list.find(',', start);
            std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (piece.find('.') != std::string::npos) servers.push_back(std::move(piece));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (!servers.empty()) return servers;
    }
    return default_rendezvous_servers();
}

std::string get_rendezvous_server(Store& store) {
    std::string server = get_option("custom-rendezvous-server", store);
    if (server.empty()) server = store.config2().read([](const Config2& c) { return c.rendezvous_server; });
    // front() needs a non-empty list, which the fallback to the one built-in host ensures.
    if (server.empty()) server = get_rendezvous_servers(store).front();
    // "host" becomes "host:21116", while "host:5000" stays as it is.
    if (server.find(':') == std::string::npos) server += fmt::format(":{}", kRendezvousPort);
    return server;
}

int32_t get_nat_type(Store& store) {
    return store.config2().read([](const Config2& c) { return c.nat_type; });
}

void set_nat_type(int32_t nat_type, Store& store) {
    store.config2().write([&](Config2& c) {
        if (c.nat_type == nat_type) return;
        c.nat_type = nat_type;
        store_config2(c, store);
    });
}

int32_t get_serial(Store& store) {
    return std::max(kMinimumSerial, store.config2().read([](const Config2& c) { return c.serial; }));
}

void set_serial(int32_t serial, Store& store) {
    store.config2().write([&](Config2& c) {
        if (c.serial == serial) return;
        c.serial = serial;
        store_config2(c, store);
    });
}

void clear_server_latencies(Store& store) {
    LatencyTable& table = store.latency_table();
    std::lock_guard lock(table.mu);
    table.latencies.clear();
}

void update_server_latency(std::string_view server, int64_t latency, Store& store) {
    LatencyTable& table = store.latency_table();
    {
        std::lock_guard lock(table.mu);
        table.latencies.insert_or_assign(std::string(server), latency);
    }
    // The winner is copied out and the table's lock released before the record is locked. The
    // write below takes the table's lock inside the record's, so holding it here while waiting for
    // the record could deadlock.
    std::optional<std::string> fastest;
    {
        std::lock_guard lock(table.mu);
        int64_t best = 0;
        for (const auto& [name, value] : table.latencies) {
            // Values below 1, such as the -1 of a failed test, cannot win. With a=-1, b=40 and
            // c=25 the loop picks b, then c. On a tie the name that sorts first stays, since the
            // comparison is strict.
            if (value >= 1 && (!fastest || value < best)) {
                fastest = name;
                best = value;
            }
        }
    }
    // Without a usable measurement the server chosen earlier stays in the record.
    if (!fastest) return;
    store.config2().write([&](Config2& c) {
        if (c.rendezvous_server == *fastest) return;
        VORN_DEBUG(kTarget, "Update rendezvous_server in config to {}", *fastest);
        {
            std::lock_guard lock(table.mu);
            VORN_DEBUG(kTarget, "{}", describe_latencies(table.latencies));
        }
        c.rendezvous_server = *fastest;
        store_config2(c, store);
    });
}

int64_t max_server_latency(Store& store) {
    LatencyTable& table = store.latency_table();
    std::lock_guard lock(table.mu);
    int64_t largest = 0;
    bool any = false;
    for (const auto& [name, value] : table.latencies) {
        // The flag lets the first value count even when negative, so a table holding only -1
        // answers -1 and not 0.
        if (!any || value > largest) largest = value;
        any = true;
    }
    return largest;
}

}  // namespace vorn_common::config
