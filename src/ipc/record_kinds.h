#pragma once

#include <optional>
#include <utility>

#include "libs/vorn_common/src/config/json_forms.h"
#include "libs/vorn_common/src/config/records.h"
#include "src/ipc/tagged.h"

// The configuration store's records as payload kinds of the IPC messages. Their JSON forms and
// reading rules belong to the store; these kinds only place them in the tagged messages.
namespace quillmar::ipc {

// A proxy-settings record (its absence is the Optional around it).
struct SocksKind {
    using value_type = vorn_common::config::Socks5Server;
    static void write(JsonWriter& w, const value_type& v) {
        w.raw_value(vorn_common::config::compact_json(vorn_common::config::socks_to_json(v)));
    }
    template <class Src>
    static Result<value_type> read(Src& src) {
        auto socks = vorn_common::config::read_socks_json(src);
        if (!socks) return socks.error();
        if (!*socks) return src.invalid_type("struct Socks5Server");
        return std::move(**socks);
    }
};

struct ConfigKind {
    using value_type = vorn_common::config::Config;
    static void write(JsonWriter& w, const value_type& v) {
        w.raw_value(vorn_common::config::compact_json(vorn_common::config::config_to_json(v)));
    }
    template <class Src>
    static Result<value_type> read(Src& src) {
        return vorn_common::config::read_config_json(src);
    }
};

struct Config2Kind {
    using value_type = vorn_common::config::Config2;
    static void write(JsonWriter& w, const value_type& v) {
        w.raw_value(vorn_common::config::compact_json(vorn_common::config::config2_to_json(v)));
    }
    template <class Src>
    static Result<value_type> read(Src& src) {
        return vorn_common::config::read_config2_json(src);
    }
};

// The pair that `SyncConfig` carries: an array of exactly two records, `Config` first.
using ConfigPairKind = Pair<ConfigKind, Config2Kind>;

}  // namespace quillmar::ipc
