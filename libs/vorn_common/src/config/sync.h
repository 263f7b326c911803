#pragma once

#include <string>

#include "libs/vorn_common/src/config/json_forms.h"
#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/text_reader.h"

// Whole-record exchange: copies of `Config` and `Config2`, their replacement as a whole, and the
// JSON form of the pair that the IPC message `SyncConfig` carries. The pair carries the records
// as memory holds them: password, ID, unlock PIN and proxy password in clear, `enc_id` and
// `trusted_devices` in stored form.
namespace vorn_common::config {

struct ConfigPair {
    Config config;
    Config2 config2;
    bool operator==(const ConfigPair&) const = default;
};

Config get_config(Store& store = Store::global());
Config2 get_config2(Store& store = Store::global());

// Replaces the record and stores it when it differs from the held one (field by field; map order
// never matters); true when it replaced. A changed key pair also replaces the cached pair (a
// pair of other lengths than 64 and 32 bytes is replaced by a new one first); when the machine
// key is the public key, `Config2`'s secrets are then sealed again under the new key.
bool set_config(Config c, Store& store = Store::global());
// The same for `Config2`; a changed trusted-device list is read again from the record next time.
bool set_config2(Config2 c, Store& store = Store::global());

// Appends "[<Config>,<Config2>]" in compact JSON to `out`.
void config_pair_to_json(const ConfigPair& pair, std::string& out);

// Reads the pair: an array of exactly two records, each an object or an array of its fields.
template <class Src>
Result<ConfigPair> read_config_pair(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind != json_text::Kind::Array) return src.invalid_type("a tuple of size 2");
    if (auto s = src.begin_array(); !s) return s.error();
    ConfigPair pair;
    for (size_t index = 0;; ++index) {
        auto more = src.next_element();
        if (!more) return more.error();
        if (!*more) {
            if (index == 2) return pair;
            return src.located(json_text::invalid_length_error(index, "a tuple of size 2"));
        }
        if (index == 0) {
            auto c = read_config_json(src);
            if (!c) return c.error();
            pair.config = std::move(*c);
        } else if (index == 1) {
            auto c = read_config2_json(src);
            if (!c) return c.error();
            pair.config2 = std::move(*c);
        } else {
            return src.located(json_text::invalid_length_error(index + 1, "a tuple of size 2"));
        }
    }
}

// The pair from the message text, read from the reader's position to the end of the array.
Result<ConfigPair> config_pair_from_json(json_text::TextReader& reader);
// The pair from a payload buffered as a generic value.
Result<ConfigPair> config_pair_from_content(json_text::Content content);

}  // namespace vorn_common::config
